#pragma once

// The list of screen-ratio profiles as plain values: seeding, migration from
// display groups, repair against the grid library, completion for connected
// displays, sorting and the palette edits. AppModel publishes and saves what
// these functions give.

#include "core/AspectRatioProfile.h"
#include "core/Date.h"
#include "core/DisplayAspectRatio.h"
#include "core/DisplayDescriptor.h"
#include "core/DisplayGroup.h"
#include "core/Grid.h"
#include "core/Uuid.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace marvolan::aspect_profiles {

// Relative distance within which a pixel size counts as a common ratio, and
// within which a profile matches a display.
inline constexpr double kRatioTolerance = 0.04;

// Where new profiles get their id and date.
struct Stamp {
    UuidGenerator uuids;
    Date now;
};

// The ratio a display of that pixel size is given.
DisplayAspectRatio preferredAspectRatio(double width, double height);

// The first grid of the library with the id.
const Grid* findGrid(const std::vector<Grid>& library, const Uuid& id);

// A new profile from the recommendations; nothing for an empty library.
std::optional<AspectRatioProfile> makeProfile(const DisplayAspectRatio& ratio,
                                              const std::vector<Grid>& library, const Stamp& stamp);

// Seeds (migrating display groups into an empty list, then the common
// ratios), completes older profiles with the recommended grids, repairs and
// sorts.
std::vector<AspectRatioProfile> prepared(std::vector<AspectRatioProfile> profiles,
                                         const std::vector<DisplayGroup>& displayGroups,
                                         const std::vector<Grid>& library, const Stamp& stamp);
void applyRecommendedLayouts(std::vector<AspectRatioProfile>& profiles,
                             const std::vector<Grid>& library, Date now);
void sanitize(std::vector<AspectRatioProfile>& profiles, const std::vector<Grid>& library);
// Adds a profile for each native resolution that neither matches a profile
// nor has one of its preferred ratio, then sorts; true when it added any.
bool ensureConnected(std::vector<AspectRatioProfile>& profiles,
                     const std::vector<Size2D>& nativeResolutions, const std::vector<Grid>& library,
                     const Stamp& stamp);
// Common ratios first in their order, then the others narrowest first; stable.
void sort(std::vector<AspectRatioProfile>& profiles);

// The profile matching a display's own pixels.
std::optional<AspectRatioProfile> bestMatch(const Size2D& nativeResolution,
                                            const std::vector<AspectRatioProfile>& profiles);

// The palette after moving the grid by the offset within its section (grids
// of fewer than three cells, or the others); nothing when nothing moves.
std::optional<std::vector<Uuid>> movedPalette(const std::vector<Uuid>& palette, const Uuid& gridID,
                                              std::int64_t offset,
                                              const std::vector<Grid>& library);

} // namespace marvolan::aspect_profiles
