#pragma once

// The display state as a pure function of one reading of the screens and the
// pointer: the active screen, descriptors, picture-by-picture pairs, and what
// a refresh publishes. Screens are values taken anew for each call; nothing
// here keeps one, an index or a list.

#include "core/AspectRatioProfile.h"
#include "core/DisplayDescriptor.h"
#include "core/Grid.h"
#include "core/MarvolanConfiguration.h"
#include "model/AspectRatioProfileList.h"
#include "platform/DisplayService.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// Minimum usable width a grid column keeps when a grid is adapted to a display.
inline constexpr double kMinUsableColumnWidth = 420;

namespace screens {

// The first screen whose frame holds the pointer (screen space, maximum edges
// outside), else the main screen (the primary, listed first); nothing without
// screens.
std::optional<std::size_t> activeIndex(const std::vector<ScreenInfo>& screens,
                                       std::optional<Point> pointer);
// Where the screen stands relative to the main screen; a tie counts as
// horizontal.
DisplayArrangement arrangement(const ScreenInfo& screen, const std::vector<ScreenInfo>& screens);
// The core model's view of one screen (never a joined canvas).
DisplayDescriptor descriptor(const ScreenInfo& screen, const std::vector<ScreenInfo>& screens);
// The first other screen forming a picture-by-picture pair with this one.
std::optional<std::size_t> pbpPartner(std::size_t index, const std::vector<ScreenInfo>& screens);
// The joined canvas when the option is on and the screen has a partner, else
// the screen's own descriptor.
DisplayDescriptor effectiveDescriptor(std::size_t index, const std::vector<ScreenInfo>& screens,
                                      bool pbpCanvasEnabled);
std::vector<Size2D> nativeResolutions(const std::vector<ScreenInfo>& screens);

} // namespace screens

struct DisplayRefreshInput {
    std::vector<ScreenInfo> screens;
    std::optional<Point> pointer;
    bool pbpCanvasEnabled = false;
    bool aspectProfilesNeedPersistence = false;
    std::optional<Grid> activeGrid;
};

// What one refresh publishes, in the order it is published. Nothing at all
// when no screen is known.
struct DisplayRefresh {
    // Set when connected displays got new profiles (sorted).
    std::optional<std::vector<AspectRatioProfile>> addedProfiles;
    bool saveNeeded = false;
    bool pbpCanvasAvailable = false;
    DisplayClass displayClass = DisplayClass::standard;
    std::optional<Uuid> activeAspectRatioProfileID;
    std::vector<Grid> availableGrids;
    // The active grid to publish; absent: the current one stays, unpublished.
    std::optional<std::optional<Grid>> activeGrid;
    // The active grid is an adapted copy that goes in front of availableGrids.
    bool insertActiveGridFirst = false;
    std::optional<std::string> message;
    bool logMessage = false;
};

std::optional<DisplayRefresh> planDisplayRefresh(const DisplayRefreshInput& input,
                                                 const MarvolanConfiguration& document,
                                                 const aspect_profiles::Stamp& stamp);
// The part of the refresh after the profiles are complete: the canvas, the
// class, the profile, the grids and the active grid of the active screen.
DisplayRefresh planGridSelection(const DisplayRefreshInput& input, std::size_t active,
                                 const std::vector<AspectRatioProfile>& profiles,
                                 const MarvolanConfiguration& document);

// Id of one row of the screen-ratio page: position, name and pixel size.
std::string connectedDisplayID(std::size_t position, const DisplayDescriptor& display);

// One connected display as the screen-ratio page lists it.
struct ConnectedDisplayInfo {
    std::string id;
    std::string name;
    Size2D logicalSize;
    Size2D nativeResolution;
    bool isBuiltIn = false;
    friend bool operator==(const ConnectedDisplayInfo&, const ConnectedDisplayInfo&) = default;
};

} // namespace marvolan
