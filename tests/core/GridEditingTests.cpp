/*
 * Exercises the edits that turn one grid into another: changing column and row counts, splitting
 * and removing regions, equalizing, and dragging dividers. Edits return a new grid, so a test can
 * reuse one starting grid for several of them. Regions are addressed by a path of child indexes
 * from the root, and the results are read back through cell names in layout order, split ratios
 * and the number of primary cells. Divider moves need a divider obtained from the grid first, and
 * one that no longer matches is refused. Bad paths and malformed stored splits are checked by the
 * error case they raise.
 */
#include "GridTestSupport.h"

#include <gmock/gmock.h>

namespace marvolan {
namespace {

using testing::cellNames;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using testing::gridErrorOf;
using testing::gridWith;
using testing::leaf;
using ::testing::Pointwise;
using testing::storedSplit;
using E = GridError::Case;

// Builds a grid in which each column gets the same rows. Cells are named by column and row, such
// as \"G 2.1\", or just \"G 2\" when there is a single row. The id is random, so two grids built
// alike still differ.
Grid matrixGrid(const std::string& name, std::vector<double> columns, std::vector<double> rows) {
    return Grid::matrix(Uuid::random(), name, columns, rows, {DisplayClass::standard}, 12,
                        GridGaps());
}

// Returns a reference into the grid it is given, so a temporary grid must be used up within the
// same expression, as the checks below do.
const GridSplit& rootSplit(const Grid& grid) {
    EXPECT_NE(grid.root.split(), nullptr);
    return *grid.root.split();
}

// Counts primary flags among the cells that the layout yields. A split without children
// contributes no cell and therefore nothing to the count.
int primaryCount(const Grid& grid) {
    int count = 0;
    for (const auto& cell : grid.cells({0, 0, 1, 1})) {
        count += cell.leaf.isPrimary ? 1 : 0;
    }
    return count;
}

TEST(GridEditing, ColumnAndRowCounts) {
    struct Case {
        const char* name;
        Grid grid;
        std::int64_t columns;
        std::vector<std::int64_t> rows;
    };
    // Only a horizontal root is read as columns. A leaf or a vertical root counts as one column,
    // and the children of the vertical one are its rows. An empty horizontal root has zero columns
    // and an empty row list, not a single empty column.
    const Case cases[] = {
        {"leaf root", gridWith(leaf("L")), 1, {1}},
        {"vertical root",
         gridWith(GridSplit(SplitAxis::vertical, {1, 1}, {leaf("A"), leaf("B")})),
         1,
         {2}},
        {"matrix", matrixGrid("M", {1, 1, 1}, {1, 1}), 3, {2, 2, 2}},
        {"empty horizontal root", gridWith(storedSplit(SplitAxis::horizontal, {}, {})), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.grid.columnCount(), c.columns);
        EXPECT_EQ(c.grid.rowCounts(), c.rows);
    }
}

TEST(GridEditing, SettingColumnCount) {
    const Grid two = matrixGrid("G", {1, 1}, {1, 1});
    const Grid three = two.settingColumnCount(3);
    // The old halves are not kept beside a new column: growing shares the width equally again, 1/3
    // each. The added column takes over the two-row layout and is named by its position, \"G 3.1\"
    // and \"G 3.2\".
    EXPECT_THAT(rootSplit(three).ratios,
                Pointwise(DoubleNear(1e-12), std::vector<double>(3, 1.0 / 3)));
    EXPECT_EQ(cellNames(three),
              (std::vector<std::string>{"G 1.1", "G 1.2", "G 2.1", "G 2.2", "G 3.1", "G 3.2"}));
    EXPECT_EQ(three.id, two.id);

    // A request for 0 is raised to 1. With one column left, no horizontal wrapper around it
    // remains.
    const Grid one = two.settingColumnCount(0);
    ASSERT_NE(one.root.split(), nullptr);
    EXPECT_EQ(one.root.split()->axis, SplitAxis::vertical); // the first column became the root
    EXPECT_EQ(cellNames(one), (std::vector<std::string>{"G 1.1", "G 1.2"}));

    // Requests above the limit are lowered to it instead of raising an error.
    EXPECT_EQ(two.settingColumnCount(20).columnCount(), Grid::maximumColumns);
    EXPECT_EQ(gridWith(leaf("L"), "S").settingColumnCount(2).rowCounts(),
              (std::vector<std::int64_t>{1, 1}));
}

TEST(GridEditing, SettingRowCount) {
    const Grid two = matrixGrid("G", {1, 1}, {1});
    // Without a column index, the new row count applies to all columns. The existing cell keeps
    // its name \"G 1\", and the added ones are numbered from 2.
    const Grid rows = two.settingRowCount(3, std::nullopt);
    EXPECT_EQ(rows.rowCounts(), (std::vector<std::int64_t>{3, 3}));
    EXPECT_THAT(rows.matrixRatios()->rowsByColumn[1],
                Pointwise(DoubleNear(1e-12), std::vector<double>(3, 1.0 / 3)));
    EXPECT_EQ(cellNames(rows),
              (std::vector<std::string>{"G 1", "G 1.2", "G 1.3", "G 2", "G 2.2", "G 2.3"}));

    const Grid threeColumns = matrixGrid("T", {1, 1, 1}, {1});
    // A count out of range is clamped, but a column index out of range is an error: index 5 does
    // not exist among three columns.
    EXPECT_EQ(gridErrorOf([&] { threeColumns.settingRowCount(2, 5); }), E::invalidPath);
    // With an index, only that column changes, and shrinking it keeps its first cell.
    EXPECT_EQ(rows.settingRowCount(1, 0).rowCounts(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(cellNames(rows.settingRowCount(1, 0))[0], "G 1");
    EXPECT_EQ(two.settingRowCount(30, 1).rowCounts(),
              (std::vector<std::int64_t>{1, Grid::maximumRows}));

    // A column that is a horizontal split counts as one row and is stacked on.
    const Grid nested =
        matrixGrid("H", {1, 1}, {1}).splittingCell(CellPath{{0}}, SplitAxis::horizontal, {1, 1});
    // Column 0 is a side-by-side pair here. Asking for two rows keeps the pair whole as the upper
    // row and adds \"H 1.2\" below it, so the column's own axis becomes vertical.
    const Grid stacked = nested.settingRowCount(2, 0);
    const auto* column = rootSplit(stacked).children[0].split();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->axis, SplitAxis::vertical);
    EXPECT_EQ(cellNames(stacked), (std::vector<std::string>{"H 1 1", "H 1 2", "H 1.2", "H 2"}));
}

TEST(GridEditing, SplittingRegions) {
    const Grid grid = gridWith(
        GridSplit(SplitAxis::horizontal, {0.2, 0.5, 0.3}, {leaf("A", true), leaf("B"), leaf("C")}));
    // Splitting along the parent's axis adds a sibling instead of a nested split: B's 0.5 becomes
    // 0.25 and 0.25, while A and C keep their shares. The new cell is named after the old one with
    // \" +\" and is not primary.
    const Grid along = grid.splittingRegion(CellPath{{1}}, SplitAxis::horizontal);
    EXPECT_THAT(rootSplit(along).ratios,
                Pointwise(DoubleNear(1e-12), std::vector<double>{0.2, 0.25, 0.25, 0.3}));
    EXPECT_EQ(cellNames(along), (std::vector<std::string>{"A", "B", "B +", "C"}));
    EXPECT_EQ(primaryCount(along), 1);

    // Splitting across the parent's axis puts a new split in B's place, so the root keeps three
    // children and the halves are relative to B alone.
    const Grid across = grid.splittingRegion(CellPath{{1}}, SplitAxis::vertical);
    const auto* inner = rootSplit(across).children[1].split();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->ratios, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(cellNames(across), (std::vector<std::string>{"A", "B", "B +", "C"}));

    // The empty path addresses the root, which may be split while it is a leaf.
    const Grid rootLeaf =
        gridWith(leaf("R", true)).splittingRegion(CellPath{}, SplitAxis::vertical);
    EXPECT_EQ(rootSplit(rootLeaf).children.size(), 2u);

    // Splitting along the parent's axis inside a nested split is flattened.
    const Grid nested = gridWith(GridSplit(
        SplitAxis::horizontal, {1, 1},
        {leaf("A", true), GridSplit(SplitAxis::vertical, {1, 1}, {leaf("B"), leaf("C")})}));
    // The first call turns B into a horizontal pair at {1, 0}, which places \"B +\" at {1, 0, 1}.
    // The second call uses that new path, so the order of the two matters.
    const Grid flattened = nested.splittingRegion(CellPath{{1, 0}}, SplitAxis::horizontal)
                               .splittingRegion(CellPath{{1, 0, 1}}, SplitAxis::vertical);
    EXPECT_EQ(cellNames(flattened), (std::vector<std::string>{"A", "B", "B +", "B + +", "C"}));
    // Dividers are used here to reach the splits of the tree. None may hold a child split of its
    // own axis, since such a pair could be written as one wider split.
    for (const auto& divider : flattened.dividers({0, 0, 1, 1})) {
        const auto* split = nodeAt(flattened.root, divider.splitPath).split();
        for (const auto& child : split->children) {
            EXPECT_FALSE(child.split() && child.split()->axis == split->axis);
        }
    }

    // Splitting a column of twelve horizontally would make a thirteenth and is refused. A vertical
    // split only adds a row inside the column and is allowed.
    const Grid twelve = matrixGrid("W", std::vector<double>(12, 1.0), {1});
    EXPECT_EQ(gridErrorOf([&] { twelve.splittingRegion(CellPath{{4}}, SplitAxis::horizontal); }),
              E::invalidPath);
    EXPECT_NO_THROW(twelve.splittingRegion(CellPath{{4}}, SplitAxis::vertical));
    // The root here is already a split, so the empty path names no leaf to divide. Overlay cells
    // and the index just past the last child are refused in the same way.
    EXPECT_EQ(gridErrorOf([&] { grid.splittingRegion(CellPath{}, SplitAxis::vertical); }),
              E::invalidPath);
    EXPECT_EQ(
        gridErrorOf([&] { grid.splittingRegion(CellPath::overlayCell(0), SplitAxis::vertical); }),
        E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.splittingRegion(CellPath{{3}}, SplitAxis::vertical); }),
              E::invalidPath);
}

TEST(GridEditing, SplittingStopsAtTheDepthLimit) {
    Grid grid = gridWith(leaf("L", true));
    CellPath path;
    // The axis has to alternate: repeating the parent's axis would add a sibling at the same level
    // and the tree would not get deeper. Appending 0 follows the first half down, so the path
    // grows by one component per split.
    for (std::size_t level = 0; level < kMaxGridDepth; ++level) {
        grid = grid.splittingRegion(path, level % 2 ? SplitAxis::vertical : SplitAxis::horizontal);
        path = path.appending(0);
    }
    EXPECT_EQ(path.components.size(), kMaxGridDepth);
    // The deepest parent is vertical: splitting along it widens it, splitting
    // across would nest one level too deep.
    EXPECT_NO_THROW(grid.splittingRegion(path, SplitAxis::vertical));
    EXPECT_EQ(gridErrorOf([&] { grid.splittingRegion(path, SplitAxis::horizontal); }),
              E::invalidPath);
    // The deepest grid that editing can build must also be accepted by the decoder, or a saved
    // grid could not be loaded again.
    EXPECT_EQ(decodeJson<Grid>(writeDocument(toJson(grid))), grid);
}

TEST(GridEditing, RemovingRegions) {
    const Grid grid = gridWith(
        GridSplit(SplitAxis::horizontal, {0.2, 0.3, 0.5}, {leaf("A", true), leaf("B"), leaf("C")}));
    // The freed share goes to one neighbour and is not spread over the rest. Without A, B grows
    // from 0.3 to 0.2 + 0.3 = 0.5 and C stays at 0.5. The last child has no following neighbour,
    // so C's 0.5 goes back to B, giving 0.8.
    EXPECT_THAT(rootSplit(grid.removingRegion(CellPath{{0}})).ratios,
                ElementsAre(DoubleNear(0.5, 1e-12), DoubleNear(0.5, 1e-12)));
    EXPECT_THAT(rootSplit(grid.removingRegion(CellPath{{2}})).ratios,
                ElementsAre(DoubleNear(0.2, 1e-12), DoubleNear(0.8, 1e-12)));

    // Removing the primary cell must not leave the grid without one, so the first remaining cell
    // takes the role.
    const Grid removedPrimary = grid.removingRegion(CellPath{{0}});
    EXPECT_EQ(cellNames(removedPrimary), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(primaryCount(removedPrimary), 1);
    EXPECT_TRUE(removedPrimary.cells({0, 0, 1, 1})[0].leaf.isPrimary);

    // The last sibling of a nested split is merged into the same-axis parent.
    const Grid nested = gridWith(
        GridSplit(SplitAxis::horizontal, {0.5, 0.5},
                  {leaf("A", true), GridSplit(SplitAxis::vertical, {1, 1},
                                              {leaf("B"), GridSplit(SplitAxis::horizontal, {1, 1},
                                                                    {leaf("C"), leaf("D")})})}));
    // Removing B leaves the vertical split with one child, the C and D pair. That split dissolves,
    // and the pair joins the horizontal root, with each half scaled by the region's share: 0.5 *
    // 0.5 = 0.25.
    const Grid merged = nested.removingRegion(CellPath{{1, 0}});
    EXPECT_EQ(rootSplit(merged).children.size(), 3u);
    EXPECT_THAT(rootSplit(merged).ratios,
                Pointwise(DoubleNear(1e-12), std::vector<double>{0.5, 0.25, 0.25}));

    EXPECT_EQ(gridErrorOf([&] { grid.removingRegion(CellPath{}); }), E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.removingRegion(CellPath{{3}}); }), E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.removingRegion(CellPath::overlayCell(0)); }), E::invalidPath);
}

