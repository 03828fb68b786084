#pragma once

// What the grid editor drags: the boundaries between neighbouring children of
// the splits of a resolved grid.

#include "core/Geometry.h"
#include "core/GridNode.h"

#include <cstdint>

namespace marvolan {

struct GridDivider {
    CellPath splitPath;
    std::int64_t index = 0; // between child index and child index + 1
    SplitAxis axis = SplitAxis::horizontal;
    Rect splitBounds;
    Rect line; // zero-width for a horizontal split, zero-height for a vertical one

    // Where the boundary lies along the split's axis.
    double position() const { return axis == SplitAxis::vertical ? line.minY() : line.minX(); }

    friend bool operator==(const GridDivider&, const GridDivider&) = default;
};

} // namespace marvolan
