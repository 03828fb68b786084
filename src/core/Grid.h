#pragma once

// A grid: a named tree of splits and leaves that divides the usable area of a
// display into the regions windows are placed in, plus optional free cells
// laid over the tree. Grids are values: every factory and edit returns a new
// grid or throws GridError, and the grid it started from stays as it was.

#include "core/DisplayDescriptor.h"
#include "core/Geometry.h"
#include "core/GridCells.h"
#include "core/GridEditing.h"
#include "core/GridNode.h"
#include "core/Json.h"
#include "core/Uuid.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace marvolan {

struct GridAdaptation;

struct Grid {
    // Editor limits.
    static constexpr std::int64_t maximumColumns = 12;
    static constexpr std::int64_t maximumRows = 8;
    static constexpr std::int64_t maximumChildren = 12;

    Uuid id;
    std::string name;
    GridNode root;
    std::int64_t fineSubdivision = 1;
    std::set<DisplayClass> suitableFor;
    GridGaps gaps;
    double overlapOffset = 24;
    std::optional<std::vector<GridOverlayCell>> overlappingCells;

    // Stores its arguments; a fine subdivision below 1 is stored as 1.
    Grid(Uuid id, std::string name, GridNode root, std::int64_t fineSubdivision,
         std::set<DisplayClass> suitableFor, GridGaps gaps, double overlapOffset,
         std::optional<std::vector<GridOverlayCell>> overlappingCells = std::nullopt);

    const GridNode& node() const { return root; }

    // Every leaf of the tree, depth first, then the overlay cells in order.
    // Nothing is rounded and no gap is applied.
    std::vector<ResolvedCell> cells(const Rect& frame) const;
    // How many cells cells() gives, without placing them.
    std::size_t cellCount() const;
    // The union of the cells whose paths are given; nothing when none match.
    std::optional<Rect> frame(const std::unordered_set<CellPath>& spanning, const Rect& in) const;

    // Factories. Both draw fresh region identifiers; `columns` also a fresh
    // grid identifier. Throw GridError for empty or invalid ratio lists.
    static Grid columns(const std::string& name, const std::vector<double>& ratios,
                        std::set<DisplayClass> suitableFor, std::int64_t fineSubdivision,
                        GridGaps gaps);
    static Grid matrix(Uuid id, const std::string& name, const std::vector<double>& columnRatios,
                       const std::vector<double>& rowRatios, std::set<DisplayClass> suitableFor,
                       std::int64_t fineSubdivision, GridGaps gaps);

    // Column and row ratios of a matrix-shaped grid; nothing for other shapes.
    std::optional<GridMatrixRatios> matrixRatios() const;
    Grid updatingMatrixRatios(const std::vector<double>& columns,
                              const std::vector<double>& rows) const;
    Grid updatingMatrixRatios(const std::vector<double>& columns,
                              const std::vector<std::vector<double>>& rowsByColumn) const;
    Grid splittingCell(const CellPath& at, SplitAxis axis, const std::vector<double>& ratios) const;
    Grid addingRow(std::int64_t toColumn, std::optional<std::int64_t> afterRow) const;
    Grid removingRow(std::int64_t row, std::int64_t fromColumn) const;

    // Fewer columns for a display too narrow for this grid's columns; the
    // grid itself and no explanation when nothing needs to change.
    GridAdaptation adapted(const DisplayDescriptor& to, double minUsableWidth) const;

    // Editing. Structural edits end with a closing pass that flattens
    // same-axis nesting, drops single-child splits and keeps a primary region.
    std::int64_t columnCount() const;
    std::vector<std::int64_t> rowCounts() const;
    Grid settingColumnCount(std::int64_t count) const;
    Grid settingRowCount(std::int64_t count, std::optional<std::int64_t> inColumn) const;
    Grid splittingRegion(const CellPath& at, SplitAxis axis) const;
    Grid removingRegion(const CellPath& at) const;
    Grid equalizingSplit(const CellPath& at) const;
    static Grid equalizingEverySplit(const Grid& grid);
    std::vector<GridDivider> dividers(const Rect& in) const;
    Grid movingDivider(const GridDivider& divider, double to, double minimumFraction,
                       double snapTolerance) const;
    // A fraction settled on k/d for d = 2...6 when within the tolerance, else
    // on steps of 0.005.
    static double snapped(double value, double tolerance);

    friend bool operator==(const Grid&, const Grid&) = default;
};

struct GridAdaptation {
    Grid grid;
    std::optional<std::string> explanation;
};

// What a region offers: a tree and its cells in a frame.
template <class T>
concept Region = requires(const T& region, const Rect& frame) {
    { region.node() } -> std::convertible_to<const GridNode&>;
    { region.cells(frame) } -> std::same_as<std::vector<ResolvedCell>>;
};
static_assert(Region<Grid>);

Json toJson(const Grid& value);
Grid fromJson(const JsonValue& v, JsonTag<Grid>);

} // namespace marvolan
