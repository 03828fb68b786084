#pragma once

// The grids the system ships with. Their identifiers are derived from their
// names, so stored documents, active-grid memories and screen-ratio profiles
// find them again on every launch and machine.

#include "core/DisplayDescriptor.h"
#include "core/Grid.h"

#include <vector>

namespace marvolan {

struct GridPresetLibrary {
    GridPresetLibrary() = delete;

    // The twenty built-in grids in library order, built on first use and the
    // same list (region identifiers included) for the rest of the run.
    static const std::vector<Grid>& all();
    // The grids of `all` offered for a display class, in library order.
    static std::vector<Grid> presets(DisplayClass displayClass);
};

} // namespace marvolan
