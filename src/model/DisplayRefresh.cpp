/*
 * Turns one reading of the screens and the pointer into the values a refresh publishes.
 * planDisplayRefresh picks the active screen and completes the profiles, then hands both to
 * planGridSelection, which classifies the display and settles the offered grids and the active
 * one. Both steps lean on the functions in screens, where the front of the list stands for the
 * main screen. Indexes are positions in the list passed beside them and are not range-checked, so
 * the two must come from the same reading.
 */
#include "model/DisplayRefresh.h"

#include "core/ActiveGridMemory.h"
#include "core/DisplayFingerprint.h"
#include "core/PBPCanvasDetector.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace screens {

std::optional<std::size_t> activeIndex(const std::vector<ScreenInfo>& screens,
                                       std::optional<Point> pointer) {
    if (screens.empty()) {
        return std::nullopt;
    }
    if (pointer) {
        for (std::size_t i = 0; i < screens.size(); ++i) {
            if (screens[i].frame.contains(*pointer)) {
                return i;
            }
        }
    }
    // Reached without a pointer reading and also when the pointer lies in no frame, for example in
    // a gap between screens. Index 0 exists because the empty list has already returned.
    return 0;
}

DisplayArrangement arrangement(const ScreenInfo& screen, const std::vector<ScreenInfo>& screens) {
    if (screens.empty() || screen.identifier == screens.front().identifier) {
        return DisplayArrangement::main;
    }
    // Centres are compared, not edges. With a 1920x1080 main screen at the origin (centre 960,
    // 540) and a 1280x720 screen at (1920, 200) (centre 2560, 560), dx is 1600 and dy is 20, so
    // the screen counts as right.
    const Rect& main = screens.front().frame;
    const double dx = screen.frame.midX() - main.midX();
    const double dy = screen.frame.midY() - main.midY();
    if (std::abs(dx) >= std::abs(dy)) {
        return dx < 0 ? DisplayArrangement::left : DisplayArrangement::right;
    }
    // Screen frames have y growing upwards, so a smaller midY means lower down.
    return dy < 0 ? DisplayArrangement::below : DisplayArrangement::above;
}

DisplayDescriptor descriptor(const ScreenInfo& screen, const std::vector<ScreenInfo>& screens) {
    DisplayDescriptor d;
    const double scale = screen.backingScaleFactor;
    d.name = screen.localizedName;
    d.logicalSize = {screen.frame.width(), screen.frame.height()};
    // Frames are in points, and the scale turns them into pixels: 1512x982 at scale 2 gives
    // 3024x1964.
    d.nativeResolution = {screen.frame.width() * scale, screen.frame.height() * scale};
    d.backingScaleFactor = scale;
    // A monitor with an output is a display of its own; one set up without an
    // output is described from its frame alone.
    if (screen.outputID) {
        d.physicalSizeMM =
            Size2D{screen.physicalSizeMillimeters.width, screen.physicalSizeMillimeters.height};
        d.vendorID = screen.vendorID.value_or(0);
        d.productID = screen.productID.value_or(0);
        d.isBuiltIn = screen.isBuiltIn;
    }
    d.arrangement = arrangement(screen, screens);
    return d;
}

namespace {

// Pairs the descriptor with the visible frame, since the canvas detector needs both to judge two
// screens.
DisplaySurface surface(const ScreenInfo& screen, const std::vector<ScreenInfo>& screens) {
    return {descriptor(screen, screens), screen.visibleFrame};
}

} // namespace

std::optional<std::size_t> pbpPartner(std::size_t index, const std::vector<ScreenInfo>& screens) {
    const DisplaySurface self = surface(screens[index], screens);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // The screen itself is skipped so that it cannot be its own partner. The lowest matching
        // index wins, so partners need not be mutual: if screens 0, 1 and 2 all matched each
        // other, 0 would get 1, while 1 and 2 would both get 0.
        if (i != index &&
            PBPCanvasDetector::formsPair(self, surface(screens[i], screens), kPBPPairTolerance)) {
            return i;
        }
    }
    return std::nullopt;
}

DisplayDescriptor effectiveDescriptor(std::size_t index, const std::vector<ScreenInfo>& screens,
                                      bool pbpCanvasEnabled) {
    if (pbpCanvasEnabled) {
        if (const auto partner = pbpPartner(index, screens)) {
            return PBPCanvasDetector::combinedDescriptor(surface(screens[index], screens),
                                                         surface(screens[*partner], screens));
        }
    }
    return descriptor(screens[index], screens);
}

std::vector<Size2D> nativeResolutions(const std::vector<ScreenInfo>& screens) {
    std::vector<Size2D> result;
    for (const ScreenInfo& screen : screens) {
        result.push_back(descriptor(screen, screens).nativeResolution);
    }
    return result;
}

} // namespace screens

namespace {

// The result points into the given vector and holds only until that vector changes; null means no
// grid has the id.
const Grid* gridWithID(const std::vector<Grid>& grids, const Uuid& id) {
    const auto found =
        std::find_if(grids.begin(), grids.end(), [&](const Grid& g) { return g.id == id; });
    return found == grids.end() ? nullptr : &*found;
}

} // namespace

