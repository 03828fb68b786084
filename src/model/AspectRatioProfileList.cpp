/*
 * Keeps a list of screen-ratio profiles usable against the grid library, one profile per display
 * shape. Control runs mainly through prepared, which seeds the list, adds recommended grids,
 * repairs ids and sorts; ensureConnected later adds profiles for displays that nothing matches.
 * Both get a display's ratio from preferredAspectRatio and new entries from makeProfile. Nothing
 * is stored here: the callers own the list, the library and the stamp. Grids are referred to by
 * id, so a palette id means something only while findGrid finds it in the library.
 */
#include "model/AspectRatioProfileList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marvolan::aspect_profiles {

namespace {

// The position in the common list serves as the rank in sort; an empty result marks a ratio that
// sorts after the common ones.
std::optional<std::size_t> commonIndex(const DisplayAspectRatio& ratio) {
    const auto& common = DisplayAspectRatio::common();
    const auto found = std::find(common.begin(), common.end(), ratio);
    if (found == common.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - common.begin());
}

bool hasRatio(const std::vector<AspectRatioProfile>& profiles, const DisplayAspectRatio& ratio) {
    return std::any_of(profiles.begin(), profiles.end(),
                       [&](const AspectRatioProfile& p) { return p.aspectRatio == ratio; });
}

// The ids of the library grids named, in name order; missing names skipped.
std::vector<Uuid> recommendedIDs(const DisplayAspectRatio& ratio,
                                 const std::vector<Grid>& library) {
    std::vector<Uuid> ids;
    for (const std::string& name : AspectRatioRecommendations::layoutNames(ratio)) {
        // When two library grids share a name, the first in library order is taken.
        const auto grid = std::find_if(library.begin(), library.end(),
                                       [&](const Grid& g) { return g.name == name; });
        if (grid != library.end()) {
            ids.push_back(grid->id);
        }
    }
    return ids;
}

bool contains(const std::vector<Uuid>& ids, const Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Cells of a grid in the palette's preview rectangle.
std::size_t previewCellCount(const Grid& grid) {
    return grid.cells(Rect(0, 0, 100, 64)).size();
}

} // namespace

DisplayAspectRatio preferredAspectRatio(double width, double height) {
    // Written as a negation so that a NaN height is caught along with zero and negative ones
    // before the division.
    if (!(height > 0)) {
        return DisplayAspectRatio(16, 9);
    }
    const double value = width / height;
    // A zero, negative, infinite or NaN width over a valid height ends here, since the relative
    // distances below need a positive finite value.
    if (!std::isfinite(value) || !(value > 0)) {
        return DisplayAspectRatio::approximating(width, height, 32);
    }
    const DisplayAspectRatio* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const DisplayAspectRatio& ratio : DisplayAspectRatio::common()) {
        // The distance is relative to the common ratio. For 3440x1440 the value is 2.389; against
        // 21:9 (2.333) that is about 0.024, within the 0.04 of kRatioTolerance. The strict
        // comparison below keeps the earlier ratio on a tie.
        const double distance = std::abs(ratio.value() - value) / ratio.value();
        if (distance < nearestDistance) {
            nearest = &ratio;
            nearestDistance = distance;
        }
    }
    if (nearest && nearestDistance <= kRatioTolerance) {
        return *nearest;
    }
    return DisplayAspectRatio::approximating(width, height, 32);
}

// The pointer refers into the caller's vector and holds only until that vector is changed or
// destroyed. Null means the id is unknown, which the callers use as their test for stale ids.
const Grid* findGrid(const std::vector<Grid>& library, const Uuid& id) {
    const auto found =
        std::find_if(library.begin(), library.end(), [&](const Grid& g) { return g.id == id; });
    return found == library.end() ? nullptr : &*found;
}

std::optional<AspectRatioProfile>
makeProfile(const DisplayAspectRatio& ratio, const std::vector<Grid>& library, const Stamp& stamp) {
    if (library.empty()) {
        return std::nullopt;
    }
    std::vector<Uuid> palette = recommendedIDs(ratio, library);
    // With none of the recommended names in the library, its first grid stands in, so the palette
    // is never empty and front() below is valid.
    if (palette.empty()) {
        palette.push_back(library.front().id);
    }
    const std::string defaultName = AspectRatioRecommendations::defaultLayoutName(ratio);
    Uuid defaultID = palette.front();
    for (const Uuid& id : palette) {
        // The result needs no null check because each id in this palette was just taken from the
        // same library.
        if (findGrid(library, id)->name == defaultName) {
            defaultID = id;
            break;
        }
    }
    // Recording the current version makes applyRecommendedLayouts skip this profile, which already
    // holds the recommended grids.
    return AspectRatioProfile(stamp.uuids(), ratio, defaultID, std::move(palette), stamp.now,
                              AspectRatioRecommendations::currentVersion);
}

