/*
 * Tests how a Grid, a tree of splits and leaves with optional overlays, resolves to cell frames,
 * and how factories and edits shape that tree. The resolving tests pass a frame to cells() and
 * compare frames, paths and counts. The matrix tests call an edit, which returns a new Grid, and
 * read it back through matrixRatios, cell names and primary marks. Refusals are checked by the
 * case gridErrorOf reports. storedSplit builds trees whose ratios and children need not match;
 * cells() still resolves them, while row edits refuse them.
 */
#include "GridTestSupport.h"

#include <limits>

namespace marvolan {
namespace {

using testing::cellFrames;
using testing::gridWith;
using testing::leaf;
using testing::storedSplit;

// Builds one split of leaves named L1, L2 and so on, the first one primary. The ratios are moved
// from after the loop, which still reads their size.
GridNode row(SplitAxis axis, std::vector<double> ratios) {
    std::vector<GridNode> children;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        children.emplace_back(leaf(std::string("L").append(std::to_string(i + 1)), i == 0));
    }
    return GridSplit(axis, std::move(ratios), std::move(children));
}

// The last child takes the rest of the frame, not its own ratio: stored {0.3, 0.3} over a height
// of 100 gives 30 and then 70. An absolute leaf is cut to its slot and centred: 800 by 600 in 400
// by 1000 becomes 400 by 600, at y = (1000 - 600) / 2 = 200.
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

// Overlay cells follow the tree's leaves. Their paths start with the largest int64 and then the
// overlay's index, which keeps them apart from paths made of small child indexes.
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
    EXPECT_EQ(grid.cellCount(), 5u);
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
    // Half of 200 added to 100 puts the first overlay at 200. The second starts at 100 + 3 * 200 =
    // 700, past the right edge at 300, yet it keeps its place in the list and the count, with a
    // null frame.
    EXPECT_EQ(cells[3].frame, Rect(200, 200, 100, 100));
    EXPECT_TRUE(cells[4].frame.isNull());
}

TEST(GridCells, FrameSpanningUnitesPickedCells) {
    const Grid grid = gridWith(row(SplitAxis::horizontal, {1, 1, 1}));
    const Rect frame(0, 0, 300, 100);
    // Picking cells 0 and 2 gives their bounding rectangle, which covers cell 1 too. With no path,
    // or none that names a cell, there is no frame.
    EXPECT_EQ(grid.frame({CellPath{{0}}, CellPath{{2}}}, frame), Rect(0, 0, 300, 100));
    EXPECT_EQ(grid.frame({}, frame), std::nullopt);
    EXPECT_EQ(grid.frame({CellPath{{7}}}, frame), std::nullopt);
}

// A missing ratio counts as 0 and a surplus one is ignored, while the last child still gets the
// remainder: over 100, {0.5} for three children gives widths 50, 0 and 50, and {0.2, 0.3, 0.5} for
// two gives 20 and 80. Zero-width cells stay in the result.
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
        EXPECT_EQ(gridWith(c.root).cellCount(), c.frames.size());
    }
}

TEST(GridCells, TreesBeyondTheDepthLimitStopResolving) {
    GridNode node = leaf("Deep");
    // The leaf ends up below the depth limit, so it is left out of both cells() and cellCount(),
    // which have to agree on that limit.
    for (std::size_t i = 0; i < kMaxGridDepth + 3; ++i) {
        node = storedSplit(SplitAxis::horizontal, {1}, {node});
    }
    EXPECT_TRUE(gridWith(node).cells({0, 0, 10, 10}).empty());
    EXPECT_EQ(gridWith(node).cellCount(), 0u);
}

} // namespace
} // namespace marvolan

