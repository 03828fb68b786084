#pragma once

// Small builders for the settings tests: grids, profiles and displays.

#include "core/AspectRatioProfile.h"
#include "core/Grid.h"
#include "model/DisplayRefresh.h"

#include <string>
#include <vector>

namespace marvolan::testing {

inline std::set<DisplayClass> everyClass() {
    return {DisplayClass::compact, DisplayClass::standard,  DisplayClass::large,
            DisplayClass::wide,    DisplayClass::superWide, DisplayClass::portrait,
            DisplayClass::tiny};
}

// One row of columns of the given widths, the first primary.
inline Grid columnsGrid(const std::string& name, const std::vector<double>& ratios) {
    return Grid::columns(name, ratios, everyClass(), 1, GridGaps(0, 0, true, true));
}

// The grid with one free cell over its middle.
inline Grid withOverlap(Grid grid) {
    grid.overlappingCells = std::vector<GridOverlayCell>{
        {RelativeRect(0.25, 0.25, 0.5, 0.5), GridLeaf{Uuid::random(), "Centre", {}, false}}};
    return grid;
}

inline AspectRatioProfile profile(std::int64_t width, std::int64_t height,
                                  Uuid defaultGrid = Uuid::random(),
                                  std::vector<Uuid> palette = {}) {
    return AspectRatioProfile(Uuid::random(), DisplayAspectRatio(width, height), defaultGrid,
                              std::move(palette), Date{0});
}

inline ConnectedDisplayInfo display(const std::string& id, const std::string& name) {
    return {id, name, {1280, 1024}, {1280, 1024}, false};
}

} // namespace marvolan::testing
