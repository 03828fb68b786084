// Operations of areas that are still to be built. Each is called where the
// model's lifecycle needs it and does nothing yet; the area that builds it
// removes it from here and defines it in its own file.

#include "model/AppModel.h"

namespace marvolan {

void AppModel::applyAccessibilityStatus(bool trusted) {
    isAccessibilityTrusted = trusted;
}

bool AppModel::currentAccessibilityPermission() {
    return false;
}

void AppModel::startPermissionPolling() {}

void AppModel::startShortcutListener() {}

void AppModel::observeFrontmostApplications() {}

void AppModel::observeAccessibilityChanges() {}

void AppModel::startOperationShortcuts() {}

} // namespace marvolan
