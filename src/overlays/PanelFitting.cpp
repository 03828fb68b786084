/*
 * Moves panel rectangles onto a screen without resizing them: the two screen-picking functions
 * differ only in their test, overlap or pointer, and both fall back to the main screen before each
 * axis is clamped by itself.
 */
#include "overlays/PanelFitting.h"

#include <algorithm>

namespace marvolan {

namespace {

// min(max(v, low), high): the upper bound is applied last, so it wins.
double clampUpperWins(double value, double low, double high) {
    // std::clamp is undefined when low exceeds high, which is the case for a rectangle too big for
    // the frame.
    return std::min(std::max(value, low), high);
}

Rect fitOnto(const Rect& r, const std::optional<Rect>& visible) {
    return visible ? fitIntoVisibleFrame(r, *visible) : r;
}

} // namespace

Rect fitIntoVisibleFrame(const Rect& r, const Rect& v) {
    // In a frame from 0 to 1000, a width of 300 gives bounds 12 and 688, so x = 900 becomes 688. A
    // width of 990 gives 12 and -2, so x becomes -2.
    const double x = clampUpperWins(r.minX(), v.minX() + kPanelScreenMargin,
                                    v.maxX() - r.width() - kPanelScreenMargin);
    const double y = clampUpperWins(r.minY(), v.minY() + kPanelScreenMargin,
                                    v.maxY() - r.height() - kPanelScreenMargin);
    return Rect(x, y, r.width(), r.height());
}

std::optional<Rect> mainVisibleFrame(const std::vector<ScreenInfo>& screens) {
    const auto primary = std::find_if(screens.begin(), screens.end(),
                                      [](const ScreenInfo& s) { return s.isPrimary; });
    if (primary != screens.end()) {
        return primary->visibleFrame;
    }
    if (!screens.empty()) {
        return screens.front().visibleFrame;
    }
    return std::nullopt;
}

Rect fitOntoScreenItMeets(const Rect& r, const std::vector<ScreenInfo>& screens) {
    for (const ScreenInfo& screen : screens) {
        // List order decides, not the size of the overlap.
        if (screen.visibleFrame.intersects(r)) {
            return fitIntoVisibleFrame(r, screen.visibleFrame);
        }
    }
    return fitOnto(r, mainVisibleFrame(screens));
}

Rect fitOntoScreenHolding(const Rect& r, Point pointer, const std::vector<ScreenInfo>& screens) {
    for (const ScreenInfo& screen : screens) {
        if (screen.visibleFrame.contains(pointer)) {
            return fitIntoVisibleFrame(r, screen.visibleFrame);
        }
    }
    return fitOnto(r, mainVisibleFrame(screens));
}

} // namespace marvolan
