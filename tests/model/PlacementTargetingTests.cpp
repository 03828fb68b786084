// Placement targeting over one reading of the screens: usable areas in
// accessibility coordinates, cells beside the Dock, the union of picked
// cells, the screen of a window frame, ignored applications.
#include "ScreenFixtures.h"
#include "model/PlacementTargeting.h"

#include <gtest/gtest.h>

using namespace marvolan;
using namespace marvolan::testing;
using namespace marvolan::targeting;

namespace {

// Offers the grid to every display class, so a test can lay it out on LEFT or RIGHT without the
// class deciding the outcome. The name-based identifier is the same on each call.
Grid twoByTwo() {
    std::set<DisplayClass> all(kAllDisplayClasses.begin(), kAllDisplayClasses.end());
    return Grid::matrix(Uuid::nameBased("test-grid/", "2x2"), "2x2", {1, 1}, {1, 1}, all, 12, {});
}

// LEFT with a 48-point Dock strut at the bottom (screen space: visible frame raised).
std::vector<ScreenInfo> withDockOnLeft() {
    // The 48 points are cut from the bottom only: the visible frame runs from y 48 to 48 + 1392 =
    // 1440, so its top still meets the top of the screen.
    auto screens = leftAndRight();
    screens[0].visibleFrame = Rect(0, 48, 1280, 1392);
    return screens;
}

} // namespace

TEST(AXVisibleFrame, FlippedIntoAccessibilityCoordinates) {
    const auto screens = withDockOnLeft();
    // Flipped against the height of 1440, the top edge becomes 1440 - (48 + 1392) = 0 and the
    // bottom edge 1392, which leaves the strip of the Dock at 1392 to 1440.
    EXPECT_EQ(axVisibleFrame(0, screens), Rect(0, 0, 1280, 1392));
    EXPECT_EQ(axVisibleFrame(1, screens), Rect(1280, 0, 1280, 1440));
}

TEST(PlacementCells, BottomCellsReachTheEdgeBesideTheDockOnlyWhenAsked) {
    const auto screens = withDockOnLeft();
    // A Dock 200 wide at the right of LEFT's bottom strip, clear of the bottom-left cell.
    const Rect dock(1000, 1392, 200, 48);
    const Grid grid = twoByTwo();
    struct Case {
        bool useSpaceBesideDock;
        std::optional<Rect> dockFrame;
        double bottomLeftMaxY;
    };
    // The Dock's frame is in accessibility coordinates and begins at y 1392, where the usable area
    // ends. Growing the cell to 1440 takes both the option and a known Dock frame; with either one
    // lacking, the cell stops at 1392.
    const Case cases[] = {
        {true, dock, 1440}, // clear of the Dock by more than 8 points: reaches the edge
        {false, dock, 1392},
        {true, std::nullopt, 1392},
    };
    for (const Case& c : cases) {
        const auto cells =
            placementCells(grid, 0, screens, {false, c.useSpaceBesideDock, c.dockFrame});
        ASSERT_EQ(cells.size(), 4u);
        // Stays 0 if no cell matches below, which equals neither expected edge, so a missing cell
        // fails the case.
        double bottomLeft = 0;
        for (const ResolvedCell& cell : cells) {
            // Both left cells start at x 0; only the lower one has a top edge below y 0.
            if (cell.frame.minX() == 0 && cell.frame.minY() > 0) {
                bottomLeft = cell.frame.maxY();
            }
        }
        EXPECT_EQ(bottomLeft, c.bottomLeftMaxY) << c.useSpaceBesideDock;
    }
}

TEST(PlacementFrame, UnionOfTheNamedCellsOnly) {
    const auto screens = leftAndRight();
    const Grid grid = twoByTwo();
    const auto cells = placementCells(grid, 1, screens, {});
    ASSERT_EQ(cells.size(), 4u);
    // A path that names no cell of a two-by-two grid.
    const CellPath nowhere{{7, 7}};
    // The unknown path stands between two real ones, so it has to be skipped without ending the
    // union or spoiling it.
    const auto both = placementFrame({cells[0].path, nowhere, cells[1].path}, grid, 1, screens, {});
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, cells[0].frame.unionWith(cells[1].frame));
    // With no cell found, whether from unknown paths or an empty list, there is no frame at all
    // rather than an empty rectangle.
    EXPECT_FALSE(placementFrame({nowhere}, grid, 1, screens, {}));
    EXPECT_FALSE(placementFrame({}, grid, 1, screens, {}));
}

