/*
 * Builds the configuration document and converts it, its preferences and their shortcuts to and
 * from JSON. Reading collects the parts, with a default for each one left out, passes them to the
 * constructor and sets the version last. Grids differ from the other lists in that their default
 * is the preset library and not an empty list. Grids, layouts, rules and the other parts are
 * converted by their own toJson and fromJson overloads.
 */
#include "core/MarvolanConfiguration.h"

#include "core/GridPresetLibrary.h"

namespace marvolan {

// Takes its arguments by value and moves them into the members, so a caller that passes
// temporaries avoids copying the lists. The version is not a parameter and keeps its initial 1
// until someone assigns it.
MarvolanConfiguration::MarvolanConfiguration(std::vector<Grid> grids, std::vector<Layout> layouts,
                                             std::vector<AppRule> appRules,
                                             ActiveGridMemory activeGrids,
                                             std::vector<DisplayGroup> displayGroups,
                                             std::vector<AspectRatioProfile> aspectRatioProfiles,
                                             std::optional<SyncedPreferences> preferences,
                                             Date modifiedAt)
    : grids(std::move(grids))
    , layouts(std::move(layouts))
    , appRules(std::move(appRules))
    , activeGrids(std::move(activeGrids))
    , displayGroups(std::move(displayGroups))
    , aspectRatioProfiles(std::move(aspectRatioProfiles))
    , preferences(std::move(preferences))
    , modifiedAt(modifiedAt) {}

Json toJson(const SyncedShortcut& shortcut) {
    return Json{{"carbonKeyCode", shortcut.carbonKeyCode},
                {"carbonModifiers", shortcut.carbonModifiers}};
}

SyncedShortcut fromJson(const JsonValue& v, JsonTag<SyncedShortcut>) {
    return {v.get<std::int64_t>("carbonKeyCode"), v.get<std::int64_t>("carbonModifiers")};
}

Json toJson(const SyncedPreferences& preferences) {
    return Json{{"hoverDwell", preferences.hoverDwell},
                {"hoverPaletteScale", preferences.hoverPaletteScale},
                {"hoverTrigger", preferences.hoverTrigger},
                {"pbpCanvasEnabled", preferences.pbpCanvasEnabled},
                {"useSpaceBesideDock", preferences.useSpaceBesideDock},
                {"shortcuts", toJson(preferences.shortcuts)}};
}

SyncedPreferences fromJson(const JsonValue& v, JsonTag<SyncedPreferences>) {
    SyncedPreferences preferences;
    preferences.hoverDwell = v.get<double>("hoverDwell");
    preferences.hoverPaletteScale = v.get<double>("hoverPaletteScale");
    preferences.hoverTrigger = v.get<std::string>("hoverTrigger");
    // From here on the keys bring their own fallbacks, which repeat the initial values in
    // SyncedPreferences: false, true and an empty map. Change them in both places together.
    preferences.pbpCanvasEnabled = v.getOr("pbpCanvasEnabled", false);
    preferences.useSpaceBesideDock = v.getOr("useSpaceBesideDock", true);
    preferences.shortcuts = v.getOr("shortcuts", std::map<std::string, SyncedShortcut>{});
    return preferences;
}

Json toJson(const MarvolanConfiguration& configuration) {
    Json object = Json::object();
    object["version"] = configuration.version;
    object["grids"] = toJson(configuration.grids);
    object["layouts"] = toJson(configuration.layouts);
    object["appRules"] = toJson(configuration.appRules);
    object["activeGrids"] = toJson(configuration.activeGrids);
    object["displayGroups"] = toJson(configuration.displayGroups);
    object["aspectRatioProfiles"] = toJson(configuration.aspectRatioProfiles);
    setOptional(object, "preferences", configuration.preferences);
    object["modifiedAt"] = toJson(configuration.modifiedAt);
    return object;
}

MarvolanConfiguration fromJson(const JsonValue& v, JsonTag<MarvolanConfiguration>) {
    // Comes first because every key below has a default, so none of them insists on an object by
    // being required.
    v.requireObject();
    // Only a missing or null "grids" brings in the built-in library; an empty
    // list stays empty.
    std::vector<Grid> grids =
        v.has("grids") ? v.get<std::vector<Grid>>("grids") : GridPresetLibrary::all();
    // A document without "modifiedAt" gets the distant past, which makes neverChangedByUser true
    // for it. Any other default here would let such a document count as the user's own work.
    MarvolanConfiguration configuration(
        std::move(grids), v.getOr("layouts", std::vector<Layout>{}),
        v.getOr("appRules", std::vector<AppRule>{}), v.getOr("activeGrids", ActiveGridMemory{}),
        v.getOr("displayGroups", std::vector<DisplayGroup>{}),
        v.getOr("aspectRatioProfiles", std::vector<AspectRatioProfile>{}),
        v.getOptional<SyncedPreferences>("preferences"),
        v.getOr("modifiedAt", Date::distantPast()));
    // Keeps the number that was read: a document with version 2 has 2 here and is written back
    // with 2, though the constructor started it at 1.
    configuration.version = v.getOr<std::int64_t>("version", 1);
    return configuration;
}

} // namespace marvolan
