/*
 * Passes the page's edits on to the model, first finding the set by its id when a switch changes,
 * because the model's setters take two flags together and need the untouched one as well.
 */
#include "settings/WindowSetsController.h"

#include "model/AppModel.h"
#include "settings/SettingsText.h"

#include <algorithm>

namespace marvolan {

WindowSetsController::WindowSetsController(AppModel& model)
    : model_(model) {}

void WindowSetsController::save() {
    model_.captureLayout(name);
}

const Layout* WindowSetsController::current(const Uuid& id) const {
    const std::vector<Layout>& sets = *model_.layouts;
    const auto found =
        std::find_if(sets.begin(), sets.end(), [&](const Layout& set) { return set.id == id; });
    // The result points at an element of the list, so callers use it at once and keep nothing.
    return found == sets.end() ? nullptr : &*found;
}

void WindowSetsController::setRestoreOnDisplayChange(const Uuid& id, bool on) {
    if (const Layout* set = current(id)) {
        model_.setLayoutAutomation(id, on, set->applyOnWake);
    }
}

void WindowSetsController::setRestoreOnWake(const Uuid& id, bool on) {
    if (const Layout* set = current(id)) {
        model_.setLayoutAutomation(id, set->applyOnDisplayChange, on);
    }
}

void WindowSetsController::setOpenMissingApps(const Uuid& id, bool on) {
    if (const Layout* set = current(id)) {
        model_.setLayoutOptions(id, on, set->ignoreMissingApps);
    }
}

void WindowSetsController::putBack(const Layout& layout) {
    model_.applyLayout(layout);
}

QString WindowSetsController::summary(const Layout& layout) {
    return settingsText("%1 windows \u00b7 made on a %2 display")
        .arg(static_cast<long long>(layout.entries.size()))
        .arg(QString::fromUtf8(rawValue(layout.sourceDisplayClass).data(),
                               static_cast<qsizetype>(rawValue(layout.sourceDisplayClass).size())));
}

} // namespace marvolan
