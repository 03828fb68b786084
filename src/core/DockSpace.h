#pragma once

#include "core/Geometry.h"

namespace marvolan {

// Clearance and edge tolerance the callers pass.
inline constexpr double kDockClearance = 8;
inline constexpr double kDockEdgeTolerance = 1;

struct DockSpace {
    DockSpace() = delete;

    // Top-left-origin space (the bottom edge is the maximum y). Stretches a
    // target that sits against the Dock's side of the screen over the strip
    // the visible frame leaves for the Dock, when the target keeps clear of
    // the Dock along that edge. Otherwise gives the target unchanged.
    static Rect reclaim(const Rect& target, const Rect& visibleFrame, const Rect& fullFrame,
                        const Rect& dockFrame, double clearance, double edgeTolerance);
};

} // namespace marvolan
