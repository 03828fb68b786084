/*
 * Edits a grid by building a changed copy, so the grid an operation starts from stays as it was.
 * Column and row edits take the tree apart into sibling lists, change nodes and ratios in step and
 * join them again, while region edits replace one node found by its path. Edits that change the
 * tree's shape end in closed(), which merges nested splits of one axis and keeps a primary region.
 * Equalizing and divider moves change ratios only and skip that step. Dividers are computed from a
 * frame and later handed back to movingDivider, which checks them against the tree before using
 * them.
 */
#include "core/Grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marvolan {

namespace {

// A list of sibling nodes with their ratios: the columns of a grid, or the
// rows of a column.
struct Parts {
    std::vector<GridNode> nodes;
    std::vector<double> ratios;
};

// A leaf, or a split along the other axis, counts as a single part with the whole share. Splits
// with disagreeing lists are refused, because the callers push and pop nodes and ratios in pairs.
Parts partsAlong(const GridNode& node, SplitAxis axis) {
    const auto* split = node.split();
    if (split == nullptr || split->axis != axis) {
        return {{node}, {1.0}};
    }
    if (!split->countsMatch()) {
        throw GridError::ratioCountMismatch;
    }
    return {split->children, split->ratios};
}

Parts columnParts(const Grid& grid) {
    return partsAlong(grid.root, SplitAxis::horizontal);
}

// A single part is returned bare, so no split with one child arises. Otherwise the checking
// constructor scales the ratios to sum to 1, which is why callers may drop parts without
// rescaling, and it throws for an empty list or a ratio that is not positive.
GridNode joined(Parts parts, SplitAxis axis) {
    if (parts.nodes.size() == 1) {
        return parts.nodes.front();
    }
    return GridSplit(axis, std::move(parts.ratios), std::move(parts.nodes));
}

// The newcomer gets an equal share and the others shrink in proportion: 0.75, 0.25 become 0.5,
// 0.167 and the new 0.333.
void makeRoomForOneMore(std::vector<double>& ratios) {
    const double share = 1.0 / static_cast<double>(ratios.size() + 1);
    double sum = 0;
    for (const double ratio : ratios) {
        sum += ratio;
    }
    // The lower bound avoids dividing by zero when all ratios are 0.
    const double divisor = std::max(sum, std::numeric_limits<double>::epsilon());
    for (double& ratio : ratios) {
        ratio = ratio * (1 - share) / divisor;
    }
    ratios.push_back(share);
}

GridNode freshColumn(const std::string& stem, std::int64_t rows, std::int64_t number) {
    if (rows <= 1) {
        return freshLeaf(regionName(stem, number), false);
    }
    std::vector<GridNode> leaves;
    for (std::int64_t k = 1; k <= rows; ++k) {
        leaves.emplace_back(freshLeaf(regionName(stem, number, k), false));
    }
    // The equal weights of 1.0 are scaled to shares by the constructor.
    return GridSplit(SplitAxis::vertical, std::vector<double>(static_cast<std::size_t>(rows), 1.0),
                     std::move(leaves));
}

// Merges a child split into its parent when both share an axis, multiplying ratios down: a
// horizontal 0.5, 0.5 whose second child is a horizontal 0.4, 0.6 becomes 0.5, 0.2, 0.3. Children
// are flattened before their parent looks at them, so taking over one level of grandchildren is
// enough.
GridNode normalized(const GridNode& node, std::size_t depth) {
    const auto* split = node.split();
    // A split whose lists disagree cannot be paired safely; it stays as stored
    // rather than lose the children that have no ratio.
    if (split == nullptr || !split->countsMatch() || depth >= kMaxGridDepth) {
        return node;
    }
    Parts collected;
    for (std::size_t i = 0; i < split->children.size(); ++i) {
        GridNode child = normalized(split->children[i], depth + 1);
        const auto* inner = child.split();
        if (inner != nullptr && inner->axis == split->axis) {
            for (std::size_t k = 0; k < inner->children.size(); ++k) {
                collected.nodes.push_back(inner->children[k]);
                collected.ratios.push_back(inner->ratioAt(k) * split->ratios[i]);
            }
        } else {
            collected.nodes.push_back(std::move(child));
            collected.ratios.push_back(split->ratios[i]);
        }
    }
    // A split left with one child adds nothing, so the child takes its place.
    if (collected.nodes.size() == 1) {
        return collected.nodes.front();
    }
    // Stored ratios may be zero or not finite, and a stored split may have no children. The
    // constructor rejects these, and the node then stays as it came in, including its unflattened
    // children.
    try {
        return GridSplit(split->axis, std::move(collected.ratios), std::move(collected.nodes));
    } catch (const GridError&) {
        return node;
    }
}

bool hasPrimaryLeaf(const GridNode& node) {
    if (const auto* leaf = node.leaf()) {
        return leaf->isPrimary;
    }
    const auto& children = node.split()->children;
    return std::any_of(children.begin(), children.end(), hasPrimaryLeaf);
}

// Flattens the tree and makes sure a primary region remains: when none is
// left, the first leaf down the first children becomes primary. A stored
// split without children ends the descent with nothing to mark.
Grid closed(const Grid& grid, const GridNode& root) {
    Grid result = grid;
    result.root = normalized(root, 0);
    if (hasPrimaryLeaf(result.root)) {
        return result;
    }
    // The pointer walks inside the copy, so the mark lands in the returned grid and not in the
    // caller's.
    GridNode* node = &result.root;
    while (auto* split = node->split()) {
        if (split->children.empty()) {
            return result;
        }
        node = &split->children.front();
    }
    node->leaf()->isPrimary = true;
    return result;
}

std::size_t checkedIndex(std::int64_t index, std::size_t count) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= count) {
        throw GridError::invalidPath;
    }
    return static_cast<std::size_t>(index);
}