std::vector<AspectRatioProfile> prepared(std::vector<AspectRatioProfile> profiles,
                                         const std::vector<DisplayGroup>& displayGroups,
                                         const std::vector<Grid>& library, const Stamp& stamp) {
    // Display groups are read only into an empty list; a list with even one profile ignores them.
    if (profiles.empty()) {
        for (const DisplayGroup& group : displayGroups) {
            for (const DisplayGroupMember& member : group.members) {
                const Size2D& pixels = member.matcher.nativeResolution;
                const DisplayAspectRatio ratio = preferredAspectRatio(pixels.width, pixels.height);
                // The first member seen for a ratio decides its profile; later members of the same
                // ratio are passed over.
                if (hasRatio(profiles, ratio)) {
                    continue;
                }
                // Supplies the fallback palette and default grid for this ratio. It is empty only
                // when the library is.
                const auto built = makeProfile(ratio, library, stamp);
                if (!built) {
                    continue;
                }
                std::vector<Uuid> palette;
                // A member without a palette of its own counts as having an empty one, and ids the
                // library lacks are dropped.
                for (const Uuid& id : member.paletteGridIDs.value_or(std::vector<Uuid>{})) {
                    if (findGrid(library, id)) {
                        palette.push_back(id);
                    }
                }
                const Uuid defaultID =
                    findGrid(library, member.gridID) ? member.gridID : built->defaultGridID;
                if (palette.empty()) {
                    palette = built->paletteGridIDs;
                }
                // The group's date is carried over and, unlike in makeProfile, no recommendation
                // version is passed.
                profiles.emplace_back(stamp.uuids(), ratio, defaultID, std::move(palette),
                                      group.modifiedAt);
            }
        }
    }
    // Runs for existing lists too, so a common ratio missing from a saved list is added again.
    for (const DisplayAspectRatio& ratio : DisplayAspectRatio::common()) {
        if (!hasRatio(profiles, ratio)) {
            if (auto built = makeProfile(ratio, library, stamp)) {
                profiles.push_back(std::move(*built));
            }
        }
    }
    // Completion comes before repair: sanitize fills an empty palette with the library's first
    // grid, which would otherwise stay in front of the recommended ones.
    applyRecommendedLayouts(profiles, library, stamp.now);
    sanitize(profiles, library);
    sort(profiles);
    return profiles;
}

void applyRecommendedLayouts(std::vector<AspectRatioProfile>& profiles,
                             const std::vector<Grid>& library, Date now) {
    for (AspectRatioProfile& profile : profiles) {
        // A profile is completed once per version, so a recommended grid the user has since taken
        // out of the palette stays out until currentVersion rises.
        if (profile.recommendationVersion &&
            *profile.recommendationVersion >= AspectRatioRecommendations::currentVersion) {
            continue;
        }
        for (const Uuid& id : recommendedIDs(profile.aspectRatio, library)) {
            if (!contains(profile.paletteGridIDs, id)) {
                profile.paletteGridIDs.push_back(id);
            }
        }
        // The version and date are set even when no grid had to be added.
        profile.recommendationVersion = AspectRatioRecommendations::currentVersion;
        profile.modifiedAt = now;
    }
}

void sanitize(std::vector<AspectRatioProfile>& profiles, const std::vector<Grid>& library) {
    // Without grids each id would look stale and front() below would have nothing to return, so
    // the profiles stay as they are.
    if (library.empty()) {
        return;
    }
    for (AspectRatioProfile& profile : profiles) {
        std::vector<Uuid> palette;
        for (const Uuid& id : profile.paletteGridIDs) {
            // Keeps the first occurrence of each known id, in order: A, X, B, A with X missing
            // from the library becomes A, B.
            if (findGrid(library, id) && !contains(palette, id)) {
                palette.push_back(id);
            }
        }
        if (palette.empty()) {
            palette.push_back(library.front().id);
        }
        profile.paletteGridIDs = std::move(palette);
        // The default must be one of the palette's grids; otherwise the first palette entry takes
        // over.
        if (!contains(profile.paletteGridIDs, profile.defaultGridID)) {
            profile.defaultGridID = profile.paletteGridIDs.front();
        }
    }
}