std::optional<DisplayRefresh> planDisplayRefresh(const DisplayRefreshInput& input,
                                                 const MarvolanConfiguration& document,
                                                 const aspect_profiles::Stamp& stamp) {
    const auto active = screens::activeIndex(input.screens, input.pointer);
    if (!active) {
        return std::nullopt;
    }
    // The document is read-only here, so new profiles go into a copy, which is published only if
    // something was added.
    std::vector<AspectRatioProfile> profiles = document.aspectRatioProfiles;
    const bool added = aspect_profiles::ensureConnected(
        profiles, screens::nativeResolutions(input.screens), document.grids, stamp);
    // The selection reads the completed profiles, so it has to run before they are moved into the
    // result below.
    DisplayRefresh refresh = planGridSelection(input, *active, profiles, document);
    if (added) {
        refresh.addedProfiles = std::move(profiles);
    }
    refresh.saveNeeded = added || input.aspectProfilesNeedPersistence;
    return refresh;
}

DisplayRefresh planGridSelection(const DisplayRefreshInput& input, std::size_t active,
                                 const std::vector<AspectRatioProfile>& profiles,
                                 const MarvolanConfiguration& document) {
    DisplayRefresh refresh;
    // Set even when the canvas option is off, so it tells whether joining is possible, not whether
    // it is in use.
    refresh.pbpCanvasAvailable = screens::pbpPartner(active, input.screens).has_value();

    const DisplayDescriptor effective =
        screens::effectiveDescriptor(active, input.screens, input.pbpCanvasEnabled);
    const DisplayDescriptor own = screens::descriptor(input.screens[active], input.screens);
    refresh.displayClass = DisplayClassifier::classify(effective);

    // The profile follows the screen's own pixels, never the joined canvas.
    const auto profile = aspect_profiles::bestMatch(own.nativeResolution, profiles);
    if (profile) {
        refresh.activeAspectRatioProfileID = profile->id;
        // Keeps the palette's order and skips ids without a grid in the document, so the list can
        // end up empty although a profile matched.
        for (const Uuid& id : profile->paletteGridIDs) {
            if (const Grid* grid = gridWithID(document.grids, id)) {
                refresh.availableGrids.push_back(*grid);
            }
        }
    } else {
        refresh.availableGrids = document.grids;
    }

    // The fingerprint is taken from the effective display, so a joined canvas is looked up as the
    // canvas and not as one of its halves.
    const auto remembered = document.activeGrids.gridID(DisplayFingerprint::fromDisplay(effective),
                                                        kCurrentVisibleSpaceID);
    // A matching profile's default outranks the grid remembered for the display.
    const std::optional<Uuid> candidate =
        profile ? std::optional(profile->defaultGridID) : remembered;
    // The adapted copy is not an entry of availableGrids, hence the flag that puts it in front.
    const auto adaptIn = [&](const Grid& grid, bool log) {
        GridAdaptation adaptation = grid.adapted(effective, kMinUsableColumnWidth);
        refresh.activeGrid = std::optional<Grid>(adaptation.grid);
        refresh.insertActiveGridFirst = true;
        refresh.message = adaptation.explanation;
        refresh.logMessage = log && adaptation.explanation.has_value();
    };
    if (candidate) {
        // A grid that is already offered is used as it stands, without adaptation or message.
        if (const Grid* listed = gridWithID(refresh.availableGrids, *candidate)) {
            refresh.activeGrid = std::optional<Grid>(*listed);
            return refresh;
        }
        // Reached with a hit only when a profile matched, because otherwise availableGrids already
        // holds the whole document. The grid exists but lies outside the palette.
        if (const Grid* stored = gridWithID(document.grids, *candidate)) {
            adaptIn(*stored, true);
            return refresh;
        }
    }
    // Leaving activeGrid unset keeps the current grid without publishing it again.
    if (input.activeGrid && input.activeGrid->suitableFor.contains(refresh.displayClass)) {
        return refresh;
    }
    const auto firstAvailable = [&]() -> std::optional<Grid> {
        if (refresh.availableGrids.empty()) {
            return std::nullopt;
        }
        return refresh.availableGrids.front();
    };
    if (!input.activeGrid) {
        // With no grid to offer this still sets the outer optional around an empty inner one,
        // which publishes "no active grid" instead of keeping the current one.
        refresh.activeGrid = firstAvailable();
        return refresh;
    }
    // The current grid does not suit the display class. Its adapted copy is taken only if it comes
    // with an explanation; otherwise the first offered grid replaces it.
    GridAdaptation adaptation = input.activeGrid->adapted(effective, kMinUsableColumnWidth);
    if (adaptation.explanation) {
        refresh.activeGrid = std::optional<Grid>(adaptation.grid);
        refresh.insertActiveGridFirst = true;
        refresh.message = adaptation.explanation;
    } else {
        refresh.activeGrid = firstAvailable();
    }
    return refresh;
}

// The position keeps two identical monitors apart. Position 1, name "Studio" and 2560x1440 pixels
// give "1-Studio-2560x1440".
std::string connectedDisplayID(std::size_t position, const DisplayDescriptor& display) {
    const auto whole = [](double value) {
        constexpr double kLimit = 1e15; // far beyond any screen
        // Converting NaN, infinity or a value too large for long long is undefined, so the range
        // is checked before the cast and such values become "0".
        return std::isfinite(value) && std::abs(value) < kLimit
                   ? std::to_string(static_cast<long long>(std::trunc(value)))
                   : std::string("0");
    };
    std::string id = std::to_string(position);
    id.append("-").append(display.name).append("-");
    id.append(whole(display.nativeResolution.width)).append("x");
    id.append(whole(display.nativeResolution.height));
    return id;
}

} // namespace marvolan
