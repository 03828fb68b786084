#pragma once

// The Layouts page's controller over a model of fakes, with custom grids put
// at the front of the library the way the model puts new ones.

#include "SettingsTestSupport.h"
#include "model/ModelTestSupport.h"
#include "settings/LayoutLibraryController.h"

#include <memory>
#include <string>
#include <vector>

namespace marvolan::testing {

inline Grid matrixGrid(const std::string& name, std::size_t columns, std::size_t rows) {
    return Grid::matrix(Uuid::random(), name, std::vector<double>(columns, 1.0),
                        std::vector<double>(rows, 1.0), everyClass(), 1,
                        GridGaps(0, 0, true, true));
}

struct LayoutPage {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    LayoutLibraryController page{model};

    // Puts the grid first in the library and selects it.
    const Grid& add(Grid grid) {
        model.configuration.grids.insert(model.configuration.grids.begin(), std::move(grid));
        page.select(model.configuration.grids.front().id);
        return model.configuration.grids.front();
    }
    Grid selected() const { return *page.selectedGrid(); }
    LayoutEditorController& editor() { return page.editor(); }
    int writes() const { return fixture.fakes.configurationStore.localWrites; }
    std::string message() const { return *model.lastActionMessage; }
};

} // namespace marvolan::testing
