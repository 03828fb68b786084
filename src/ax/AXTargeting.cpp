/*
 * Picks the display a window belongs to and cuts out its left half, by plain geometry on the
 * rectangles passed in.
 */
#include "ax/AXTargeting.h"

namespace marvolan::AXTargeting {

namespace {

double overlapArea(const Rect& a, const Rect& b) {
    const Rect shared = a.intersection(b);
    return shared.isNull() ? 0 : shared.width() * shared.height();
}

} // namespace

std::optional<Rect> containingDisplay(const Rect& window, const std::vector<Rect>& displays) {
    if (displays.empty()) {
        return std::nullopt;
    }
    const Point centre{window.midX(), window.midY()};
    for (const Rect& display : displays) {
        if (display.contains(centre)) {
            return display;
        }
    }
    // The first display is the starting best and gives way only to a strictly larger overlap:
    // areas of 300, 500 and 500 pick the second display.
    const Rect* best = &displays.front();
    double bestArea = overlapArea(window, *best);
    for (const Rect& display : displays) {
        const double area = overlapArea(window, display);
        if (area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    return *best;
}

Rect leftHalf(const Rect& display) {
    return Rect(display.minX(), display.minY(), display.width() * 0.5, display.height());
}

} // namespace marvolan::AXTargeting
