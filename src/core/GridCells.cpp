/*
 * Places a grid's cells in a frame, and builds and edits grids whose root is a row of columns.
 * Resolving walks the tree from the root, cutting the frame at each split and extending the cell
 * path by the child's index; overlay cells follow the leaves. Edits find a node by path, work on
 * copies of its children and ratios, and return a new grid with that node replaced. The row and
 * ratio edits first require the matrix shape, which lets them treat the children of a column as
 * leaves. Bad paths, shapes or counts throw GridError before a result exists.
 */
#include "core/Grid.h"

#include "core/GridDegrader.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

// Cuts the frame along the split's axis and gives each child the full extent across it. With
// ratios 0.3, 0.4, 0.3 and a frame from x = 0 to 1000, children start at 0, 300 and 700.
std::vector<Rect> childRectangles(const GridSplit& split, const Rect& frame) {
    const bool horizontal = split.axis == SplitAxis::horizontal;
    const double length = horizontal ? frame.width() : frame.height();
    const double farEdge = horizontal ? frame.maxX() : frame.maxY();
    double cursor = horizontal ? frame.minX() : frame.minY();
    std::vector<Rect> rects;
    rects.reserve(split.children.size());
    for (std::size_t i = 0; i < split.children.size(); ++i) {
        const bool last = i + 1 == split.children.size();
        // The last child runs to the far edge instead of using its ratio, so rounding in the
        // running sum leaves no sliver and no overshoot there.
        const double extent = last ? farEdge - cursor : split.ratioAt(i) * length;
        rects.push_back(horizontal ? Rect(cursor, frame.minY(), extent, frame.height())
                                   : Rect(frame.minX(), cursor, frame.width(), extent));
        cursor += extent;
    }
    return rects;
}

namespace {

Rect leafFrame(const GridLeaf& leaf, const Rect& slot) {
    if (leaf.size.isRelative()) {
        return slot;
    }
    // An absolute size is cut down to the slot and centred. A 1000 by 400 leaf in an 800 by 600
    // slot at the origin becomes 800 by 400 at (0, 100).
    const double width = std::min(slot.width(), leaf.size.absoluteSize->width);
    const double height = std::min(slot.height(), leaf.size.absoluteSize->height);
    return {slot.midX() - width / 2, slot.midY() - height / 2, width, height};
}

void resolveNode(const GridNode& node, const Rect& frame, const CellPath& path,
                 std::vector<ResolvedCell>& cells) {
    // Leaves are handled before the depth check, so a leaf exactly at the depth limit still gives
    // a cell while a split there gives none.
    if (const auto* leaf = node.leaf()) {
        cells.push_back({path, *leaf, leafFrame(*leaf, frame)});
        return;
    }
    // Trees deeper than any the system reads or builds resolve no further.
    if (path.components.size() >= kMaxGridDepth) {
        return;
    }
    const auto& split = *node.split();
    const auto rects = childRectangles(split, frame);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        resolveNode(split.children[i], rects[i], path.appending(static_cast<std::int64_t>(i)),
                    cells);
    }
}

// Must stop at the same depth as resolveNode, with the leaf test first, or cellCount would
// disagree with the number of cells placed.
std::size_t countLeaves(const GridNode& node, std::size_t depth) {
    if (node.leaf()) {
        return 1;
    }
    if (depth >= kMaxGridDepth) {
        return 0;
    }
    std::size_t count = 0;
    for (const GridNode& child : node.split()->children) {
        count += countLeaves(child, depth + 1);
    }
    return count;
}

} // namespace

std::size_t Grid::cellCount() const {
    // Overlay cells count in full, because cells() adds one for each even when clipping leaves
    // nothing of it.
    return countLeaves(root, 0) + (overlappingCells ? overlappingCells->size() : 0);
}

