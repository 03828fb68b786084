#pragma once

// The configuration document: everything the user configures that follows
// them between machines, as one JSON document. Every key is optional on read,
// with a default; a key that is present must hold a valid value, or the whole
// document fails to decode.

#include "core/ActiveGridMemory.h"
#include "core/AppRule.h"
#include "core/AspectRatioProfile.h"
#include "core/Date.h"
#include "core/DisplayGroup.h"
#include "core/Grid.h"
#include "core/Json.h"
#include "core/Layout.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// One global shortcut as the shortcut registry keeps it.
struct SyncedShortcut {
    std::int64_t carbonKeyCode = 0;
    std::int64_t carbonModifiers = 0;

    friend bool operator==(const SyncedShortcut&, const SyncedShortcut&) = default;
};

// The preferences that travel with the document. Values are stored as given;
// the application clamps them when it applies them.
struct SyncedPreferences {
    double hoverDwell = 0.15;
    double hoverPaletteScale = 1.0;
    std::string hoverTrigger = "minimize";
    bool pbpCanvasEnabled = false;
    bool useSpaceBesideDock = true;
    std::map<std::string, SyncedShortcut> shortcuts;

    friend bool operator==(const SyncedPreferences&, const SyncedPreferences&) = default;
};

struct MarvolanConfiguration {
    std::int64_t version = 1;
    std::vector<Grid> grids;
    std::vector<Layout> layouts;
    std::vector<AppRule> appRules;
    ActiveGridMemory activeGrids;
    std::vector<DisplayGroup> displayGroups;
    std::vector<AspectRatioProfile> aspectRatioProfiles;
    std::optional<SyncedPreferences> preferences;
    Date modifiedAt = Date::distantPast();

    // Every document the system builds carries version 1.
    MarvolanConfiguration(std::vector<Grid> grids, std::vector<Layout> layouts,
                          std::vector<AppRule> appRules, ActiveGridMemory activeGrids,
                          std::vector<DisplayGroup> displayGroups,
                          std::vector<AspectRatioProfile> aspectRatioProfiles,
                          std::optional<SyncedPreferences> preferences, Date modifiedAt);

    // No change of the user's has been saved into it: the stamp is still the
    // distant past of the default document. The application saves such a
    // document locally only, and lets any copy from another computer replace
    // it, so that a first start never passes its defaults off as the user's.
    bool neverChangedByUser() const { return modifiedAt <= Date::distantPast(); }
};

Json toJson(const SyncedShortcut& shortcut);
SyncedShortcut fromJson(const JsonValue& v, JsonTag<SyncedShortcut>);
Json toJson(const SyncedPreferences& preferences);
SyncedPreferences fromJson(const JsonValue& v, JsonTag<SyncedPreferences>);
Json toJson(const MarvolanConfiguration& configuration);
MarvolanConfiguration fromJson(const JsonValue& v, JsonTag<MarvolanConfiguration>);

} // namespace marvolan
