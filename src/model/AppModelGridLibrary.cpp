// The grid library: the built-in grids kept up to date in a stored document,
// and the Layouts pane's operations on the user's own grids. Built-in grids
// are read-only.

#include "core/GeometryProfile.h"
#include "core/GridPresetLibrary.h"
#include "core/Text.h"
#include "model/AppModel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace marvolan {

namespace {

// Keeps the grids in configuration.grids and carries changes over to the copies held elsewhere in
// the model. The active grid and the offered grids are separate values, so renaming, deleting or
// editing a stored grid has to deal with those copies too. Edits and restores go through
// replaceGrid for this. Built-in ids are turned away before a rename, delete, edit or restore,
// while duplicateGrid accepts them because its copy gets a new id. Changes end with
// persistConfiguration, except for mergeBuiltInGridUpdates, which does not save by itself.
std::set<DisplayClass> everyDisplayClass() {
    return {kAllDisplayClasses.begin(), kAllDisplayClasses.end()};
}

// Only proportions matter here, so the values need not add up to a fixed total: {1, 2} passes. An
// empty list, one longer than the maximum, or one holding zero, a negative number, an infinity or
// NaN fails.
bool validRatios(const std::vector<double>& ratios, std::size_t maximum) {
    return !ratios.empty() && ratios.size() <= maximum &&
           std::all_of(ratios.begin(), ratios.end(),
                       [](double value) { return std::isfinite(value) && value > 0; });
}

} // namespace

// Hands out a copy, so the result stays usable after the stored list changes; editGrid relies on
// this to compare the old grid with the new one.
std::optional<Grid> AppModel::grid(const Uuid& id) const {
    const auto& grids = configuration.grids;
    const auto it =
        std::find_if(grids.begin(), grids.end(), [&](const Grid& grid) { return grid.id == id; });
    if (it == grids.end()) {
        return std::nullopt;
    }
    return *it;
}

// Asks the library and not the stored document, so the answer does not depend on whether the
// built-in grids have been merged yet.
bool AppModel::isBuiltInGrid(const Uuid& id) const {
    const auto& builtIn = GridPresetLibrary::all();
    return std::any_of(builtIn.begin(), builtIn.end(),
                       [&](const Grid& grid) { return grid.id == id; });
}

// Missing built-in grids go to the end of the list, and running it again changes nothing. A grid
// already stored keeps its name, cells and gaps.
void AppModel::mergeBuiltInGridUpdates() {
    auto& grids = configuration.grids;
    for (const Grid& builtIn : GridPresetLibrary::all()) {
        const auto stored = std::find_if(grids.begin(), grids.end(),
                                         [&](const Grid& grid) { return grid.id == builtIn.id; });
        if (stored == grids.end()) {
            grids.push_back(builtIn);
        } else {
            // The classes are joined, not replaced: a stored {A} and a built-in {A, B} give {A,
            // B}, and a class that the built-in grid no longer names stays.
            stored->suitableFor.insert(builtIn.suitableFor.begin(), builtIn.suitableFor.end());
        }
    }
}

void AppModel::renameGrid(const Uuid& id, const std::string& name) {
    const std::string trimmed = text::trimmedWhitespaceAndNewlines(name);
    // The trimmed name is tested, so a name of nothing but spaces leaves the old one in place.
    if (trimmed.empty() || isBuiltInGrid(id)) {
        return;
    }
    auto& grids = configuration.grids;
    const auto it =
        std::find_if(grids.begin(), grids.end(), [&](const Grid& grid) { return grid.id == id; });
    if (it == grids.end()) {
        return;
    }
    it->name = trimmed;
    // The active grid is its own copy and does not follow the stored one. It is copied, changed
    // and assigned whole, so the change goes through the published field.
    if (activeGrid->has_value() && (*activeGrid)->id == id) {
        Grid renamed = **activeGrid;
        renamed.name = trimmed;
        activeGrid = std::move(renamed);
    }
    refreshDisplayGeometry();
    persistConfiguration();
}

void AppModel::deleteGrid(const Uuid& id) {
    auto& grids = configuration.grids;
    // The last remaining grid cannot be deleted, which leaves at least one grid for the palettes
    // below to fall back on.
    if (isBuiltInGrid(id) || grids.size() < 2) {
        return;
    }
    std::erase_if(grids, [&](const Grid& grid) { return grid.id == id; });
    // Profiles refer to grids by id, so the deleted id has to leave them too. With palette {A, B}
    // and default A, deleting A gives palette {B} and default B.
    for (auto& profile : configuration.aspectRatioProfiles) {
        std::erase(profile.paletteGridIDs, id);
        // Refilled before the default is looked at, because the default is taken from the
        // palette's front. A palette of just the deleted grid becomes the first remaining grid.
        if (profile.paletteGridIDs.empty() && !grids.empty()) {
            profile.paletteGridIDs = {grids.front().id};
        }
        if (profile.defaultGridID == id && !profile.paletteGridIDs.empty()) {
            profile.defaultGridID = profile.paletteGridIDs.front();
        }
    }
    if (activeGrid->has_value() && (*activeGrid)->id == id) {
        activeGrid = std::nullopt;
    }
    // Copied after the loop, so that the model's own profiles carry the repaired palettes and
    // defaults.
    aspectRatioProfiles = configuration.aspectRatioProfiles;
    refreshDisplayGeometry();
    persistConfiguration();
}

