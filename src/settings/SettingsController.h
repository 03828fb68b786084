#pragma once

// The settings window's own state and the choices it makes from the model's
// profiles: which ratio rows the search keeps, which profile is selected,
// which page the detail column shows and which rows are highlighted. No
// widgets, so every rule is tested without drawing.

#include "core/AspectRatioProfile.h"
#include "core/Uuid.h"
#include "model/DisplayRefresh.h"
#include "settings/SettingsTab.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// The connected displays of each profile, asked of the model at most once
// per profile for one refresh and shared by the search, the rows and the page.
class DisplayUsage {
public:
    using Source = std::function<std::vector<ConnectedDisplayInfo>(const Uuid&)>;

    explicit DisplayUsage(Source source)
        : source_(std::move(source)) {}

    const std::vector<ConnectedDisplayInfo>& displays(const Uuid& profileID);

private:
    Source source_;
    std::map<Uuid, std::vector<ConnectedDisplayInfo>> known_;
};

class SettingsController {
public:
    // What the detail column shows.
    enum class Detail { page, aspectRatio, emptyAspectRatios };

    explicit SettingsController(SettingsTab initialTab)
        : selectedTab(initialTab) {}

    SettingsTab selectedTab;
    std::optional<Uuid> selectedAspectRatioID;
    std::string search;
    bool showingAddAspectRatio = false;

    // The profiles the sidebar lists: all while the search is empty (blanks
    // are a search), else those whose ratio text or one of whose connected
    // displays' names contains it, ignoring case. The displays are asked for
    // only when the ratio text does not match.
    std::vector<AspectRatioProfile> filtered(const std::vector<AspectRatioProfile>& profiles,
                                             DisplayUsage& usage) const;

    // Keeps a selection whose profile still exists; else selects the first
    // profile, or none. The tab stays.
    void selectFirstAspectRatioIfNeeded(const std::vector<AspectRatioProfile>& profiles);

    Detail detail(const std::vector<AspectRatioProfile>& profiles) const;
    // The selected profile when the detail column shows its page.
    std::optional<AspectRatioProfile>
    selectedProfile(const std::vector<AspectRatioProfile>& profiles) const;

    bool isHighlighted(SettingsTab tab) const { return selectedTab == tab; }
    bool isHighlighted(const Uuid& profileID) const {
        return selectedTab == SettingsTab::displays && selectedAspectRatioID == profileID;
    }

    // A ratio row, or the add-ratio sheet's result, was chosen.
    void openProfile(const Uuid& profileID);
};

// "2 connected" or "Not connected".
QString connectionText(std::size_t displayCount);

} // namespace marvolan