std::vector<ResolvedCell> Grid::cells(const Rect& frame) const {
    std::vector<ResolvedCell> cells;
    resolveNode(root, frame, CellPath{}, cells);
    if (!overlappingCells) {
        return cells;
    }
    for (std::size_t i = 0; i < overlappingCells->size(); ++i) {
        const auto& overlay = (*overlappingCells)[i];
        // Overlay frames are fractions of the given frame: x 0.25 and width 0.5 in a frame 1000
        // wide starting at 100 give a left edge of 350 and a width of 500.
        const Rect placed(frame.minX() + frame.width() * overlay.frame.x,
                          frame.minY() + frame.height() * overlay.frame.y,
                          frame.width() * overlay.frame.width,
                          frame.height() * overlay.frame.height);
        // The path carries the overlay's index in the list, so reordering the overlays changes
        // which cell a path names. The part outside the frame is cut off.
        cells.push_back({CellPath::overlayCell(static_cast<std::int64_t>(i)), overlay.leaf,
                         placed.intersection(frame)});
    }
    return cells;
}

std::optional<Rect> Grid::frame(const std::unordered_set<CellPath>& spanning,
                                const Rect& in) const {
    std::optional<Rect> united;
    for (const auto& cell : cells(in)) {
        if (spanning.contains(cell.path)) {
            // The first match starts the union by itself; starting from a zero rectangle would
            // pull the origin into the result.
            united = united ? united->unionWith(cell.frame) : cell.frame;
        }
    }
    return united;
}

// Numbers are passed in as they should appear, counted from 1: stem "Halves", column 2, row 1
// gives "Halves 2.1", and without a row "Halves 2".
std::string regionName(const std::string& stem, std::int64_t column,
                       std::optional<std::int64_t> row) {
    std::string name = stem;
    name += ' ';
    name += std::to_string(column);
    if (row) {
        name += '.';
        name += std::to_string(*row);
    }
    return name;
}

GridLeaf freshLeaf(std::string name, bool isPrimary) {
    return {Uuid::random(), std::move(name), CellSize::relative(), isPrimary};
}

namespace {

bool isLeafOnlyVerticalSplit(const GridNode& node) {
    const auto* split = node.split();
    return split != nullptr && split->axis == SplitAxis::vertical &&
           std::all_of(split->children.begin(), split->children.end(),
                       [](const GridNode& child) { return child.leaf() != nullptr; });
}

// Gives nullptr for a leaf root or a vertical one. The pointer leads into the root passed in and
// is good only as long as that root lives.
const GridSplit* columnSplitOf(const GridNode& root) {
    const auto* split = root.split();
    return split != nullptr && split->axis == SplitAxis::horizontal ? split : nullptr;
}

// The column at an index of a matrix-shaped grid; invalidPath otherwise.
const GridNode& matrixColumn(const Grid& grid, std::int64_t column) {
    if (!isMatrixShaped(grid.root)) {
        throw GridError::invalidPath;
    }
    return nodeAt(grid.root, CellPath{{column}});
}

// Identifier, name, gaps and overlay cells carry over; only the tree differs.
Grid withRoot(const Grid& grid, GridNode root) {
    Grid result = grid;
    result.root = std::move(root);
    return result;
}

void requireMatchingCounts(const GridSplit& split) {
    // Stored splits are not checked on reading; an edit that would pair
    // children with ratios refuses one whose lists disagree.
    if (!split.countsMatch()) {
        throw GridError::ratioCountMismatch;
    }
}

} // namespace

// A bare leaf as column counts as a column of one row. A root that is itself a leaf is not matrix
// shaped, nor is a column holding a further split below its rows.
bool isMatrixShaped(const GridNode& root) {
    const auto* columns = columnSplitOf(root);
    return columns != nullptr &&
           std::all_of(columns->children.begin(), columns->children.end(), [](const GridNode& c) {
               return c.leaf() != nullptr || isLeafOnlyVerticalSplit(c);
           });
}

