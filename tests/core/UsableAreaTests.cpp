/*
 * Checks how the area for placing windows is derived from a screen's visible frame by taking off
 * the insets and a strip at the left edge. The y axis points up, so a bottom inset raises the
 * origin while a top inset only lowers the height. The top inset counts only when the notch is to
 * be avoided, and then only as far as the menu bar does not already cover it.
 */
#include "core/UsableArea.h"

#include <gtest/gtest.h>

#include <optional>

namespace marvolan {
namespace {

struct UsableCase {
    const char* name;
    Rect visible;
    // The order is top, left, bottom, right. In the row with {0, 10, 20, 30} and a strip of 5, x
    // is 100 + 10 + 5 = 115, y is 50 + 20 = 70, the width 1000 - 40 - 5 = 955 and the height 800 -
    // 20 = 780.
    Insets insets;
    bool avoidNotch;
    // The gap between the tops of the two frames is credited against the notch: 1000 - 982 = 18 of
    // 32 is covered, so 14 comes off and 982 becomes 968. Without this frame, or with its top
    // below the visible one, the whole 32 comes off.
    std::optional<Rect> full;
    double strip;
    Rect expected;
};

// Negative side and bottom insets enlarge the area, but a negative top adds nothing: the height is
// 800 + 20 = 820, not 825.
TEST(UsableArea, ComputeTable) {
    const Rect laptop(0, 0, 1512, 982);
    const Insets notch{32, 0, 0, 0};
    const UsableCase cases[] = {
        {"menu bar taller than the notch", laptop, notch, true, Rect(0, 0, 1512, 1019), 0, laptop},
        {"notch reaching below the menu bar",
         laptop,
         notch,
         true,
         Rect(0, 0, 1512, 1000),
         0,
         {0, 0, 1512, 968}},
        {"no full frame: whole inset", laptop, notch, true, std::nullopt, 0, {0, 0, 1512, 950}},
        {"avoidNotch off", laptop, notch, false, std::nullopt, 0, laptop},
        {"full frame lower than visible is ignored",
         laptop,
         notch,
         true,
         Rect(0, 0, 1512, 900),
         0,
         {0, 0, 1512, 950}},
        {"negative strip counts as 0", laptop, {}, false, std::nullopt, -10, laptop},
        {"strip moves x and narrows", laptop, {}, false, std::nullopt, 20, {20, 0, 1492, 982}},
        {"side and bottom insets",
         {100, 50, 1000, 800},
         {0, 10, 20, 30},
         false,
         std::nullopt,
         5,
         {115, 70, 955, 780}},
        {"negative insets enter unclamped",
         {0, 0, 1000, 800},
         {-5, -10, -20, -30},
         true,
         std::nullopt,
         0,
         {-10, -20, 1040, 820}},
        {"insets larger than the frame",
         {0, 0, 100, 100},
         {80, 80, 80, 80},
         true,
         std::nullopt,
         0,
         {80, 80, 0, 0}},
        {"negative-width visible frame is standardised",
         {1512, 0, -1512, 982},
         {},
         false,
         std::nullopt,
         0,
         laptop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect result = UsableArea::compute(c.visible, c.insets, c.avoidNotch, c.full, c.strip);
        EXPECT_EQ(result, c.expected) << describe(result);
        EXPECT_GE(result.size.width, 0);
        // Oversized insets stop at zero instead of going negative: 100 - 80 - 80 gives 0, though
        // the origin still moves to 80.
        EXPECT_GE(result.size.height, 0);
    }
}

} // namespace
} // namespace marvolan