bool ensureConnected(std::vector<AspectRatioProfile>& profiles,
                     const std::vector<Size2D>& nativeResolutions, const std::vector<Grid>& library,
                     const Stamp& stamp) {
    bool added = false;
    for (const Size2D& pixels : nativeResolutions) {
        // A profile within the tolerance is enough, even if its ratio is not exactly the
        // display's. Profiles added in earlier rounds count as well, so two equal displays add one
        // profile.
        if (bestMatch(pixels, profiles)) {
            continue;
        }
        const DisplayAspectRatio ratio = preferredAspectRatio(pixels.width, pixels.height);
        if (hasRatio(profiles, ratio)) {
            continue;
        }
        if (auto built = makeProfile(ratio, library, stamp)) {
            profiles.push_back(std::move(*built));
            added = true;
        }
    }
    if (added) {
        sort(profiles);
    }
    return added;
}

void sort(std::vector<AspectRatioProfile>& profiles) {
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const AspectRatioProfile& a, const AspectRatioProfile& b) {
                         const auto ca = commonIndex(a.aspectRatio);
                         const auto cb = commonIndex(b.aspectRatio);
                         // The order is decided by rank if both ratios are common, by being common
                         // if just one is, and by width over height otherwise. Equal shapes
                         // compare as not less, which leaves them in their former order.
                         if (ca && cb) {
                             return *ca < *cb;
                         }
                         if (ca || cb) {
                             return ca.has_value();
                         }
                         const auto shape = [](const DisplayAspectRatio& r) {
                             return static_cast<double>(r.widthUnits()) /
                                    static_cast<double>(r.heightUnits());
                         };
                         return shape(a.aspectRatio) < shape(b.aspectRatio);
                     });
}

std::optional<AspectRatioProfile> bestMatch(const Size2D& nativeResolution,
                                            const std::vector<AspectRatioProfile>& profiles) {
    // Uses the same tolerance as preferredAspectRatio.
    return AspectRatioProfileResolver::bestMatch(nativeResolution.width, nativeResolution.height,
                                                 profiles, kRatioTolerance);
}

std::optional<std::vector<Uuid>> movedPalette(const std::vector<Uuid>& palette, const Uuid& gridID,
                                              std::int64_t offset,
                                              const std::vector<Grid>& library) {
    const Grid* moved = findGrid(library, gridID);
    if (!moved || offset == 0) {
        return std::nullopt;
    }
    const bool small = previewCellCount(*moved) < 3;
    // Positions in the full palette of the ids of the moved grid's section.
    std::vector<std::size_t> section;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Grid* grid = findGrid(library, palette[i]);
        // Ids missing from the library belong to neither section and keep their positions.
        if (grid && (previewCellCount(*grid) < 3) == small) {
            section.push_back(i);
        }
    }
    const auto at = std::find_if(section.begin(), section.end(),
                                 [&](std::size_t i) { return palette[i] == gridID; });
    if (at == section.end()) {
        return std::nullopt;
    }
    // Any offset the caller passes, however large, without overflow.
    const auto index = static_cast<std::int64_t>(at - section.begin());
    const auto last = static_cast<std::int64_t>(section.size()) - 1;
    std::int64_t target;
    if (offset > 0) {
        // The offset is compared with the room left instead of being added first. At index 1 of a
        // section ending at 3, an offset of 10 exceeds 2 and gives 3, while -5 is below -1 and
        // gives 0.
        target = offset > last - index ? last : index + offset;
    } else {
        target = offset < -index ? 0 : index + offset;
    }
    if (target == index) {
        return std::nullopt;
    }
    std::vector<Uuid> result = palette;
    // The two ids trade places in the full palette. With section positions 0, 2 and 3, moving the
    // first by 1 swaps positions 0 and 2 and leaves position 1 of the other section alone.
    std::swap(result[*at], result[section[static_cast<std::size_t>(target)]]);
    return result;
}

} // namespace marvolan::aspect_profiles