Grid Grid::columns(const std::string& name, const std::vector<double>& ratios,
                   std::set<DisplayClass> suitableFor, std::int64_t fineSubdivision,
                   GridGaps gaps) {
    std::vector<GridNode> leaves;
    for (std::size_t k = 1; k <= ratios.size(); ++k) {
        // The first column is the primary region.
        leaves.emplace_back(freshLeaf(regionName(name, static_cast<std::int64_t>(k)), k == 1));
    }
    GridSplit root(SplitAxis::horizontal, ratios, std::move(leaves));
    return Grid(Uuid::random(), name, std::move(root), fineSubdivision, std::move(suitableFor),
                gaps, 24);
}

Grid Grid::matrix(Uuid id, const std::string& name, const std::vector<double>& columnRatios,
                  const std::vector<double>& rowRatios, std::set<DisplayClass> suitableFor,
                  std::int64_t fineSubdivision, GridGaps gaps) {
    // Checked up front, since an empty row list would otherwise go unnoticed when there are no
    // columns to build.
    if (rowRatios.empty()) {
        throw GridError::ratioCountMismatch;
    }
    std::vector<GridNode> columns;
    for (std::size_t c = 0; c < columnRatios.size(); ++c) {
        const auto column = static_cast<std::int64_t>(c + 1);
        // One row makes the column a plain leaf named without a row number, not a split with a
        // single child.
        if (rowRatios.size() == 1) {
            columns.emplace_back(freshLeaf(regionName(name, column), c == 0));
            continue;
        }
        std::vector<GridNode> rows;
        for (std::size_t r = 1; r <= rowRatios.size(); ++r) {
            rows.emplace_back(freshLeaf(regionName(name, column, static_cast<std::int64_t>(r)),
                                        c == 0 && r == 1));
        }
        columns.emplace_back(GridSplit(SplitAxis::vertical, rowRatios, std::move(rows)));
    }
    GridSplit root(SplitAxis::horizontal, columnRatios, std::move(columns));
    return Grid(id, name, std::move(root), fineSubdivision, std::move(suitableFor), gaps, 24);
}

std::optional<GridMatrixRatios> Grid::matrixRatios() const {
    if (!isMatrixShaped(root)) {
        return std::nullopt;
    }
    const auto& columns = *root.split();
    std::vector<std::vector<double>> rowsByColumn;
    for (const auto& column : columns.children) {
        // A leaf column reports one row of ratio 1, so a leaf beside an evenly split column reads
        // as {1} and {0.5, 0.5}.
        rowsByColumn.push_back(column.leaf() ? std::vector<double>{1.0} : column.split()->ratios);
    }
    return GridMatrixRatios(columns.ratios, std::move(rowsByColumn));
}

Grid Grid::updatingMatrixRatios(const std::vector<double>& columns,
                                const std::vector<double>& rows) const {
    const auto current = matrixRatios();
    if (!current) {
        throw GridError::ratioCountMismatch;
    }
    // The same rows go to each column, so the overload below refuses the edit unless every column
    // already has that many rows.
    return updatingMatrixRatios(
        columns, std::vector<std::vector<double>>(current->rowsByColumn.size(), rows));
}

