// Screen-ratio profiles: seeding, completion for connected displays, and the
// edits of the settings window's screen-ratio pages.

#include "model/AppModel.h"

#include <algorithm>

namespace marvolan {

// Edits the screen-ratio profiles inside the configuration document and copies them to the
// published list that the rest of the model reads. The order is edit, publishProfiles, then
// persistConfiguration: the last copies the published list back over the document, so an edit not
// yet published would be lost. Changes to a profile's grids also finish with
// refreshDisplayGeometry, which recomputes the available and active grids. Sorting, sanitizing and
// applying recommended layouts touch the document alone and leave publishing to their caller.
DisplayAspectRatio AppModel::preferredAspectRatio(double width, double height) {
    return aspect_profiles::preferredAspectRatio(width, height);
}

void AppModel::publishProfiles() {
    aspectRatioProfiles = configuration.aspectRatioProfiles;
}

// The pointer refers to an element of the document's vector, so it must not be kept across an
// insertion, removal, sort or save. It is null when no profile has the ID.
AspectRatioProfile* AppModel::documentProfile(const Uuid& id) {
    auto& profiles = configuration.aspectRatioProfiles;
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const AspectRatioProfile& p) { return p.id == id; });
    return found == profiles.end() ? nullptr : &*found;
}

std::optional<AspectRatioProfile>
AppModel::makeAspectRatioProfile(const DisplayAspectRatio& ratio) {
    return aspect_profiles::makeProfile(ratio, configuration.grids, profileStamp());
}

void AppModel::prepareAspectRatioProfiles() {
    // This copy allows the comparison below, which requests a save only if preparation changed
    // something.
    const std::vector<AspectRatioProfile> before = configuration.aspectRatioProfiles;
    configuration.aspectRatioProfiles =
        aspect_profiles::prepared(configuration.aspectRatioProfiles, configuration.displayGroups,
                                  configuration.grids, profileStamp());
    publishProfiles();
    if (configuration.aspectRatioProfiles != before) {
        // The flag is only raised here; the next display refresh receives it as input and clears
        // it when it saves.
        aspectProfilesNeedPersistence = true;
    }
}

void AppModel::applyRecommendedLayoutsIfNeeded() {
    aspect_profiles::applyRecommendedLayouts(configuration.aspectRatioProfiles, configuration.grids,
                                             now());
}

void AppModel::sanitizeAspectRatioProfiles() {
    aspect_profiles::sanitize(configuration.aspectRatioProfiles, configuration.grids);
}

// True means profiles were added and published but not saved; the save is left to the caller.
bool AppModel::ensureConnectedAspectRatioProfiles() {
    const auto all = screens();
    if (all.empty()) {
        return false;
    }
    if (!aspect_profiles::ensureConnected(configuration.aspectRatioProfiles,
                                          screens::nativeResolutions(all), configuration.grids,
                                          profileStamp())) {
        return false;
    }
    publishProfiles();
    return true;
}

void AppModel::sortAspectRatioProfiles() {
    aspect_profiles::sort(configuration.aspectRatioProfiles);
}

std::optional<Uuid> AppModel::addAspectRatio(std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1) {
        return std::nullopt;
    }
    const DisplayAspectRatio ratio(width, height);
    const auto& profiles = configuration.aspectRatioProfiles;
    const auto existing =
        std::find_if(profiles.begin(), profiles.end(),
                     [&](const AspectRatioProfile& p) { return p.aspectRatio == ratio; });
    if (existing != profiles.end()) {
        // A ratio that already has a profile yields that profile's ID, and nothing is stamped or
        // saved.
        return existing->id;
    }
    auto profile = makeAspectRatioProfile(ratio);
    if (!profile) {
        return std::nullopt;
    }
    // The ID is taken now because the move below empties the optional's profile and the sort may
    // then place it anywhere in the list.
    const Uuid id = profile->id;
    configuration.aspectRatioProfiles.push_back(std::move(*profile));
    sortAspectRatioProfiles();
    publishProfiles();
    persistConfiguration();
    return id;
}

void AppModel::removeAspectRatioProfile(const Uuid& id) {
    const AspectRatioProfile* profile = documentProfile(id);
    if (!profile) {
        return;
    }
    const auto& common = DisplayAspectRatio::common();
    // A profile stays if its ratio is one of the common ones or if a connected display currently
    // matches it best.
    if (std::find(common.begin(), common.end(), profile->aspectRatio) != common.end() ||
        !connectedDisplays(id).empty()) {
        return;
    }
    std::erase_if(configuration.aspectRatioProfiles,
                  [&](const AspectRatioProfile& p) { return p.id == id; });
    publishProfiles();
    persistConfiguration();
}

void AppModel::setDefaultGrid(const Uuid& gridID, const Uuid& profileID) {
    AspectRatioProfile* profile = documentProfile(profileID);
    if (!aspect_profiles::findGrid(configuration.grids, gridID) || !profile) {
        return;
    }
    profile->defaultGridID = gridID;
    auto& palette = profile->paletteGridIDs;
    // The default grid must also be in the palette. Making A the default turns the palette [B, C]
    // into [A, B, C], while [B, A] keeps its order.
    if (std::find(palette.begin(), palette.end(), gridID) == palette.end()) {
        palette.insert(palette.begin(), gridID);
    }
    profile->modifiedAt = now();
    publishProfiles();
    persistConfiguration();
    refreshDisplayGeometry();
}

// Showing a grid appends it to the end of the palette, whereas setDefaultGrid puts a missing one
// first. For hiding, take the palette [A, B] with A as default: B can go, A cannot, and once only
// A is left every request to hide is refused before the profile is stamped.
void AppModel::setPaletteGrid(const Uuid& gridID, bool visible, const Uuid& profileID) {
    AspectRatioProfile* profile = documentProfile(profileID);
    if (!aspect_profiles::findGrid(configuration.grids, gridID) || !profile) {
        return;
    }
    auto& palette = profile->paletteGridIDs;
    if (visible) {
        if (std::find(palette.begin(), palette.end(), gridID) == palette.end()) {
            palette.push_back(gridID);
        }
    } else {
        // The palette never empties, and always offers the default grid.
        if (palette.size() < 2 || profile->defaultGridID == gridID) {
            return;
        }
        std::erase(palette, gridID);
    }
    profile->modifiedAt = now();
    publishProfiles();
    persistConfiguration();
    refreshDisplayGeometry();
}

void AppModel::movePaletteGrid(const Uuid& gridID, std::int64_t offset, const Uuid& profileID) {
    AspectRatioProfile* profile = documentProfile(profileID);
    if (!profile) {
        return;
    }
    // The new order is computed as a separate list, so a refused move leaves the palette, its
    // stamp and the saved document untouched.
    auto moved =
        aspect_profiles::movedPalette(profile->paletteGridIDs, gridID, offset, configuration.grids);
    if (!moved) {
        return;
    }
    profile->paletteGridIDs = std::move(*moved);
    profile->modifiedAt = now();
    publishProfiles();
    persistConfiguration();
    refreshDisplayGeometry();
}

} // namespace marvolan
