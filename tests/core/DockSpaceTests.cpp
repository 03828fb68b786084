/*
 * Pins how DockSpace::reclaim grows a target rectangle from the visible area into the free screen
 * strip beside the Dock. The first test runs a table through one loop with the library's own
 * clearance and tolerance constants; the second passes 8 and 1 by hand and looks at the choice
 * between several open strips. In the table, a target that misses a condition is expected back
 * without growth, so the returned rectangle alone tells growth from refusal.
 */
#include "core/DockSpace.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

// The full screen is not a field because the rows share one of 1920 by 1080.
struct DockCase {
    const char* name;
    Rect target;
    Rect visible;
    Rect dock;
    Rect expected;
};

// The bottom Dock spans x 660 to 1260, so with a clearance of 8 a target may end at 652 or start
// at 1268, and 653 is refused. The edge test at y 1000 has some slack: a bottom of 1000.5 passes,
// 998 does not. Growth ends exactly at 1080, so the height becomes 580 even when it was 500.5.
TEST(DockSpace, ReclaimTable) {
    const Rect full(0, 0, 1920, 1080);
    const Rect aboveBottomDock(0, 0, 1920, 1000);
    const Rect bottomDock(660, 1000, 600, 80);
    const Rect besideLeftDock(70, 0, 1850, 1080);
    // The side Docks span y 300 to 780. A target that starts at 800 or ends at 292 keeps the
    // clearance and gains the 70 point strip.
    const Rect leftDock(0, 300, 70, 480);
    const Rect besideRightDock(0, 0, 1850, 1080);
    const Rect rightDock(1850, 300, 70, 480);
    const DockCase cases[] = {
        {"left of a bottom Dock",
         {0, 500, 640, 500},
         aboveBottomDock,
         bottomDock,
         {0, 500, 640, 580}},
        {"exactly the clearance",
         {0, 500, 652, 500},
         aboveBottomDock,
         bottomDock,
         {0, 500, 652, 580}},
        {"inside the clearance",
         {0, 500, 653, 500},
         aboveBottomDock,
         bottomDock,
         {0, 500, 653, 500}},
        {"right of a bottom Dock",
         {1268, 500, 652, 500},
         aboveBottomDock,
         bottomDock,
         {1268, 500, 652, 580}},
        {"over the Dock's extent",
         {0, 500, 960, 500},
         aboveBottomDock,
         bottomDock,
         {0, 500, 960, 500}},
        {"not at the bottom edge", {0, 0, 640, 499}, aboveBottomDock, bottomDock, {0, 0, 640, 499}},
        {"half a point below the edge",
         {0, 500, 640, 500.5},
         aboveBottomDock,
         bottomDock,
         {0, 500, 640, 580}},
        {"two points above the edge",
         {0, 500, 640, 498},
         aboveBottomDock,
         bottomDock,
         {0, 500, 640, 498}},
        {"negative height standardised",
         {0, 1000, 640, -500},
         aboveBottomDock,
         bottomDock,
         {0, 500, 640, 580}},
        {"below a left Dock", {70, 800, 500, 280}, besideLeftDock, leftDock, {0, 800, 570, 280}},
        {"beside a left Dock", {70, 400, 500, 280}, besideLeftDock, leftDock, {70, 400, 500, 280}},
        {"above a right Dock",
         {1350, 0, 500, 292},
         besideRightDock,
         rightDock,
         {1350, 0, 570, 292}},
        {"Dock on another screen",
         {0, 500, 640, 500},
         aboveBottomDock,
         {2000, 1000, 600, 80},
         {0, 500, 640, 500}},
        {"Dock touching from outside",
         {0, 500, 640, 500},
         aboveBottomDock,
         {660, 1080, 600, 80},
         {0, 500, 640, 500}},
        {"empty Dock", {0, 500, 640, 500}, aboveBottomDock, {660, 1000, 0, 80}, {0, 500, 640, 500}},
        {"visible equals full", {0, 500, 640, 580}, full, bottomDock, {0, 500, 640, 580}},
        {"gap within the tolerance",
         {0, 500, 640, 579},
         {0, 0, 1920, 1079},
         bottomDock,
         {0, 500, 640, 579}},
        {"empty target", {0, 500, 0, 500}, aboveBottomDock, bottomDock, {0, 500, 0, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect result = DockSpace::reclaim(c.target, c.visible, full, c.dock, kDockClearance,
                                               kDockEdgeTolerance);
        EXPECT_EQ(result, c.expected) << describe(result);
    }
}

TEST(DockSpace, EqualGapsTryBottomThenLeftThenRight) {
    // Strips of 40 at the bottom and on both sides; the Dock sits at the
    // bottom in the middle. A target in the bottom-left corner could grow
    // down or left: bottom comes first.
    const Rect full(0, 0, 1920, 1080);
    const Rect visible(40, 0, 1840, 1040);
    const Rect dock(660, 1040, 600, 40);
    // The right end, 540, is well short of the Dock and the bottom is on 1040, so the height grows
    // by 40. x stays at 40: one call fills a single strip.
    EXPECT_EQ(DockSpace::reclaim({40, 540, 500, 500}, visible, full, dock, 8, 1),
              Rect(40, 540, 500, 540));
    // Eight points short of the bottom edge, the bottom test fails; the left
    // one passes, the target ending the clearance above the Dock.
    EXPECT_EQ(DockSpace::reclaim({40, 500, 1000, 532}, visible, full, dock, 8, 1),
              Rect(0, 500, 1040, 532));
    // Against the right edge only: the right strip is taken.
    EXPECT_EQ(DockSpace::reclaim({1380, 0, 500, 500}, visible, full, dock, 8, 1),
              Rect(1380, 0, 540, 500));
}

} // namespace
} // namespace marvolan