TEST(ScreenOfAFrame, CentreFirstThenLargestOverlapThenTheFirst) {
    auto screens = leftAndRight();
    // Both screens leave a 30-point strip at the top (a panel).
    screens[0].visibleFrame = Rect(0, 0, 1280, 1410);
    screens[1].visibleFrame = Rect(1280, 0, 1280, 1410);
    struct Case {
        const char* name;
        Rect frame;
        std::size_t expected;
    };
    // The centre is tested against the usable areas, which begin at y 30 here. The second frame's
    // centre (1280, 250) lies on the shared edge and counts as RIGHT's. The third's, (1400, 20),
    // lies in the strip, so overlap decides: 80 points of width on LEFT against 320 on RIGHT. The
    // fourth has 100 on each, and the tie goes to the lower index.
    const Case cases[] = {
        {"centre on RIGHT", Rect(1300, 100, 400, 300), 1},
        {"centre on the shared edge", Rect(1180, 100, 200, 300), 1},
        {"centre in the strip, mostly over RIGHT", Rect(1200, 0, 400, 40), 1},
        {"centre in the strip, equal overlap: the earlier", Rect(1180, 0, 200, 40), 0},
        {"entirely off every screen: the first", Rect(5000, 5000, 100, 100), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screenContainingAXFrame(c.frame, screens), c.expected) << c.name;
    }
    // Without screens there is not even a first one to fall back on.
    EXPECT_FALSE(screenContainingAXFrame(Rect(0, 0, 10, 10), {}));
}

TEST(ShouldIgnore, BuiltInListThenTheFirstRule) {
    const auto rule = [](std::string id, bool ignore) {
        AppRule r;
        r.bundleID = std::move(id);
        r.ignoreEntirely = ignore;
        return r;
    };
    const std::string ignoredPrefix = BuiltInAppRules::ignoredBundlePrefixes().front();
    // A comes twice with opposite answers, to show that a later rule for the same identifier is
    // not consulted. The last rule tries to let a built-in ignored application through, and the
    // built-in list wins.
    const std::vector<AppRule> rules{rule("org.example.A", false), rule("org.example.A", true),
                                     rule("org.example.B", true), rule(ignoredPrefix + "x", false)};
    struct Case {
        std::optional<RunningApplication> application;
        bool expected;
    };
    const Case cases[] = {
        {RunningApplication{1, "org.example.A", "A", true}, false}, // the first rule counts
        {RunningApplication{2, "org.example.B", "B", true}, true},
        {RunningApplication{3, "org.example.b", "b", true}, false}, // case-sensitive
        {RunningApplication{4, ignoredPrefix + "x", "X", true}, true},
        {RunningApplication{5, "", "Nameless", true}, false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shouldIgnore(c.application, rules), c.expected)
            << (c.application ? c.application->bundleIdentifier : "none");
    }
}

TEST(ApplicationDescriptors, RegularApplicationsWithAnIdentifierButNotThisOne) {
    const std::vector<RunningApplication> running{
        {10, "org.example.A", "A", true},
        {11, "Panel", "Panel", false},
        {12, "", "", true},
        {13, "app.marvolan.Marvolan", "Marvolan", true},
        {14, "XTerm", "XTerm", true},
    };
    // The panel is not a regular application, the second has no identifier and Marvolan is the one
    // excluded, which leaves processes 10 and 14 in their original order.
    const auto descriptors = applicationDescriptors(running, "app.marvolan.Marvolan");
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_EQ(descriptors[0].processIdentifier, 10);
    EXPECT_EQ(descriptors[1].bundleIdentifier, "XTerm");
    // An empty own identifier excludes nobody further: Marvolan comes back as the third, while the
    // nameless application is still left out.
    EXPECT_EQ(applicationDescriptors(running, "").size(), 3u);
}
