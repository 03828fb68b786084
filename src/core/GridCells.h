#pragma once

// Grids resolved into concrete rectangles, and the column-and-row view of
// matrix-shaped grids.

#include "core/Geometry.h"
#include "core/GridNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// One cell of a grid resolved inside a frame, in the frame's space.
struct ResolvedCell {
    CellPath path; // tree path, or CellPath::overlayCell(i) for overlay cell i
    GridLeaf leaf;
    Rect frame;
};

// The ratios of a grid whose root is a horizontal split of columns, each a
// leaf or a vertical split of leaves.
struct GridMatrixRatios {
    std::vector<double> columns;
    std::vector<std::vector<double>> rowsByColumn;

    GridMatrixRatios(std::vector<double> columns, std::vector<std::vector<double>> rowsByColumn)
        : columns(std::move(columns))
        , rowsByColumn(std::move(rowsByColumn)) {}
    // The same rows for every column.
    GridMatrixRatios(std::vector<double> columns, const std::vector<double>& rows)
        : columns(std::move(columns))
        , rowsByColumn(this->columns.size(), rows) {}

    // The first column's rows; empty without columns.
    std::vector<double> rows() const {
        return rowsByColumn.empty() ? std::vector<double>{} : rowsByColumn.front();
    }

    friend bool operator==(const GridMatrixRatios&, const GridMatrixRatios&) = default;
};

// The rectangles of a split's children inside its own rectangle: each child's
// extent is its ratio times the split's length, except the last child's, which
// runs to the far edge so that rounding never leaves a seam. A child of a
// stored split that has no ratio of its own gets no extent.
std::vector<Rect> childRectangles(const GridSplit& split, const Rect& frame);

// Generated region names: the stem, a blank and the 1-based column number,
// then for a stacked column a full stop and the 1-based row number.
std::string regionName(const std::string& stem, std::int64_t column,
                       std::optional<std::int64_t> row = std::nullopt);
// A new relative region with a fresh identifier.
GridLeaf freshLeaf(std::string name, bool isPrimary);

// A root that is a horizontal split of columns, each a leaf or a vertical
// split of leaves.
bool isMatrixShaped(const GridNode& root);

} // namespace marvolan
