#pragma once

#include "core/DisplayDescriptor.h"
#include "core/Geometry.h"

#include <optional>

namespace marvolan {

// The rectangle grids are laid out in on one screen.
struct UsableArea {
    UsableArea() = delete;

    // Bottom-left-origin screen space (the top edge is the maximum y). Keeps
    // clear of the camera housing when avoidNotch is set (less the menu-bar
    // strip the visible frame already leaves out, when the full frame is
    // given), of the side strip, and of the leading, trailing and bottom
    // insets. Never gives a negative width or height.
    static Rect compute(const Rect& visibleFrame, const Insets& safeAreaInsets, bool avoidNotch,
                        const std::optional<Rect>& fullFrame, double stageManagerStripWidth);
};

} // namespace marvolan