// The old ratios are never read, so a split whose lists disagree comes out with one ratio per
// child. With recursion on, splits below kMaxGridDepth keep their ratios.
GridNode equalized(const GridNode& node, std::size_t depth, bool recursive) {
    const auto* split = node.split();
    if (split == nullptr) {
        return node;
    }
    auto children = split->children;
    if (recursive && depth < kMaxGridDepth) {
        for (auto& child : children) {
            child = equalized(child, depth + 1, true);
        }
    }
    std::vector<double> ratios(children.size(), 1.0 / static_cast<double>(children.size()));
    return GridSplit::stored(split->axis, std::move(ratios), std::move(children));
}

// Lists the dividers of a split before those of its children. The path grows by one component per
// level, so its length also serves as the recursion limit.
void collectDividers(const GridNode& node, const Rect& bounds, const CellPath& path,
                     std::vector<GridDivider>& dividers) {
    const auto* split = node.split();
    if (split == nullptr || path.components.size() >= kMaxGridDepth) {
        return;
    }
    const auto rects = childRectangles(*split, bounds);
    // Writing i + 1 on the left avoids an unsigned underflow when the split has no children.
    for (std::size_t i = 0; i + 1 < rects.size(); ++i) {
        // The line spans the split across its axis: a horizontal split of 0.25, 0.75 over x from 0
        // to 1000 gets an upright line at x = 250 with the full height.
        const Rect line = split->axis == SplitAxis::vertical
                              ? Rect(bounds.minX(), rects[i].maxY(), bounds.width(), 0)
                              : Rect(rects[i].maxX(), bounds.minY(), 0, bounds.height());
        dividers.push_back({path, static_cast<std::int64_t>(i), split->axis, bounds, line});
    }
    for (std::size_t i = 0; i < rects.size(); ++i) {
        collectDividers(split->children[i], rects[i], path.appending(static_cast<std::int64_t>(i)),
                        dividers);
    }
}

} // namespace

// A leaf or a vertical split at the root is one column, which agrees with how columnParts takes
// the grid apart.
std::int64_t Grid::columnCount() const {
    const auto* split = root.split();
    if (split == nullptr || split->axis != SplitAxis::horizontal) {
        return 1;
    }
    return static_cast<std::int64_t>(split->children.size());
}

// Gives one count per column, taken from the direct children of a vertical split. A stored
// horizontal root without children gives an empty list.
std::vector<std::int64_t> Grid::rowCounts() const {
    const auto* split = root.split();
    const bool columnsSplit = split != nullptr && split->axis == SplitAxis::horizontal;
    const std::vector<GridNode> columns = columnsSplit ? split->children : std::vector{root};
    std::vector<std::int64_t> counts;
    for (const auto& column : columns) {
        const auto* rows = column.split();
        const bool stacked = rows != nullptr && rows->axis == SplitAxis::vertical;
        counts.push_back(stacked ? static_cast<std::int64_t>(rows->children.size()) : 1);
    }
    return counts;
}

