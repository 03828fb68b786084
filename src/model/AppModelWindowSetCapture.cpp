#include "core/Json.h"
#include "model/AppModel.h"
#include "model/WindowSetPlan.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace marvolan {

namespace {

constexpr const char* kRecentLayoutsKey = "layouts.recent";

// Sets two flags of the saved set with this id, one published change each,
// then saves the document; nothing for an unknown id.
void setLayoutFlags(AppModel& model, const Uuid& id, bool Layout::*first, bool firstValue,
                    bool Layout::*second, bool secondValue) {
    const auto found = std::find_if(model.layouts->begin(), model.layouts->end(),
                                    [&](const Layout& layout) { return layout.id == id; });
    if (found == model.layouts->end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - model.layouts->begin());
    model.layouts.modify([&](std::vector<Layout>& layouts) { layouts[index].*first = firstValue; });
    model.layouts.modify(
        [&](std::vector<Layout>& layouts) { layouts[index].*second = secondValue; });
    model.persistConfiguration();
}

} // namespace

void AppModel::setLayoutAutomation(const Uuid& id, bool displayChange, bool wake) {
    setLayoutFlags(*this, id, &Layout::applyOnDisplayChange, displayChange, &Layout::applyOnWake,
                   wake);
}

void AppModel::setLayoutOptions(const Uuid& id, bool launchMissingApps, bool ignoreMissingApps) {
    setLayoutFlags(*this, id, &Layout::launchMissingApps, launchMissingApps,
                   &Layout::ignoreMissingApps, ignoreMissingApps);
}

void AppModel::recordRecentArrangement(Layout capture) {
    recentArrangements = withRecentCapture(*recentArrangements, std::move(capture));
    try {
        services().userDefaults->setValue(kRecentLayoutsKey,
                                          DefaultsData{writeCompact(toJson(*recentArrangements))});
    } catch (const std::exception&) {
        // A list that cannot be encoded leaves the stored one as it was.
    }
}

} // namespace marvolan
