/*
 * Checks how a number of windows is divided over an area: the column count chosen for automatic
 * layout, the frames for columns and rows, the gap between them, and input that gives no frames.
 * Frames are expected row by row from the top left.
 */
#include "core/AppWindowTiling.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

// Thirds of a width have no exact binary value, so frames are compared to within 0.01.
void expectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 0.01) << describe(actual);
    EXPECT_NEAR(actual.minY(), expected.minY(), 0.01) << describe(actual);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << describe(actual);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << describe(actual);
}

TEST(AppWindowTiling, ColumnChoice) {
    // In the tie, two windows in 1300 by 1000 could be 1300 by 500 stacked or 650 by 1000 side by
    // side; stacking wins.
    const struct {
        std::int64_t count;
        Rect in;
        std::int64_t columns;
    } cases[] = {
        {1, {0, 0, 1600, 1000}, 1}, {4, {0, 0, 1600, 1000}, 2}, {5, {0, 0, 1600, 1000}, 3},
        {3, {0, 0, 3440, 1440}, 3}, {2, {0, 0, 1000, 2000}, 1}, {2, {0, 0, 2000, 1000}, 2},
        {2, {0, 0, 1300, 1000}, 1}, // an exact tie goes to fewer columns
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppWindowTiling::columnCount(c.count, c.in), c.columns)
            << c.count << " in " << describe(c.in);
    }
}

TEST(AppWindowTiling, ShorterLastRowSharesItsWidth) {
    const auto frames =
        AppWindowTiling::frames(5, {0, 0, 1600, 1000}, 0, AppWindowLayout::automatic());
    // Five windows make three columns of 1600 / 3 = 533.333. The two left over split the full
    // width, 1600 / 2 = 800, so no hole remains.
    const std::vector<Rect> expected = {{0, 0, 533.333, 500},
                                        {533.333, 0, 533.333, 500},
                                        {1066.667, 0, 533.333, 500},
                                        {0, 500, 800, 500},
                                        {800, 500, 800, 500}};
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        expectNear(frames[i], expected[i]);
    }
}

TEST(AppWindowTiling, LayoutsAndGap) {
    const Rect wide(0, 0, 3440, 1440);
    const auto columns = AppWindowTiling::frames(3, wide, 0, AppWindowLayout::columns());
    ASSERT_EQ(columns.size(), 3u);
    expectNear(columns[2], {3440.0 * 2 / 3, 0, 3440.0 / 3, 1440});
    const auto rows = AppWindowTiling::frames(3, wide, 0, AppWindowLayout::rows());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], Rect(0, 480, 3440, 480));

    const auto gapped =
        AppWindowTiling::frames(2, {0, 0, 2000, 1000}, 10, AppWindowLayout::columns());
    ASSERT_EQ(gapped.size(), 2u);
    // Half the gap is taken off each side of a cell: 1000 wide becomes 990 starting at 5.
    // Neighbours end up 10 apart, and the outer edge keeps 5, also for a single window.
    EXPECT_EQ(gapped[0], Rect(5, 5, 990, 990));
    EXPECT_EQ(gapped[1], Rect(1005, 5, 990, 990));
    EXPECT_EQ(AppWindowTiling::frames(1, {0, 0, 800, 600}, 10, AppWindowLayout::automatic()),
              (std::vector<Rect>{{5, 5, 790, 590}}));
}

// A zero or negative count, or an area without height, gives an empty list.
TEST(AppWindowTiling, NothingToTile) {
    EXPECT_TRUE(
        AppWindowTiling::frames(0, {0, 0, 800, 600}, 0, AppWindowLayout::automatic()).empty());
    EXPECT_TRUE(AppWindowTiling::frames(-3, {0, 0, 800, 600}, 0, AppWindowLayout::rows()).empty());
    EXPECT_TRUE(AppWindowTiling::frames(2, {0, 0, 800, 0}, 0, AppWindowLayout::columns()).empty());
}

} // namespace
} // namespace marvolan
