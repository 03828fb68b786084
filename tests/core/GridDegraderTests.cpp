/*
 * Checks how a grid's columns are reduced when a display is too narrow or allows fewer of them,
 * first on plain ratio lists and then on whole grids. The ratio tests pass a list, a display and a
 * least usable width of mostly 420 to the degrader and compare the resulting shares. The grid test
 * goes through the grid's own adapting call and checks which fields survive a reduction and that a
 * grid needing none comes back equal. The explanation text and the degraded flag must agree: a
 * message is present exactly when columns were dropped.
 */
#include "core/GridDegrader.h"

#include "GridTestSupport.h"

#include <gmock/gmock.h>

#include <limits>

namespace marvolan {
namespace {

using testing::cellNames;
using ::testing::DoubleNear;
using testing::gridWith;
using testing::leaf;
using ::testing::Pointwise;

DisplayDescriptor display(double width, double height, bool builtIn = false) {
    DisplayDescriptor descriptor;
    descriptor.logicalSize = {width, height};
    descriptor.isBuiltIn = builtIn;
    return descriptor;
}

TEST(GridDegrader, DegradeTable) {
    const double third = 1.0 / 3;
    struct Case {
        const char* name;
        std::vector<double> ratios;
        DisplayDescriptor display;
        std::vector<double> result;
        int target; // 0 when not degraded
    };
    // With 420 as least width, 1280 / 3 = 426.7 fits, while 1440 / 4 = 360 does not and drops to
    // three. Six columns on 2560 would each get 426.7, so there it is the column budget that cuts
    // them to four. Going from three columns to two puts the middle share first and the sum of the
    // outer two second: 0.3, 0.4, 0.3 becomes 0.4 and 0.6.
    const Case cases[] = {
        {"three columns fit", {1, 1, 1}, display(1280, 800), {third, third, third}, 0},
        {"four columns on 1440", {1, 1, 1, 1}, display(1440, 900), {third, third, third}, 3},
        {"25/50/25 outer too narrow", {0.25, 0.5, 0.25}, display(1280, 800), {0.5, 0.5}, 2},
        {"30/40/30 middle and outer", {0.3, 0.4, 0.3}, display(1280, 800), {0.4, 0.6}, 2},
        {"six columns over budget",
         {1, 1, 1, 1, 1, 1},
         display(2560, 1440),
         {0.25, 0.25, 0.25, 0.25},
         4},
        {"70/30 narrow column", {0.7, 0.3}, display(1280, 800), {1}, 1},
        {"compact budget two", {1, 1, 1}, display(1280, 800, true), {third, 2 * third}, 2},
        {"narrower than one column", {1, 1}, display(400, 300), {1}, 1},
        {"single column never degraded", {3}, display(400, 300), {1}, 0},
        {"zero ratios share equally", {0, 0}, display(2560, 1080), {0.5, 0.5}, 0},
        {"non-finite ratios count as none",
         {std::numeric_limits<double>::infinity(), 1},
         display(2560, 1440),
         {1},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = GridDegrader::degrade(c.ratios, c.display, 420);
        // The original count is that of the raw input, so the infinite ratio still counts: that
        // row reports 2 columns reduced to 1.
        EXPECT_EQ(result.originalColumnCount, static_cast<std::int64_t>(c.ratios.size()));
        EXPECT_THAT(result.resultingRatios, Pointwise(DoubleNear(1e-12), c.result));
        EXPECT_EQ(result.didDegrade, c.target != 0);
        if (c.target != 0) {
            EXPECT_EQ(result.explanation,
                      "This grid was adapted from " + std::to_string(c.ratios.size()) + " to " +
                          std::to_string(c.target) + " columns so every window remains usable.");
        } else {
            EXPECT_EQ(result.explanation, std::nullopt);
        }
    }
    // An empty ratio list yields a default-constructed result, so callers need no special case for
    // it.
    EXPECT_EQ(GridDegrader::degrade({}, display(1280, 800), 420), GridDegradation{});
}

// Converting a NaN or an out-of-range double to an integer is undefined behaviour in C++, so the
// number of fitting columns has to be settled before any conversion. 1e300 / 420 is far beyond any
// 64-bit integer and must keep both columns, while NaN on either side falls back to one.
TEST(GridDegrader, FitNeverConvertsAnUnrepresentableCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        DisplayDescriptor display;
        double minUsableWidth;
        std::vector<double> result;
    };
    const Case cases[] = {
        {"NaN width: a target of 1", display(nan, 800), 420, {1}},
        {"NaN least width: a target of 1", display(2560, 1440), nan, {1}},
        {"width beyond whole numbers keeps every column", display(1e300, 1e299), 420, {0.5, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = GridDegrader::degrade({1, 1}, c.display, c.minUsableWidth);
        EXPECT_THAT(result.resultingRatios, Pointwise(DoubleNear(1e-12), c.result));
    }
}

TEST(GridAdaptation, ReducesColumnGridsOnly) {
    // The outer columns get 0.25 * 1280 = 320, less than 420, which forces the reduction to two.
    Grid grid = Grid::columns("Wide", {0.25, 0.5, 0.25}, {DisplayClass::large}, 16,
                              GridGaps(8, 4, true, true));
    // An empty list is not the same as no list, so this shows that the optional is carried over as
    // it is.
    grid.overlappingCells = std::vector<GridOverlayCell>{};
    const auto adapted = grid.adapted(display(1280, 800), 420);
    EXPECT_EQ(adapted.grid.id, grid.id);
    EXPECT_EQ(adapted.grid.name, "Wide");
    EXPECT_EQ(adapted.grid.gaps, grid.gaps);
    EXPECT_EQ(adapted.grid.overlappingCells, grid.overlappingCells);
    // The reduced grid is marked for the class of the display it was adapted to, not for the class
    // it was built with.
    EXPECT_EQ(adapted.grid.suitableFor, std::set<DisplayClass>{DisplayClass::standard});
    EXPECT_EQ(cellNames(adapted.grid), (std::vector<std::string>{"Wide 1", "Wide 2"}));
    EXPECT_TRUE(adapted.grid.cells({0, 0, 1, 1})[0].leaf.isPrimary);
    EXPECT_EQ(adapted.explanation,
              "This grid was adapted from 3 to 2 columns so every window remains usable.");

    // A vertical root has no side-by-side columns to drop, so it stays unchanged even though 400
    // is below the least width.
    const Grid stacked =
        gridWith(GridSplit(SplitAxis::vertical, {1, 1}, {leaf("A", true), leaf("B")}));
    const auto unchanged = stacked.adapted(display(400, 300), 420);
    EXPECT_EQ(unchanged.grid, stacked);
    EXPECT_EQ(unchanged.explanation, std::nullopt);
    const Grid fits = Grid::columns("Fits", {1, 1}, {DisplayClass::standard}, 12, GridGaps());
    EXPECT_EQ(fits.adapted(display(1280, 800), 420).grid, fits);
}

} // namespace
} // namespace marvolan
