#pragma once

// Planning of "Deal": the visible windows of a display spread over the cells
// of its grid, front to back, the windows beyond the cells cascaded in the
// last one. Pure: no window is touched here.

#include "core/GridCells.h"
#include "core/WindowState.h"

#include <cstdint>
#include <vector>

namespace marvolan {

struct DealAssignment {
    WindowState window;
    Rect targetFrame; // in the space of the cells
    CellPath cellPath;
};

namespace DealEngine {

// One assignment per eligible window (not minimized, not hidden, resizable),
// in deal order. Cells whose frame is null or empty take no windows. Any
// rotation is accepted; it is taken modulo the number of cells.
std::vector<DealAssignment> assignments(const std::vector<WindowState>& windows,
                                        const std::vector<ResolvedCell>& cells,
                                        std::int64_t rotation, double cascadeOffset);

} // namespace DealEngine

} // namespace marvolan
