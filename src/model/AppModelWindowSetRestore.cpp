#include "core/MarvolanLog.h"
#include "model/AppModel.h"
#include "model/WindowSetPlan.h"

namespace marvolan {

void AppModel::applyLayout(const std::string& name) {
    if (const auto index = layoutIndexNamed(*layouts, name)) {
        applyLayout((*layouts)[*index]);
        return;
    }
    lastActionMessage = "No layout named “" + name + "” was found";
}

void AppModel::handleDisplayConfigurationChange(bool isWake) {
    refreshDisplayGeometry();
    const auto index = layoutIndexForDisplayChange(*layouts, isWake);
    if (!index) {
        lastActionMessage = "Display configuration updated";
        return;
    }
    const Layout layout = (*layouts)[*index];
    MarvolanLog::info("Restoring layout after display configuration settled: " + layout.name,
                      MarvolanLogCategory::layout);
    applyLayout(layout);
}

} // namespace marvolan