std::optional<Uuid> AppModel::createCustomGrid(const std::string& name,
                                               const std::vector<double>& columnRatios,
                                               const std::vector<double>& rowRatios) {
    if (!validRatios(columnRatios, Grid::maximumColumns) ||
        !validRatios(rowRatios, Grid::maximumRows)) {
        lastActionMessage = "Use 1–12 positive column values and 1–8 positive row values";
        return std::nullopt;
    }
    std::string gridName = text::trimmedWhitespaceAndNewlines(name);
    if (gridName.empty()) {
        // Two columns and three rows without a name give "2×3".
        gridName = std::to_string(columnRatios.size()) + "×" + std::to_string(rowRatios.size());
    }
    const GeometryProfile profile = GeometryProfile::profile(*displayClass);
    // A negative gap counts as 0, and the second gap is half the first: an innerGap of 10 passes
    // 10 and 5.
    const double inner = std::max(0.0, profile.innerGap);
    std::optional<Grid> created;
    try {
        // Built before anything is stored, so an exception here leaves the configuration as it
        // was.
        created = Grid::matrix(services_.uuids(), gridName, columnRatios, rowRatios,
                               everyDisplayClass(), profile.fineSubdivision,
                               GridGaps(inner, std::max(0.0, inner / 2), true, true));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Read now, because the grid is moved into the list on the next line.
    const Uuid id = created->id;
    configuration.grids.insert(configuration.grids.begin(), std::move(*created));
    persistConfiguration();
    lastActionMessage = "Created grid " + gridName;
    return id;
}

std::optional<Uuid> AppModel::duplicateGrid(const Uuid& id) {
    const auto source = grid(id);
    if (!source) {
        return std::nullopt;
    }
    // The copy takes the source's cells, gaps and overlaps but is offered for every display class,
    // whatever the source was suited for. A subdivision below 1 is raised to 1.
    Grid copy(services_.uuids(), source->name + " copy", source->root,
              std::max<std::int64_t>(1, source->fineSubdivision), everyDisplayClass(), source->gaps,
              source->overlapOffset, source->overlappingCells);
    const Uuid copyID = copy.id;
    configuration.grids.insert(configuration.grids.begin(), std::move(copy));
    persistConfiguration();
    lastActionMessage = "Created editable copy of " + source->name;
    return copyID;
}

namespace {

// Stores the grid in place of the library's grid with its id and shows it
// wherever the model offers that grid.
void replaceGrid(std::vector<Grid>& library, Published<std::vector<Grid>>& available,
                 Published<std::optional<Grid>>& active, const Grid& grid) {
    for (auto& stored : library) {
        if (stored.id == grid.id) {
            stored = grid;
            break;
        }
    }
    const auto& offered = *available;
    const auto it = std::find_if(offered.begin(), offered.end(),
                                 [&](const Grid& candidate) { return candidate.id == grid.id; });
    if (it != offered.end()) {
        // The position is kept in place of the iterator, which gives read access only; modify
        // hands out the list that may be changed. A grid that is not on offer is not added.
        const auto index = static_cast<std::size_t>(it - offered.begin());
        available.modify([&](std::vector<Grid>& grids) { grids[index] = grid; });
    }
    if (active->has_value() && (*active)->id == grid.id) {
        active = grid;
    }
}

} // namespace

// A built-in grid, an unknown id and a transform that throws all end in the same message and an
// empty result, with nothing stored. The transform works on a copy and returns the new grid.
std::optional<Grid> AppModel::editGrid(const Uuid& id, const std::string& message,
                                       const std::function<Grid(const Grid&)>& transform) {
    const auto stored = isBuiltInGrid(id) ? std::nullopt : grid(id);
    std::optional<Grid> edited;
    if (stored) {
        try {
            edited = transform(*stored);
        } catch (const std::exception&) {
            edited.reset();
        }
    }
    if (!edited) {
        lastActionMessage = "That change is not possible in this layout";
        return std::nullopt;
    }
    // An edit that changes nothing still counts as success, but it is not saved and leaves the
    // last message standing.
    if (*edited == *stored) {
        return edited;
    }
    replaceGrid(configuration.grids, availableGrids, activeGrid, *edited);
    persistConfiguration();
    lastActionMessage = message;
    return edited;
}

void AppModel::restoreGrid(const Grid& saved) {
    // A grid deleted since it was saved is not brought back; restoring only replaces one that is
    // still stored.
    if (isBuiltInGrid(saved.id) || !grid(saved.id)) {
        return;
    }
    replaceGrid(configuration.grids, availableGrids, activeGrid, saved);
    persistConfiguration();
    lastActionMessage = "Undid layout change";
}

} // namespace marvolan
