// Display tracking and grid selection: which screen the user works on, its
// class, profile, grids and active grid, and the choices that change it.

#include "core/ActiveGridMemory.h"
#include "core/DisplayFingerprint.h"
#include "core/MarvolanLog.h"
#include "model/AppModel.h"
#include "platform/PointerService.h"
#include "platform/ShortcutRegistry.h"

#include <algorithm>

namespace marvolan {

// Determines the screen in use from the connected screens and the pointer, and keeps the published
// display class, profile and grids in step with it. A refresh feeds one DisplayReading to
// planDisplayRefresh and writes the plan into the model. Choosing or cycling a grid sets
// activeGrid and then calls rememberActiveGrid, which stores the choice for that display and makes
// it the default of the matching profile. Screens and pointer travel together in a reading, so
// that both steps of a cycle judge the same screen.
std::vector<ScreenInfo> AppModel::screens() const {
    return services_.displays->screens();
}

std::optional<Point> AppModel::pointerLocation() const {
    // A command by its key acts where the pointer was at the press.
    if (commandByKey_) {
        if (const auto pressed = services_.shortcuts->pressLocation()) {
            return pressed;
        }
    }
    // Key commands also get here when no press location is known. Without a pointer state the
    // result is empty, and activeScreen passes that on as it is.
    const auto state = services_.pointer->state();
    if (!state) {
        return std::nullopt;
    }
    return state->location;
}

std::optional<std::size_t> AppModel::activeScreen(const std::vector<ScreenInfo>& screens) const {
    return screens::activeIndex(screens, pointerLocation());
}

aspect_profiles::Stamp AppModel::profileStamp() const {
    return {services_.uuids, now()};
}

void AppModel::refreshDisplayGeometry() {
    (void)refreshedScreens();
}

const AppModel::DisplayReading& AppModel::readingOfThisTurn() {
    return turnReading_.get([this] { return DisplayReading{screens(), pointerLocation()}; });
}

std::vector<ScreenInfo> AppModel::refreshedScreens() {
    // The grid commands later in the turn go on from this reading.
    turnReading_.forget();
    return refreshedScreens(DisplayReading{screens(), pointerLocation()});
}

std::vector<ScreenInfo> AppModel::refreshedScreens(DisplayReading reading) {
    DisplayRefreshInput input;
    input.screens = std::move(reading.screens);
    input.pointer = reading.pointer;
    input.pbpCanvasEnabled = *pbpCanvasEnabled;
    input.aspectProfilesNeedPersistence = aspectProfilesNeedPersistence;
    input.activeGrid = *activeGrid;
    std::optional<DisplayRefresh> refresh =
        planDisplayRefresh(input, configuration, profileStamp());
    // Without a plan no published value changes, yet the caller still gets the screens that were
    // read.
    if (!refresh) {
        return std::move(input.screens);
    }
    // The added profiles must be published before the save below, because saving copies the
    // published list back over the document's and would drop them.
    if (refresh->addedProfiles) {
        configuration.aspectRatioProfiles = std::move(*refresh->addedProfiles);
        aspectRatioProfiles = configuration.aspectRatioProfiles;
    }
    if (refresh->saveNeeded) {
        aspectProfilesNeedPersistence = false;
        // This saves through persistOwnChanges so that a document the user never changed keeps its
        // old stamp, and a copy from another computer can still replace it.
        persistOwnChanges();
    }
    matchedDisplayGroupAssignment.reset();
    activeDisplayGroupID = std::nullopt;
    pbpCanvasAvailable = refresh->pbpCanvasAvailable;
    displayClass = refresh->displayClass;
    activeAspectRatioProfileID = refresh->activeAspectRatioProfileID;
    availableGrids = std::move(refresh->availableGrids);
    // When the plan names no grid, the current active grid stays as it is.
    if (refresh->activeGrid) {
        activeGrid = *refresh->activeGrid;
        // The insertion has to follow the assignment of availableGrids above, which would
        // otherwise overwrite it.
        if (refresh->insertActiveGridFirst) {
            availableGrids.modify(
                [&](std::vector<Grid>& grids) { grids.insert(grids.begin(), **activeGrid); });
        }
        if (refresh->message) {
            lastActionMessage = *refresh->message;
            if (refresh->logMessage) {
                MarvolanLog::info(*refresh->message, MarvolanLogCategory::grid);
            }
        }
    }
    displayGroups = configuration.displayGroups;
    aspectRatioProfiles = configuration.aspectRatioProfiles;
    return std::move(input.screens);
}

void AppModel::rememberActiveGrid(const Grid& grid) {
    rememberActiveGrid(grid, DisplayReading{screens(), pointerLocation()});
}

void AppModel::rememberActiveGrid(const Grid& grid, const DisplayReading& reading) {
    const std::vector<ScreenInfo>& all = reading.screens;
    const auto active = screens::activeIndex(all, reading.pointer);
    if (!active) {
        return;
    }
    // Two descriptions of the same screen are used: this one takes the canvas setting into account
    // and keys the remembered grid, while the one below ignores that setting and selects the
    // profile by native resolution.
    const DisplayDescriptor effective =
        screens::effectiveDescriptor(*active, all, *pbpCanvasEnabled);
    configuration.activeGrids.remember(grid.id, DisplayFingerprint::fromDisplay(effective),
                                       std::string(kCurrentVisibleSpaceID));
    const DisplayDescriptor own = screens::descriptor(all[*active], all);
    if (const auto match =
            aspect_profiles::bestMatch(own.nativeResolution, configuration.aspectRatioProfiles)) {
        // The match is looked up again by ID to get a pointer through which the document's own
        // profile can be edited.
        if (AspectRatioProfile* profile = documentProfile(match->id)) {
            profile->defaultGridID = grid.id;
            auto& palette = profile->paletteGridIDs;
            if (std::find(palette.begin(), palette.end(), grid.id) == palette.end()) {
                palette.insert(palette.begin(), grid.id);
            }
            profile->modifiedAt = now();
            aspectRatioProfiles = configuration.aspectRatioProfiles;
        }
    }
    // The save happens even when no profile matched, since the remembered grid has changed by
    // then.
    persistConfiguration();
}

void AppModel::selectGrid(const Grid& grid) {
    activeGrid = grid;
    rememberActiveGrid(grid);
    lastActionMessage = "Grid: " + grid.name;
}

void AppModel::cycleGrid() {
    // Thousands of these in one turn (URLs handed over in one call) read the
    // displays once: a copy, as a refresh's subscribers may read them anew.
    const DisplayReading reading = readingOfThisTurn();
    (void)refreshedScreens(reading);
    const std::vector<Grid>& grids = *availableGrids;
    if (grids.empty()) {
        return;
    }
    // An active grid that is absent or no longer listed leaves the index at 0, so cycling starts
    // with the first grid.
    std::size_t index = 0;
    if (*activeGrid) {
        const auto listed = std::find_if(grids.begin(), grids.end(),
                                         [&](const Grid& g) { return g.id == (*activeGrid)->id; });
        if (listed != grids.end()) {
            index = static_cast<std::size_t>(listed - grids.begin()) + 1;
        }
    }
    // The remainder wraps past the end: with three grids and the last one active, the index is 3
    // and 3 % 3 gives 0, the first grid. The grid is copied so that it stays valid should
    // availableGrids be replaced while the choice is published.
    const Grid next = grids[index % grids.size()];
    activeGrid = next;
    rememberActiveGrid(next, reading);
    lastActionMessage = "Grid: " + next.name;
}

std::vector<ConnectedDisplayInfo> AppModel::connectedDisplays(const Uuid& profileID) const {
    const auto& profiles = configuration.aspectRatioProfiles;
    // An unknown profile is answered before the screens are read.
    if (std::none_of(profiles.begin(), profiles.end(),
                     [&](const AspectRatioProfile& p) { return p.id == profileID; })) {
        return {};
    }
    const auto all = screens();
    std::vector<ConnectedDisplayInfo> rows;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const DisplayDescriptor display = screens::descriptor(all[i], all);
        const auto match = aspect_profiles::bestMatch(display.nativeResolution, profiles);
        // A display counts only for its best match, so it is listed under one profile at most.
        // removeAspectRatioProfile relies on this list being empty before it deletes.
        if (match && match->id == profileID) {
            rows.push_back({connectedDisplayID(i, display), display.name, display.logicalSize,
                            display.nativeResolution, display.isBuiltIn});
        }
    }
    return rows;
}

} // namespace marvolan
