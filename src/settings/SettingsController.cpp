/*
 * Decides what the settings window shows from the profiles passed in and its own few fields,
 * without keeping a copy of the profiles. The selected tab and the selected ratio are separate: a
 * ratio stays remembered while another tab is open, and counts for the detail column only on the
 * displays tab.
 */
#include "settings/SettingsController.h"

#include "core/Text.h"
#include "settings/SettingsText.h"

#include <algorithm>

namespace marvolan {

// The source is called on the first request for a profile and its answer kept, even an empty one.
// The returned reference stays valid as more profiles are added, because a std::map does not move
// its elements.
const std::vector<ConnectedDisplayInfo>& DisplayUsage::displays(const Uuid& profileID) {
    auto found = known_.find(profileID);
    if (found == known_.end()) {
        found = known_.emplace(profileID, source_(profileID)).first;
    }
    return found->second;
}

std::vector<AspectRatioProfile>
SettingsController::filtered(const std::vector<AspectRatioProfile>& profiles,
                             DisplayUsage& usage) const {
    if (search.empty()) {
        return profiles;
    }
    std::vector<AspectRatioProfile> kept;
    for (const AspectRatioProfile& profile : profiles) {
        const auto matches = [&](const std::string& text) {
            return text::localizedCaseInsensitiveContains(text, search);
        };
        // The reference return type matters: begin and end below come from two calls and must
        // belong to the same vector, which copies would not.
        const auto& displays = [&]() -> const std::vector<ConnectedDisplayInfo>& {
            return usage.displays(profile.id);
        };
        if (matches(profile.aspectRatio.id()) ||
            std::any_of(
                displays().begin(), displays().end(),
                [&](const ConnectedDisplayInfo& display) { return matches(display.name); })) {
            kept.push_back(profile);
        }
    }
    return kept;
}

// Call it before reading the selection, since a profile may have gone since the last time.
void SettingsController::selectFirstAspectRatioIfNeeded(
    const std::vector<AspectRatioProfile>& profiles) {
    const auto holds = [&](const Uuid& id) {
        return std::any_of(profiles.begin(), profiles.end(),
                           [&](const AspectRatioProfile& profile) { return profile.id == id; });
    };
    if (selectedAspectRatioID && holds(*selectedAspectRatioID)) {
        return;
    }
    selectedAspectRatioID =
        profiles.empty() ? std::nullopt : std::optional<Uuid>(profiles.front().id);
}

std::optional<AspectRatioProfile>
SettingsController::selectedProfile(const std::vector<AspectRatioProfile>& profiles) const {
    if (selectedTab != SettingsTab::displays || !selectedAspectRatioID) {
        return std::nullopt;
    }
    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const auto& profile) {
        return profile.id == *selectedAspectRatioID;
    });
    return found == profiles.end() ? std::nullopt : std::optional(*found);
}

SettingsController::Detail
SettingsController::detail(const std::vector<AspectRatioProfile>& profiles) const {
    if (selectedTab != SettingsTab::displays) {
        return Detail::page;
    }
    // An id that is no longer in the list counts as no selection and gives the empty page.
    return selectedProfile(profiles) ? Detail::aspectRatio : Detail::emptyAspectRatios;
}

void SettingsController::openProfile(const Uuid& profileID) {
    selectedAspectRatioID = profileID;
    selectedTab = SettingsTab::displays;
    showingAddAspectRatio = false;
}

QString connectionText(std::size_t displayCount) {
    if (displayCount == 0) {
        return settingsText("Not connected");
    }
    return settingsText("%1 connected", static_cast<long long>(displayCount));
}

} // namespace marvolan