namespace marvolan {
namespace {

using testing::cellNames;
using testing::gridErrorOf;
using testing::gridWith;
using testing::leaf;
using testing::storedSplit;

const std::set<DisplayClass> kAll(kAllDisplayClasses.begin(), kAllDisplayClasses.end());

Grid matrixGrid(const std::string& name, std::vector<double> columns, std::vector<double> rows) {
    return Grid::matrix(Uuid::random(), name, columns, rows, kAll, 12, GridGaps(6, 3, true, true));
}

// Lists the primary marks in the order of cells(); the unit frame is arbitrary, as frames are not
// read.
std::vector<bool> primaries(const Grid& grid) {
    std::vector<bool> marks;
    for (const auto& cell : grid.cells({0, 0, 1, 1})) {
        marks.push_back(cell.leaf.isPrimary);
    }
    return marks;
}

// Names add the one-based column and row to the grid's name, going down one column before the
// next. With a single row the row part is dropped.
TEST(GridFactories, MatrixNamesRegionsByColumnAndRow) {
    const Grid q = matrixGrid("Q", {1, 1}, {1, 1});
    EXPECT_EQ(cellNames(q), (std::vector<std::string>{"Q 1.1", "Q 1.2", "Q 2.1", "Q 2.2"}));
    EXPECT_EQ(primaries(q), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(q.overlapOffset, 24);
    EXPECT_FALSE(q.overlappingCells.has_value());
    EXPECT_EQ(cellNames(matrixGrid("Q", {1, 1}, {1})), (std::vector<std::string>{"Q 1", "Q 2"}));
    const Grid one = matrixGrid("One", {1}, {1});
    // A 1 by 1 matrix keeps a split with one child instead of a bare leaf.
    ASSERT_NE(one.root.split(), nullptr);
    EXPECT_EQ(one.root.split()->children.size(), 1u);

    const Grid columns = Grid::columns("C", {1, 1, 1}, kAll, 0, GridGaps());
    EXPECT_EQ(cellNames(columns), (std::vector<std::string>{"C 1", "C 2", "C 3"}));
    // The requested subdivision of 0 is raised to 1.
    EXPECT_EQ(columns.fineSubdivision, 1);
    EXPECT_NE(columns.id, Grid::columns("C", {1}, kAll, 1, GridGaps()).id);
}

TEST(GridFactories, RefuseEmptyAndInvalidRatios) {
    using E = GridError::Case;
    EXPECT_EQ(gridErrorOf([] { matrixGrid("Q", {1, 1}, {}); }), E::ratioCountMismatch);
    EXPECT_EQ(gridErrorOf([] { matrixGrid("Q", {}, {1}); }), E::ratioCountMismatch);
    EXPECT_EQ(gridErrorOf([] { matrixGrid("Q", {1}, {1, -1}); }), E::invalidRatio);
    EXPECT_EQ(gridErrorOf([] { Grid::columns("C", {}, kAll, 1, GridGaps()); }),
              E::ratioCountMismatch);
}

// Ratios go in as weights and are read back as shares: {1, 3} becomes {0.25, 0.75}. An update
// replaces the shares but keeps cell names and id.
TEST(GridMatrix, RatiosViewAndUpdate) {
    const Grid grid = matrixGrid("M", {1, 3}, {1, 1});
    const auto ratios = grid.matrixRatios();
    ASSERT_TRUE(ratios.has_value());
    EXPECT_EQ(ratios->columns, (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(ratios->rows(), (std::vector<double>{0.5, 0.5}));

    const Grid updated =
        grid.updatingMatrixRatios(std::vector<double>{1, 1}, std::vector<double>{3, 1});
    EXPECT_EQ(*updated.matrixRatios(),
              GridMatrixRatios({0.5, 0.5}, std::vector<double>{0.75, 0.25}));
    EXPECT_EQ(cellNames(updated), cellNames(grid));
    EXPECT_EQ(updated.id, grid.id);

    using E = GridError::Case;
    // This fits both axes of the grid, so below the other argument alone causes the error.
    const std::vector<double> two{1, 1};
    EXPECT_EQ(gridErrorOf([&] { grid.updatingMatrixRatios(std::vector<double>{1}, two); }),
              E::ratioCountMismatch);
    EXPECT_EQ(gridErrorOf([&] {
                  grid.updatingMatrixRatios(two, std::vector<double>{1, 1, 1});
              }),
              E::ratioCountMismatch);
    EXPECT_EQ(gridErrorOf([&] {
                  grid.updatingMatrixRatios(two, std::vector<double>{1, 0});
              }),
              E::invalidRatio);
    EXPECT_EQ(gridErrorOf([&] {
                  grid.updatingMatrixRatios(std::vector<double>{1, -2}, two);
              }),
              E::invalidRatio);
}

// A horizontal split inside a horizontal root is neither a leaf nor a stack of rows, so there is
// no matrix view. The error then depends on the call: addingRow reports invalidPath,
// updatingMatrixRatios ratioCountMismatch.
TEST(GridMatrix, OtherShapesHaveNoMatrixView) {
    const Grid nested = gridWith(GridSplit(
        SplitAxis::horizontal, {1, 1},
        {leaf("A", true), GridSplit(SplitAxis::horizontal, {1, 1}, {leaf("B"), leaf("C")})}));
    EXPECT_FALSE(nested.matrixRatios().has_value());
    EXPECT_EQ(gridErrorOf([&] { nested.addingRow(0, std::nullopt); }),
              GridError::Case::invalidPath);
    EXPECT_EQ(gridErrorOf([&] {
                  nested.updatingMatrixRatios(std::vector<double>{1, 1}, std::vector<double>{1});
              }),
              GridError::Case::ratioCountMismatch);
    EXPECT_FALSE(gridWith(leaf("L")).matrixRatios().has_value());
}

// The arguments of addingRow are column, then row. Without a row, the tallest one here, B with
// 0.5, is halved and the new leaf goes right after it, named for column 1 and position 3. C moves
// down but keeps its name.
TEST(GridMatrix, AddingRows) {
    const Grid grid = gridWith(GridSplit(SplitAxis::horizontal, {1, 1},
                                         {GridSplit(SplitAxis::vertical, {0.25, 0.5, 0.25},
                                                    {leaf("A", true), leaf("B"), leaf("C")}),
                                          leaf("D")}),
                               "G");
    const Grid added = grid.addingRow(0, std::nullopt);
    EXPECT_EQ(added.matrixRatios()->rowsByColumn[0], (std::vector<double>{0.25, 0.25, 0.25, 0.25}));
    EXPECT_EQ(cellNames(added), (std::vector<std::string>{"A", "B", "G 1.3", "C", "D"}));

    // D is a bare leaf, so row 0 means the leaf itself; the column becomes a split of two equal
    // rows with D first.
    const Grid leafColumn = grid.addingRow(1, 0);
    EXPECT_EQ(cellNames(leafColumn), (std::vector<std::string>{"A", "B", "C", "D", "G 2.2"}));
    EXPECT_EQ(leafColumn.matrixRatios()->rowsByColumn[1], (std::vector<double>{0.5, 0.5}));

    using E = GridError::Case;
    EXPECT_EQ(gridErrorOf([&] { grid.addingRow(1, 1); }), E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.addingRow(2, std::nullopt); }), E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.addingRow(0, 3); }), E::invalidPath);
    // Eight rows are the limit for a column: eight refuse a ninth, seven may still grow.
    const Grid eight = matrixGrid("E", {1}, std::vector<double>(8, 1.0));
    EXPECT_EQ(gridErrorOf([&] { eight.addingRow(0, std::nullopt); }), E::invalidPath);
    EXPECT_NO_THROW(matrixGrid("S", {1}, std::vector<double>(7, 1.0)).addingRow(0, std::nullopt));
}

// removingRow takes row, then column, the reverse of addingRow. Without R 1.1 the column has one
// row left and collapses to a plain leaf, which keeps its name and takes over the primary mark.
TEST(GridMatrix, RemovingRows) {
    const Grid grid = matrixGrid("R", {1, 1}, {1, 1});
    const Grid removed = grid.removingRow(0, 0);
    ASSERT_NE(removed.root.split()->children[0].leaf(), nullptr);
    EXPECT_EQ(removed.root.split()->children[0].leaf()->name, "R 1.2");
    EXPECT_TRUE(removed.root.split()->children[0].leaf()->isPrimary);

    // Without the middle row, weights 1 and 2 remain and are rescaled to 1/3 and 2/3.
    const Grid three = matrixGrid("T", {1}, {1, 1, 2});
    EXPECT_EQ(three.removingRow(1, 0).matrixRatios()->rowsByColumn[0],
              (std::vector<double>{1.0 / 3, 2.0 / 3}));
    using E = GridError::Case;
    EXPECT_EQ(gridErrorOf([&] { removed.removingRow(0, 0); }), E::invalidPath); // a leaf column
    EXPECT_EQ(gridErrorOf([&] { grid.removingRow(2, 0); }), E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.removingRow(0, -1); }), E::invalidPath);
}

