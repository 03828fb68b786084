#pragma once

// Where window operations lay out: usable areas in accessibility coordinates
// (origin top-left of the first screen, y down), a grid's cells on a screen,
// the union of picked cells, the screen of a window frame, and which
// applications are left alone. Pure over one reading of the screens.

#include "ax/AXWindowInventory.h"
#include "core/AppRule.h"
#include "core/Grid.h"
#include "core/GridCells.h"
#include "platform/DisplayService.h"
#include "platform/Workspace.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace marvolan::targeting {

struct PlacementOptions {
    bool pbpCanvasEnabled = false;
    bool useSpaceBesideDock = true;
    std::optional<Rect> dockFrame; // accessibility coordinates; nothing without a Dock
};

// The screen's usable area in accessibility coordinates.
Rect axVisibleFrame(std::size_t index, const std::vector<ScreenInfo>& screens);
// The grid's cells on the screen, in the grid's order: over the joined canvas
// of a picture-by-picture pair when that option is on, stretched beside the
// Dock when that one is.
std::vector<ResolvedCell> placementCells(const Grid& grid, std::size_t index,
                                         const std::vector<ScreenInfo>& screens,
                                         const PlacementOptions& options);
std::vector<Rect> reclaimingDockSpace(std::vector<Rect> frames, std::size_t index,
                                      const std::vector<ScreenInfo>& screens,
                                      const PlacementOptions& options);
// The union of the picked cells in cell order; paths naming no cell are
// ignored; nothing when none is left.
std::optional<Rect> placementFrame(const std::vector<CellPath>& paths, const Grid& grid,
                                   std::size_t index, const std::vector<ScreenInfo>& screens,
                                   const PlacementOptions& options);
// The first screen whose usable area holds the frame's centre, else the one
// it overlaps most (the earlier one on a tie, the first when none overlaps).
std::optional<std::size_t> screenContainingAXFrame(const Rect& frame,
                                                   const std::vector<ScreenInfo>& screens);
// The built-in list first, then the first app rule for the identifier.
bool shouldIgnore(const std::optional<RunningApplication>& application,
                  const std::vector<AppRule>& appRules);
// Regular applications with an identifier, this program's own left out.
std::vector<AXApplicationDescriptor>
applicationDescriptors(const std::vector<RunningApplication>& applications,
                       const std::string& ownIdentifier);

} // namespace marvolan::targeting
