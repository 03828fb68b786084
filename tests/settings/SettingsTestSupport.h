#pragma once

// Small builders for the settings tests: grids, profiles and displays.

#include "core/AspectRatioProfile.h"
#include "core/Grid.h"
#include "model/DisplayRefresh.h"
#include "model/ModelTestSupport.h"
#include "model/ScreenFixtures.h"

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

// The model over a 16:9 screen under the pointer and a 5:4 screen beside it.
inline AppModel& modelOverWideAndOldScreens(ModelFixture& fixture) {
    fixture.fakes.displays.setScreens({screenAt("WIDE", Rect(0, 0, 2560, 1440), 70),
                                       screenAt("OLD", Rect(2560, 0, 1280, 1024), 71)});
    fixture.fakes.pointer.moveTo({100, 100});
    AppModel& model = fixture.make();
    model.refreshDisplayGeometry();
    return model;
}

} // namespace marvolan::testing