Grid Grid::settingColumnCount(std::int64_t count) const {
    const auto target =
        static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, maximumColumns));
    Parts columns = columnParts(*this);
    const auto counts = rowCounts();
    // Read before columns are dropped or added, so new columns copy the row count of the grid's
    // present last column.
    const std::int64_t rowsOfLast = counts.empty() ? 1 : counts.back();
    // Columns leave from the right and joined() rescales the rest: 0.5, 0.3, 0.2 cut to two
    // columns becomes 0.625, 0.375.
    while (columns.nodes.size() > target) {
        columns.nodes.pop_back();
        columns.ratios.pop_back();
    }
    while (columns.nodes.size() < target) {
        makeRoomForOneMore(columns.ratios);
        const auto number = static_cast<std::int64_t>(columns.nodes.size() + 1);
        columns.nodes.push_back(freshColumn(name, rowsOfLast, number));
    }
    // If the primary region went with a dropped column, closed() marks another one.
    return closed(*this, joined(std::move(columns), SplitAxis::horizontal));
}

Grid Grid::settingRowCount(std::int64_t count, std::optional<std::int64_t> inColumn) const {
    const auto target = static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, maximumRows));
    Parts columns = columnParts(*this);
    std::vector<std::size_t> changed;
    // A given column index must exist, while without one each column is set to the same count.
    if (inColumn) {
        changed.push_back(checkedIndex(*inColumn, columns.nodes.size()));
    } else {
        for (std::size_t c = 0; c < columns.nodes.size(); ++c) {
            changed.push_back(c);
        }
    }
    for (const auto c : changed) {
        Parts rows = partsAlong(columns.nodes[c], SplitAxis::vertical);
        while (rows.nodes.size() > target) {
            rows.nodes.pop_back();
            rows.ratios.pop_back();
        }
        while (rows.nodes.size() < target) {
            makeRoomForOneMore(rows.ratios);
            const auto position = static_cast<std::int64_t>(rows.nodes.size() + 1);
            rows.nodes.emplace_back(
                freshLeaf(regionName(name, static_cast<std::int64_t>(c + 1), position), false));
        }
        // At a target of one row, joined() returns the bare row, so the column stops being a
        // stack.
        columns.nodes[c] = joined(std::move(rows), SplitAxis::vertical);
    }
    return closed(*this, joined(std::move(columns), SplitAxis::horizontal));
}

// Splitting along the parent's axis adds a sibling next to the region. In other cases the leaf is
// replaced by a new split that holds it and the added region.
Grid Grid::splittingRegion(const CellPath& at, SplitAxis axis) const {
    if (at.namesOverlayCell()) {
        throw GridError::invalidPath;
    }
    const auto* leaf = nodeAt(root, at).leaf();
    if (leaf == nullptr) {
        throw GridError::invalidPath;
    }
    // The added region copies the size but is never primary, so the mark stays with the region
    // that had it.
    const GridLeaf added{Uuid::random(), leaf->name + " +", leaf->size, false};
    if (!at.components.empty()) {
        const CellPath parentAt = parentPath(at);
        const auto* parent = nodeAt(root, parentAt).split();
        if (parent != nullptr && parent->axis == axis) {
            if (parent->children.size() >= static_cast<std::size_t>(maximumChildren)) {
                throw GridError::invalidPath;
            }
            if (!parent->countsMatch()) {
                throw GridError::ratioCountMismatch;
            }
            const auto i = static_cast<std::size_t>(at.components.back());
            const auto after = static_cast<std::ptrdiff_t>(i + 1);
            auto ratios = parent->ratios;
            auto children = parent->children;
            // The region shares its own extent and the siblings keep theirs: splitting the first
            // of 0.6, 0.4 gives 0.3, 0.3, 0.4.
            ratios[i] /= 2;
            ratios.insert(ratios.begin() + after, ratios[i]);
            children.insert(children.begin() + after, added);
            GridSplit widened = GridSplit::stored(axis, std::move(ratios), std::move(children));
            return closed(*this, replacingNode(root, parentAt, std::move(widened)));
        }
    }
    // A new split puts its leaves one level deeper; trees stay within the
    // depth that the configuration document can hold.
    if (at.components.size() + 1 > kMaxGridDepth) {
        throw GridError::invalidPath;
    }
    GridSplit pair(axis, {1, 1}, {*leaf, added});
    return closed(*this, replacingNode(root, at, std::move(pair)));
}

