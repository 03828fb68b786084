// What the window operations lay out in beyond a grid's cells: a screen found
// again in a new reading, the area of a display (with its picture-by-picture
// partner) and a window's application.

#include "model/AppModel.h"
#include "model/WindowPlanning.h"
#include "platform/Workspace.h"

namespace marvolan {

std::optional<std::size_t> AppModel::indexOf(const ScreenInfo& screen,
                                             const std::vector<ScreenInfo>& screens) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i].identifier == screen.identifier) {
            return i;
        }
    }
    return std::nullopt;
}

Rect AppModel::operationArea(std::size_t screen, const std::vector<ScreenInfo>& screens) const {
    std::optional<Rect> partner;
    if (*pbpCanvasEnabled) {
        if (auto other = screens::pbpPartner(screen, screens)) {
            partner = targeting::axVisibleFrame(*other, screens);
        }
    }
    return WindowPlanning::operationArea(targeting::axVisibleFrame(screen, screens), partner);
}

std::string AppModel::bundleIdentifier(const WindowKey& key) const {
    const auto application = services_.workspace->application(key.processIdentifier);
    return application ? application->bundleIdentifier : std::string();
}

} // namespace marvolan