TEST(GridEditing, MalformedSplitsAreRefusedOrLeftAlone) {
    struct Case {
        const char* name;
        GridNode root;
        CellPath path;
        std::optional<E> removeError;
    };
    // The rows built with storedSplit bypass the constructor's checks, as a loaded document can. A
    // path to a missing child gives invalidPath, while an existing child in a split whose ratios
    // do not match its children gives ratioCountMismatch. An only child cannot be removed, since
    // its split would be left empty.
    const Case cases[] = {
        {"only child of a one-child split",
         GridSplit(SplitAxis::horizontal, {1}, {leaf("Full 1", true)}), CellPath{{0}},
         E::invalidPath},
        {"fewer ratios than children",
         storedSplit(SplitAxis::horizontal, {1}, {leaf("A", true), leaf("B"), leaf("C")}),
         CellPath{{2}}, E::ratioCountMismatch},
        {"no ratios", storedSplit(SplitAxis::vertical, {}, {leaf("A", true), leaf("B")}),
         CellPath{{0}}, E::ratioCountMismatch},
        {"no children", storedSplit(SplitAxis::vertical, {}, {}), CellPath{{0}}, E::invalidPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Grid grid = gridWith(c.root);
        EXPECT_EQ(gridErrorOf([&] { grid.removingRegion(c.path); }), c.removeError);
        // Listing dividers must not throw on these splits. Moving one may fail, but only with the
        // count mismatch.
        for (const auto& divider : grid.dividers({0, 0, 100, 100})) {
            const auto error = gridErrorOf([&] { grid.movingDivider(divider, 40, 0.05, 0.012); });
            EXPECT_TRUE(!error || *error == E::ratioCountMismatch);
        }
        // Splitting and the closing pass leave malformed splits as stored.
        const auto error =
            gridErrorOf([&] { grid.splittingRegion(c.path, SplitAxis::horizontal); });
        // Splitting may be refused, but not with invalidRatio, which would mean that the edit had
        // tried to rebuild a malformed split through the checking constructor.
        EXPECT_TRUE(!error || *error != E::invalidRatio);
        const auto columns = gridErrorOf([&] { grid.settingColumnCount(3).cells({0, 0, 10, 10}); });
        EXPECT_TRUE(!columns || *columns == E::ratioCountMismatch);
        // Equalizing needs no valid ratios to start from, so it is expected to succeed on each of
        // these roots.
        EXPECT_NO_THROW(Grid::equalizingEverySplit(grid).cells({0, 0, 10, 10}));
    }
}

TEST(GridEditing, ClosingPassOnAnEmptyStoredSplitMarksNothing) {
    const Grid grid = gridWith(storedSplit(SplitAxis::horizontal, {1, 1},
                                           {storedSplit(SplitAxis::vertical, {}, {}), leaf("B")}));
    // The first child is a split without cells, so it offers nothing to mark as primary. The edit
    // neither fails on it nor promotes B instead.
    const Grid split = grid.splittingRegion(CellPath{{1}}, SplitAxis::vertical);
    EXPECT_EQ(primaryCount(split), 0);
    EXPECT_EQ(cellNames(split), (std::vector<std::string>{"B", "B +"}));
}

TEST(GridEditing, Equalizing) {
    const Grid grid = gridWith(GridSplit(
        SplitAxis::horizontal, {1, 3},
        {leaf("A", true), GridSplit(SplitAxis::vertical, {1, 4}, {leaf("B"), leaf("C")})}));
    // Equalizing one split leaves those nested in it alone: the root goes from 0.25 and 0.75 to
    // halves, while the inner 1 to 4 stays at 0.2 and 0.8.
    const Grid top = grid.equalizingSplit(CellPath{});
    EXPECT_EQ(rootSplit(top).ratios, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(rootSplit(top).children[1].split()->ratios, (std::vector<double>{0.2, 0.8}));
    EXPECT_EQ(rootSplit(Grid::equalizingEverySplit(grid)).children[1].split()->ratios,
              (std::vector<double>{0.5, 0.5}));
    // A path to a leaf and a path to a missing child are both refused, because neither names a
    // split.
    EXPECT_EQ(gridErrorOf([&] { grid.equalizingSplit(CellPath{{0}}); }), E::invalidPath);
    EXPECT_EQ(gridErrorOf([&] { grid.equalizingSplit(CellPath{{5}}); }), E::invalidPath);
    const Grid mismatched =
        gridWith(storedSplit(SplitAxis::horizontal, {1}, {leaf("A"), leaf("B")}));
    // The new ratios are counted from the children, so equalizing also mends a split that was
    // stored with too few ratios.
    EXPECT_EQ(rootSplit(mismatched.equalizingSplit(CellPath{})).ratios,
              (std::vector<double>{0.5, 0.5}));
}

TEST(GridEditing, DividersListSplitsBeforeTheirChildren) {
    const Grid grid = matrixGrid("Q", {1, 1}, {1, 1});
    const Rect frame(0, 0, 100, 100);
    // A divider carries the path of its split, the index of the child before it, the axis, the
    // bounds of the split and the dividing line. The line is a rectangle of zero thickness across
    // the axis: x = 50 over the full height for the columns, y = 50 over half the width for the
    // rows of one column.
    const std::vector<GridDivider> expected = {
        {CellPath{}, 0, SplitAxis::horizontal, frame, {50, 0, 0, 100}},
        {CellPath{{0}}, 0, SplitAxis::vertical, {0, 0, 50, 100}, {0, 50, 50, 0}},
        {CellPath{{1}}, 0, SplitAxis::vertical, {50, 0, 50, 100}, {50, 50, 50, 0}},
    };
    EXPECT_EQ(grid.dividers(frame), expected);
    // The position is measured along the divider's own axis, so it is the line's x here and its y
    // in the next check.
    EXPECT_EQ(expected[0].position(), 50);
    EXPECT_EQ(expected[1].position(), 50);
    EXPECT_TRUE(gridWith(leaf("L")).dividers(frame).empty());
}

TEST(GridEditing, MovingDividersSnaps) {
    const Grid grid = matrixGrid("D", {1, 1}, {1});
    const GridDivider divider = grid.dividers({0, 0, 100, 100}).front();
    struct Case {
        double to;
        double first;
    };
    // The frame is 100 wide, so a position is a percentage. 34 lies within 0.012 of 1/3 and snaps
    // to it, 2 and 99 are held at 0.05 and 0.95 so that neither side vanishes, and 41.23 is near
    // no snapping fraction and is rounded to 0.41.
    const Case cases[] = {{34, 1.0 / 3}, {2, 0.05}, {99, 0.95}, {41.23, 0.41}, {50.4, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const Grid moved = grid.movingDivider(divider, c.to, 0.05, 0.012);
        EXPECT_THAT(rootSplit(moved).ratios,
                    ElementsAre(DoubleNear(c.first, 1e-12), DoubleNear(1 - c.first, 1e-12)));
    }

    // A three-way split snaps on fractions of the whole split.
    const Grid thirds = matrixGrid("T", {1, 1, 1}, {1});
    // This is the divider between the second and third columns. 151 / 300 = 0.503 snaps to 0.5 of
    // the whole, so the second column shrinks to 0.5 - 1/3 = 1/6 and the first is untouched.
    const auto second = thirds.dividers({0, 0, 300, 10})[1];
    EXPECT_THAT(rootSplit(thirds.movingDivider(second, 151, 0.05, 0.012)).ratios,
                Pointwise(DoubleNear(1e-12), std::vector<double>{1.0 / 3, 1.0 / 6, 0.5}));

    GridDivider flat = divider;
    // A split with no width offers no scale for turning a position into a share, so the move
    // returns the grid unchanged.
    flat.splitBounds = {0, 0, 0, 100};
    EXPECT_EQ(grid.movingDivider(flat, 30, 0.05, 0.012), grid);

    // Dividers are plain values and can outlive the layout they came from. Index 1 has no child
    // after it, the wrong axis does not match the root, and path {0} leads to a leaf, so each is
    // refused rather than applied elsewhere.
    GridDivider stale = divider;
    stale.index = 1;
    EXPECT_EQ(gridErrorOf([&] { grid.movingDivider(stale, 30, 0.05, 0.012); }), E::invalidPath);
    stale = divider;
    stale.axis = SplitAxis::vertical;
    EXPECT_EQ(gridErrorOf([&] { grid.movingDivider(stale, 30, 0.05, 0.012); }), E::invalidPath);
    stale = divider;
    stale.splitPath = CellPath{{0}};
    EXPECT_EQ(gridErrorOf([&] { grid.movingDivider(stale, 30, 0.05, 0.012); }), E::invalidPath);
}

TEST(GridEditing, Snapping) {
    struct Case {
        double value;
        double expected;
    };
    // The tolerance of 0.012 pulls 0.33 to 1/3 and 0.251 to 0.25. Values farther from such a
    // fraction are rounded to steps of 0.005: 0.4123 becomes 0.41, and the halfway value 0.0025
    // goes up to 0.005.
    const Case cases[] = {{0.33, 1.0 / 3}, {0.7, 0.7},     {0.5, 0.5},
                          {0.251, 0.25},   {0.4123, 0.41}, {0.0025, 0.005}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Grid::snapped(c.value, 0.012), c.expected) << c.value;
    }
}

} // namespace
} // namespace marvolan