Grid Grid::updatingMatrixRatios(const std::vector<double>& columns,
                                const std::vector<std::vector<double>>& rowsByColumn) const {
    // Only sizes may change here, not the shape: the column count and each column's row count must
    // equal the current ones.
    const auto current = matrixRatios();
    if (!current || columns.size() != current->columns.size() ||
        rowsByColumn.size() != current->rowsByColumn.size()) {
        throw GridError::ratioCountMismatch;
    }
    for (std::size_t c = 0; c < rowsByColumn.size(); ++c) {
        if (rowsByColumn[c].size() != current->rowsByColumn[c].size()) {
            throw GridError::ratioCountMismatch;
        }
    }
    for (const auto& rows : rowsByColumn) {
        for (const double ratio : rows) {
            // Checked here for all columns because a one-row column keeps its leaf and its ratio
            // reaches no split that could refuse it.
            if (!std::isfinite(ratio) || !(ratio > 0)) {
                throw GridError::invalidRatio;
            }
        }
    }
    const auto& oldColumns = root.split()->children;
    // Built with the old children to put the new column ratios through the GridSplit constructor;
    // the final root takes its ratios from this split.
    const GridSplit rescaled(SplitAxis::horizontal, columns, oldColumns);
    std::vector<GridNode> newColumns;
    for (std::size_t c = 0; c < oldColumns.size(); ++c) {
        const auto& column = oldColumns[c];
        if (rowsByColumn[c].size() == 1) {
            if (!column.leaf()) {
                throw GridError::ratioCountMismatch;
            }
            // The leaf is reused whole, so its identifier, name and primary mark survive the
            // resize.
            newColumns.push_back(column);
        } else if (const auto* split = column.split()) {
            newColumns.emplace_back(
                GridSplit(SplitAxis::vertical, rowsByColumn[c], split->children));
        } else {
            throw GridError::ratioCountMismatch;
        }
    }
    return withRoot(
        *this, GridSplit::stored(SplitAxis::horizontal, rescaled.ratios, std::move(newColumns)));
}

Grid Grid::splittingCell(const CellPath& at, SplitAxis axis,
                         const std::vector<double>& ratios) const {
    // Overlay cells lie outside the tree. A split at the depth limit would not be resolved by
    // cells(), so its parts would vanish.
    if (at.namesOverlayCell() || at.components.size() >= kMaxGridDepth) {
        throw GridError::invalidPath;
    }
    const auto* leaf = nodeAt(root, at).leaf();
    if (leaf == nullptr) {
        throw GridError::invalidPath;
    }
    std::vector<GridNode> parts;
    for (std::size_t k = 1; k <= ratios.size(); ++k) {
        // Parts get new identifiers and inherit the size. Splitting a primary leaf "Main" in two
        // gives "Main 1", which stays primary, and "Main 2".
        parts.emplace_back(GridLeaf{Uuid::random(), leaf->name + " " + std::to_string(k),
                                    leaf->size, k == 1 && leaf->isPrimary});
    }
    return withRoot(*this, replacingNode(root, at, GridSplit(axis, ratios, std::move(parts))));
}

// Column and row are indexes from 0, while the names use numbers from 1. Without afterRow the
// tallest row is divided.
Grid Grid::addingRow(std::int64_t toColumn, std::optional<std::int64_t> afterRow) const {
    const GridNode& column = matrixColumn(*this, toColumn);
    const auto columnNumber = toColumn + 1;
    if (const auto* old = column.leaf()) {
        // A leaf column has just row 0, so no other row can be named.
        if (afterRow && *afterRow != 0) {
            throw GridError::invalidPath;
        }
        GridLeaf added{Uuid::random(), regionName(name, columnNumber, 2), old->size, false};
        // The old leaf stays as the top row with its identity and primary mark, and the two rows
        // share the height equally.
        GridSplit rows(SplitAxis::vertical, {1, 1}, {*old, added});
        return withRoot(*this, replacingNode(root, CellPath{{toColumn}}, std::move(rows)));
    }
    const auto& split = *column.split();
    if (split.children.size() >= static_cast<std::size_t>(maximumRows)) {
        throw GridError::invalidPath;
    }
    requireMatchingCounts(split);
    auto ratios = split.ratios;
    if (ratios.empty()) {
        throw GridError::invalidPath;
    }
    std::size_t divided = 0;
    if (afterRow) {
        if (*afterRow < 0 || static_cast<std::uint64_t>(*afterRow) >= ratios.size()) {
            throw GridError::invalidPath;
        }
        divided = static_cast<std::size_t>(*afterRow);
    } else {
        // On a tie the first of the largest rows is taken.
        divided = static_cast<std::size_t>(std::max_element(ratios.begin(), ratios.end()) -
                                           ratios.begin());
    }
    const auto offset = static_cast<std::ptrdiff_t>(divided + 1);
    // Halving comes before the insert so that both rows get the half and the others keep their
    // share: {0.5, 0.3, 0.2} divided at row 0 becomes {0.25, 0.25, 0.3, 0.2}.
    ratios[divided] /= 2;
    ratios.insert(ratios.begin() + offset, ratios[divided]);
    auto children = split.children;
    // One step to the position after the divided row, one more to count from 1: dividing row 0
    // names the new row 2. Rows further down keep their names.
    const auto rowNumber = static_cast<std::int64_t>(divided) + 2;
    children.insert(children.begin() + offset,
                    GridLeaf{Uuid::random(), regionName(name, columnNumber, rowNumber),
                             children[divided].leaf()->size, false});
    GridSplit rows(SplitAxis::vertical, std::move(ratios), std::move(children));
    return withRoot(*this, replacingNode(root, CellPath{{toColumn}}, std::move(rows)));
}

