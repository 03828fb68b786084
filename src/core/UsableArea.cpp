/*
 * Shrinks a screen's visible frame by the insets and the side strip. With y growing upwards, the
 * bottom inset raises the origin, while the top inset only takes height away.
 */
#include "core/UsableArea.h"

#include <algorithm>

namespace marvolan {

namespace {

double topInsetUsed(const Rect& visibleFrame, const Insets& insets, bool avoidNotch,
                    const std::optional<Rect>& fullFrame) {
    if (!avoidNotch) {
        return 0;
    }
    double top = insets.top;
    if (fullFrame) {
        const double menuBar = fullFrame->maxY() - visibleFrame.maxY();
        // A top inset of 38 with a menu bar of 24 leaves 14 to keep clear; a bar of 40 leaves
        // none. A negative difference is ignored, since subtracting it would enlarge the inset.
        if (menuBar >= 0) {
            top -= menuBar;
        }
    }
    return std::max(top, 0.0);
}

double notNegative(double value) {
    return value < 0 ? 0 : value;
}

} // namespace

Rect UsableArea::compute(const Rect& visibleFrame, const Insets& safeAreaInsets, bool avoidNotch,
                         const std::optional<Rect>& fullFrame, double stageManagerStripWidth) {
    const double top = topInsetUsed(visibleFrame, safeAreaInsets, avoidNotch, fullFrame);
    const double left = safeAreaInsets.leading + notNegative(stageManagerStripWidth);
    const double bottom = safeAreaInsets.bottom;
    // The origin moves by the full insets even where the size is cut to 0.
    return {visibleFrame.minX() + left, visibleFrame.minY() + bottom,
            notNegative(visibleFrame.width() - left - safeAreaInsets.trailing),
            notNegative(visibleFrame.height() - top - bottom)};
}

} // namespace marvolan
