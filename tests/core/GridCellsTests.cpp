#include "GridTestSupport.h"

#include <limits>

namespace marvolan {
namespace {

using testing::cellFrames;
using testing::gridWith;
using testing::leaf;
using testing::storedSplit;

GridNode row(SplitAxis axis, std::vector<double> ratios) {
    std::vector<GridNode> children;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        children.emplace_back(leaf("L" + std::to_string(i + 1), i == 0));
    }
    return GridSplit(axis, std::move(ratios), std::move(children));
}

TEST(GridCells, ResolutionTable) {
    const double third = 1.0 / 3;
    struct Case {
        const char* name;
        GridNode root;
        Rect frame;
        std::vector<Rect> frames;
    };
    const Case cases[] = {
        {"uneven ratios",
         row(SplitAxis::horizontal, {0.6, 0.4}),
         {0, 0, 1000, 500},
         {{0, 0, 600, 500}, {600, 0, 400, 500}}},
        {"last child absorbs rounding",
         row(SplitAxis::horizontal, {third, third, third}),
         {0, 0, 1000, 10},
         {{0, 0, 1000 * third, 10},
          {1000 * third, 0, 1000 * third, 10},
          {2000 * third, 0, 1000 - 2000 * third, 10}}},
        {"stored ratios below one",
         storedSplit(SplitAxis::vertical, {0.3, 0.3}, {leaf("A"), leaf("B")}),
         {0, 0, 100, 100},
         {{0, 0, 100, 30}, {0, 30, 100, 70}}},
        {"absolute leaf in narrow slot",
         storedSplit(SplitAxis::horizontal, {1},
                     {GridLeaf{Uuid::random(), "F", CellSize::absolute(800, 600), true}}),
         {0, 0, 400, 1000},
         {{0, 200, 400, 600}}},
        {"negative frame is standardised",
         row(SplitAxis::horizontal, {0.5, 0.5}),
         {100, 100, -100, -50},
         {{0, 50, 50, 50}, {50, 50, 50, 50}}},
        {"single leaf root", leaf("Only"), {5, 6, 7, 8}, {{5, 6, 7, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cellFrames(gridWith(c.root), c.frame), c.frames);
    }
}

TEST(GridCells, PathsAreDepthFirstWithOverlaysLast) {
    Grid grid = gridWith(GridSplit(
        SplitAxis::horizontal, {1, 1},
        {leaf("A", true), GridSplit(SplitAxis::vertical, {1, 1}, {leaf("B"), leaf("C")})}));
    grid.overlappingCells = std::vector<GridOverlayCell>{
        {RelativeRect(0.5, 0.5, 0.5, 0.5), leaf("O1")}, {RelativeRect(), leaf("O2")}};
    // The second overlay lies outside the frame once stored out of bounds.
    (*grid.overlappingCells)[1].frame.x = 3;
    const auto cells = grid.cells({100, 100, 200, 200});
    ASSERT_EQ(cells.size(), 5u);
    const std::vector<std::vector<std::int64_t>> paths = {
        {0},
        {1, 0},
        {1, 1},
        {std::numeric_limits<std::int64_t>::max(), 0},
        {std::numeric_limits<std::int64_t>::max(), 1}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].path.components, paths[i]);
    }
    EXPECT_EQ(cells[3].leaf.name, "O1");
    EXPECT_EQ(cells[3].frame, Rect(200, 200, 100, 100));
    EXPECT_TRUE(cells[4].frame.isNull());
}

TEST(GridCells, FrameSpanningUnitesPickedCells) {
    const Grid grid = gridWith(row(SplitAxis::horizontal, {1, 1, 1}));
    const Rect frame(0, 0, 300, 100);
    EXPECT_EQ(grid.frame({CellPath{{0}}, CellPath{{2}}}, frame), Rect(0, 0, 300, 100));
    EXPECT_EQ(grid.frame({}, frame), std::nullopt);
    EXPECT_EQ(grid.frame({CellPath{{7}}}, frame), std::nullopt);
}

TEST(GridCells, MalformedStoredSplitsResolveWithinBounds) {
    struct Case {
        const char* name;
        GridNode root;
        std::vector<Rect> frames;
    };
    const Case cases[] = {
        {"fewer ratios than children",
         storedSplit(SplitAxis::horizontal, {0.5}, {leaf("A"), leaf("B"), leaf("C")}),
         {{0, 0, 50, 10}, {50, 0, 0, 10}, {50, 0, 50, 10}}},
        {"no ratios",
         storedSplit(SplitAxis::horizontal, {}, {leaf("A"), leaf("B")}),
         {{0, 0, 0, 10}, {0, 0, 100, 10}}},
        {"more ratios than children",
         storedSplit(SplitAxis::horizontal, {0.2, 0.3, 0.5}, {leaf("A"), leaf("B")}),
         {{0, 0, 20, 10}, {20, 0, 80, 10}}},
        {"no children", storedSplit(SplitAxis::vertical, {0.5, 0.5}, {}), {}},
        {"empty split inside a split",
         storedSplit(SplitAxis::horizontal, {0.5, 0.5},
                     {storedSplit(SplitAxis::vertical, {}, {}), leaf("B")}),
         {{50, 0, 50, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cellFrames(gridWith(c.root), {0, 0, 100, 10}), c.frames);
    }
}

TEST(GridCells, TreesBeyondTheDepthLimitStopResolving) {
    GridNode node = leaf("Deep");
    for (std::size_t i = 0; i < kMaxGridDepth + 3; ++i) {
        node = storedSplit(SplitAxis::horizontal, {1}, {node});
    }
    EXPECT_TRUE(gridWith(node).cells({0, 0, 10, 10}).empty());
}

} // namespace
} // namespace marvolan
