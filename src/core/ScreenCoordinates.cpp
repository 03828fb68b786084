/*
 * Flips a rectangle vertically: with primaryScreenMaxY 1080, y 100 to 300 becomes 780 to 980.
 */
#include "core/ScreenCoordinates.h"

namespace marvolan {

Rect ScreenCoordinates::flipped(const Rect& rect, double primaryScreenMaxY) {
    return {rect.minX(), primaryScreenMaxY - rect.maxY(), rect.width(), rect.height()};
}

} // namespace marvolan