// The pieces add a one-based number to the split cell's name, and the first inherits the primary
// mark. An overlay path, the empty path and a path leading on below a leaf are refused.
TEST(GridMatrix, SplittingCells) {
    const Grid grid = matrixGrid("S", {1, 1}, {1});
    const Grid split = grid.splittingCell(CellPath{{0}}, SplitAxis::horizontal, {1, 1});
    // No flattening: the split stays nested under the same-axis root.
    EXPECT_EQ(cellNames(split), (std::vector<std::string>{"S 1 1", "S 1 2", "S 2"}));
    EXPECT_EQ(primaries(split), (std::vector<bool>{true, false, false}));
    ASSERT_NE(split.root.split()->children[0].split(), nullptr);

    using E = GridError::Case;
    EXPECT_EQ(gridErrorOf(
                  [&] { grid.splittingCell(CellPath::overlayCell(0), SplitAxis::vertical, {1}); }),
              E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.splittingCell(CellPath{}, SplitAxis::vertical, {1}); }),
              E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] {
                  grid.splittingCell(CellPath{{0, 0}}, SplitAxis::vertical, {1});
              }),
              E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.splittingCell(CellPath{{0}}, SplitAxis::vertical, {}); }),
              E::ratioCountMismatch);
}

// Column 0 has one ratio for two leaves, so row edits there report the count error. Column 1 is an
// empty split with no row to divide, which gives invalidPath.
TEST(GridMatrix, MalformedColumnsAreRefusedNotRead) {
    const Grid grid =
        gridWith(storedSplit(SplitAxis::horizontal, {1},
                             {storedSplit(SplitAxis::vertical, {1}, {leaf("A"), leaf("B")}),
                              storedSplit(SplitAxis::vertical, {}, {})}));
    using E = GridError::Case;
    EXPECT_EQ(gridErrorOf([&] { grid.addingRow(0, std::nullopt); }), E::ratioCountMismatch);
    EXPECT_EQ(gridErrorOf([&] { grid.removingRow(0, 0); }), E::ratioCountMismatch);
    EXPECT_EQ(gridErrorOf([&] { grid.addingRow(1, std::nullopt); }), E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] {
                  grid.updatingMatrixRatios(std::vector<double>{1}, std::vector<double>{1});
              }),
              E::ratioCountMismatch);
}

} // namespace
} // namespace marvolan