Grid Grid::removingRegion(const CellPath& at) const {
    if (at.components.empty() || at.namesOverlayCell()) {
        throw GridError::invalidPath;
    }
    const CellPath parentAt = parentPath(at);
    const auto* parent = nodeAt(root, parentAt).split();
    if (parent == nullptr) {
        throw GridError::invalidPath;
    }
    // nodeAt has checked the path only down to the parent, so the last index needs its own check.
    const auto i = checkedIndex(at.components.back(), parent->children.size());
    // The only child of a split has no neighbour to take its share.
    if (parent->children.size() < 2) {
        throw GridError::invalidPath;
    }
    if (!parent->countsMatch()) {
        throw GridError::ratioCountMismatch;
    }
    auto ratios = parent->ratios;
    auto children = parent->children;
    // The previous sibling inherits the share, or the next one when the first child goes: from
    // 0.2, 0.3, 0.5, removing the last gives 0.2, 0.8. This must happen before the erase shifts
    // the indices.
    ratios[i == 0 ? 1 : i - 1] += ratios[i];
    const auto removed = static_cast<std::ptrdiff_t>(i);
    ratios.erase(ratios.begin() + removed);
    children.erase(children.begin() + removed);
    // With one child left, the split gives way to it. That child may now sit under a split of its
    // own axis, which closed() then merges.
    GridNode rest = children.size() == 1
                        ? children.front()
                        : GridNode(GridSplit(parent->axis, std::move(ratios), std::move(children)));
    return closed(*this, replacingNode(root, parentAt, std::move(rest)));
}

// Only the split at the path is equalized, and nested splits keep their ratios.
Grid Grid::equalizingSplit(const CellPath& at) const {
    const GridNode& node = nodeAt(root, at);
    if (node.split() == nullptr) {
        throw GridError::invalidPath;
    }
    Grid result = *this;
    result.root = replacingNode(root, at, equalized(node, 0, false));
    return result;
}

Grid Grid::equalizingEverySplit(const Grid& grid) {
    Grid result = grid;
    result.root = equalized(grid.root, 0, true);
    return result;
}

std::vector<GridDivider> Grid::dividers(const Rect& in) const {
    std::vector<GridDivider> dividers;
    collectDividers(root, in, CellPath{}, dividers);
    return dividers;
}

// The target position is a coordinate in the same space as the divider's splitBounds. Only the two
// children beside the divider change, and their combined share stays the same.
Grid Grid::movingDivider(const GridDivider& divider, double to, double minimumFraction,
                         double snapTolerance) const {
    const auto* split = nodeAt(root, divider.splitPath).split();
    // The divider carries a path and index from when it was listed, so both must still name a
    // boundary of that axis in this tree.
    if (split == nullptr || split->axis != divider.axis || divider.index < 0 ||
        static_cast<std::uint64_t>(divider.index) + 1 >= split->children.size()) {
        throw GridError::invalidPath;
    }
    if (!split->countsMatch()) {
        throw GridError::ratioCountMismatch;
    }
    const bool vertical = divider.axis == SplitAxis::vertical;
    const double origin = vertical ? divider.splitBounds.minY() : divider.splitBounds.minX();
    const double length = vertical ? divider.splitBounds.height() : divider.splitBounds.width();
    // Without a length a position cannot be turned into a fraction, so the grid is returned
    // unchanged.
    if (!(length > 0)) {
        return *this;
    }
    const auto i = static_cast<std::size_t>(divider.index);
    auto ratios = split->ratios;
    double before = 0;
    for (std::size_t k = 0; k < i; ++k) {
        before += ratios[k];
    }
    const double pair = ratios[i] + ratios[i + 1];
    // Capping at half the pair keeps the two limits from crossing: a pair of 0.1 with a minimum of
    // 0.08 uses 0.05 for both.
    const double minShare = std::min(minimumFraction, pair / 2);
    // Snapping applies to the boundary's place in the whole split, not to the child's share. With
    // ratios 0.25, 0.25, 0.5 over 1000 from 0, moving the second divider to 660 at tolerance 0.01
    // snaps to 2/3, which leaves shares of about 0.417 and 0.333.
    const double wanted = snapped((to - origin) / length, snapTolerance) - before;
    const double share = std::min(pair - minShare, std::max(minShare, wanted));
    ratios[i] = share;
    ratios[i + 1] = pair - share;
    Grid result = *this;
    result.root = replacingNode(root, divider.splitPath,
                                GridSplit::stored(split->axis, std::move(ratios), split->children));
    return result;
}

// Tries the fractions between 0 and 1 with denominators 2 to 6. If none is within the tolerance,
// the value is rounded to steps of 0.005: 0.437 at tolerance 0.01 becomes 0.435.
double Grid::snapped(double value, double tolerance) {
    double nearest = 0.5;
    double distance = std::numeric_limits<double>::infinity();
    for (int d = 2; d <= 6; ++d) {
        for (int k = 1; k < d; ++k) {
            const double candidate = static_cast<double>(k) / d;
            if (std::abs(candidate - value) < distance) {
                nearest = candidate;
                distance = std::abs(candidate - value);
            }
        }
    }
    if (distance <= tolerance) {
        return nearest;
    }
    return std::round(value * 200) / 200;
}

} // namespace marvolan
