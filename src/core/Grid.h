#pragma once

// A grid: a named tree of splits and leaves that divides the usable area of a
// display into the regions windows are placed in, plus optional free cells
// laid over the tree. Grids are values: every factory and edit returns a new
// grid or throws GridError, and the grid it started from stays as it was.

#include "core/DisplayDescriptor.h"
#include "core/Geometry.h"
#include "core/GridCells.h"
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

struct Grid {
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
    // The union of the cells whose paths are given; nothing when none match.
    std::optional<Rect> frame(const std::unordered_set<CellPath>& spanning, const Rect& in) const;

    friend bool operator==(const Grid&, const Grid&) = default;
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
