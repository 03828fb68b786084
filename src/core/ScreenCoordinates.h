#pragma once

#include "core/Geometry.h"

namespace marvolan {

struct ScreenCoordinates {
    ScreenCoordinates() = delete;

    // Converts between the bottom-left-origin screen space and the global
    // top-left-origin space; the same call goes both ways. The result is
    // standardised: a rectangle given with a negative extent comes back at
    // its real position.
    static Rect flipped(const Rect& rect, double primaryScreenMaxY);
};

} // namespace marvolan