Grid Grid::removingRow(std::int64_t row, std::int64_t fromColumn) const {
    const auto* split = matrixColumn(*this, fromColumn).split();
    // A leaf column has no row to give up, and the two-row minimum keeps a column from being
    // emptied.
    if (split == nullptr || split->children.size() < 2 || row < 0 ||
        static_cast<std::uint64_t>(row) >= split->children.size()) {
        throw GridError::invalidPath;
    }
    requireMatchingCounts(*split);
    auto children = split->children;
    auto ratios = split->ratios;
    const auto removed = static_cast<std::ptrdiff_t>(row);
    // Read before the erase, since afterwards this index names another row or none.
    const bool wasPrimary = children[static_cast<std::size_t>(row)].leaf()->isPrimary;
    children.erase(children.begin() + removed);
    ratios.erase(ratios.begin() + removed);
    // The primary mark passes to the first remaining row so that it is not lost with the removed
    // one.
    if (wasPrimary) {
        children.front().leaf()->isPrimary = true;
    }
    // A single remaining row replaces the split as a plain leaf, the form matrix() also gives a
    // one-row column.
    GridNode column =
        children.size() == 1
            ? children.front()
            : GridNode(GridSplit(SplitAxis::vertical, std::move(ratios), std::move(children)));
    return withRoot(*this, replacingNode(root, CellPath{{fromColumn}}, std::move(column)));
}

// Looks only at the root's columns; a grid whose root is not a horizontal split comes back
// unchanged.
GridAdaptation Grid::adapted(const DisplayDescriptor& to, double minUsableWidth) const {
    const auto* columns = columnSplitOf(root);
    if (columns == nullptr) {
        return {*this, std::nullopt};
    }
    const auto degradation = GridDegrader::degrade(columns->ratios, to, minUsableWidth);
    if (!degradation.didDegrade) {
        return {*this, std::nullopt};
    }
    std::vector<GridNode> leaves;
    for (std::size_t k = 1; k <= degradation.resultingRatios.size(); ++k) {
        // The reduced columns are new leaves, so rows inside the old columns and the old region
        // identifiers are not carried over.
        leaves.emplace_back(freshLeaf(regionName(name, static_cast<std::int64_t>(k)), k == 1));
    }
    try {
        GridSplit reduced(SplitAxis::horizontal, degradation.resultingRatios, std::move(leaves));
        // The grid keeps its identifier, gaps and overlays but is now marked suitable for this
        // display's class alone.
        Grid grid(id, name, std::move(reduced), fineSubdivision, {DisplayClassifier::classify(to)},
                  gaps, overlapOffset, overlappingCells);
        return {std::move(grid), degradation.explanation};
    } catch (const GridError&) {
        // If the reduced ratios are refused, the caller gets the original grid with no
        // explanation, the same answer as when nothing had to change.
        return {*this, std::nullopt};
    }
}

} // namespace marvolan
