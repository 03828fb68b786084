/*
 * Pins how a stored configuration is read and written: which sections may be absent or null, which
 * errors refuse the whole document, and what survives a rewrite. Decoding fills gaps with
 * defaults, taking the grids from GridPresetLibrary, while toJson with writeDocument produces the
 * stored form. The last test ties both directions together with a golden file that must come back
 * byte for byte.
 */
#include "core/GridPresetLibrary.h"
#include "core/MarvolanConfiguration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace marvolan {
namespace {

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// With a missing file the caller therefore goes on with empty text, after the file name has been
// reported.
std::string readTestData(const std::string& name) {
    std::ifstream file(std::string(MARVOLAN_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reduces grids to their identifiers in order, so comparing two results checks both membership and
// sequence.
std::vector<Uuid> gridIDs(const std::vector<Grid>& grids) {
    std::vector<Uuid> ids;
    for (const auto& grid : grids) {
        ids.push_back(grid.id);
    }
    return ids;
}

// No key is required at the top level. Missing grids are replaced by the whole preset library, the
// other lists start empty, and preferences stay absent instead of being filled with defaults.
TEST(MarvolanConfiguration, EmptyObjectGivesTheDefaults) {
    const auto configuration = decodeJson<MarvolanConfiguration>("{}");
    EXPECT_EQ(configuration.version, 1);
    EXPECT_EQ(configuration.grids.size(), 20u);
    EXPECT_EQ(gridIDs(configuration.grids), gridIDs(GridPresetLibrary::all()));
    EXPECT_TRUE(configuration.layouts.empty());
    EXPECT_TRUE(configuration.appRules.empty());
    EXPECT_TRUE(configuration.activeGrids.selections().empty());
    EXPECT_TRUE(configuration.displayGroups.empty());
    EXPECT_TRUE(configuration.aspectRatioProfiles.empty());
    EXPECT_FALSE(configuration.preferences.has_value());
    EXPECT_EQ(configuration.modifiedAt, Date::distantPast());
}

const char* const kPreferencesWithout =
    R"({"preferences":{"hoverDwell":0.2,"hoverPaletteScale":1,"hoverTrigger":"zoom"}})";

// The grids column is read only for rows that decode. An empty list is a stored choice and gives 0
// grids, whereas null counts as missing and gives the library's 20. In the malformed layout only
// the target is incomplete, as its cell has no gridID or path, yet the whole document is refused
// and not just that entry.
TEST(MarvolanConfiguration, DefaultsTable) {
    const struct {
        const char* name;
        const char* json;
        bool decodes;
        std::size_t grids;
    } cases[] = {
        {"empty grid list stays empty", R"({"grids":[]})", true, 0},
        {"null grids bring the library", R"({"grids":null})", true, 20},
        {"null lists read as empty",
         R"({"layouts":null,"appRules":null,"displayGroups":null,"aspectRatioProfiles":null,"activeGrids":null,"preferences":null,"modifiedAt":null,"version":null})",
         true, 20},
        {"unknown key is ignored", R"({"futureSection":{"a":[1,2,3]}})", true, 20},
        {"missing required preference fails the document",
         R"({"preferences":{"hoverDwell":0.2,"hoverPaletteScale":1}})", false, 0},
        {"wrongly typed list fails", R"({"layouts":{}})", false, 0},
        {"fractional version fails", R"({"version":1.5})", false, 0},
        {"one malformed layout fails the document",
         R"({"layouts":[{"id":"6E1B3C52-3F38-4C8E-9D8B-0C4A6F6A2B11","name":"x","sourceDisplayClass":"wide","entries":[{"appBundleID":"a","windowMatcher":{"any":{}},"target":{"cell":{}}}],"launchMissingApps":false,"ignoreMissingApps":false,"applyOnDisplayChange":false,"applyOnWake":false}]})",
         false, 0},
        {"not an object", "[]", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.decodes) {
            EXPECT_THROW(decodeJson<MarvolanConfiguration>(c.json), DecodingError);
            continue;
        }
        EXPECT_EQ(decodeJson<MarvolanConfiguration>(c.json).grids.size(), c.grids);
    }
}

// Optional preferences get defaults, and useSpaceBesideDock defaults to true. Stored values come
// back untouched: a dwell of 7, a scale of 0.1 and an unknown trigger all decode, so code that
// uses them cannot assume a range or a known name.
TEST(MarvolanConfiguration, PreferenceDefaultsAndValuesAsStored) {
    const auto preferences = decodeJson<MarvolanConfiguration>(kPreferencesWithout).preferences;
    ASSERT_TRUE(preferences.has_value());
    EXPECT_TRUE(preferences->useSpaceBesideDock);
    EXPECT_FALSE(preferences->pbpCanvasEnabled);
    EXPECT_TRUE(preferences->shortcuts.empty());
    EXPECT_EQ(preferences->hoverTrigger, "zoom");

    const auto unclamped = decodeJson<SyncedPreferences>(
        R"({"hoverDwell":7,"hoverPaletteScale":0.1,"hoverTrigger":"sideways"})");
    EXPECT_EQ(unclamped.hoverDwell, 7);
    EXPECT_EQ(unclamped.hoverPaletteScale, 0.1);
    EXPECT_EQ(unclamped.hoverTrigger, "sideways");
}

// Version 7 must survive the rewrite and not be reset to 1. The unknown key "surplus" is ignored
// on reading and so is lost on writing.
TEST(MarvolanConfiguration, WritingKeepsVersionAndOmitsOnlyAbsentPreferences) {
    const auto configuration = decodeJson<MarvolanConfiguration>(
        R"({"version":7,"grids":[],"surplus":true,"modifiedAt":788918400.25})");
    EXPECT_EQ(configuration.version, 7);
    const Json written = parseJson(writeDocument(toJson(configuration)));
    EXPECT_EQ(written["version"], 7);
    EXPECT_EQ(written["modifiedAt"], 788918400.25);
    EXPECT_FALSE(written.contains("preferences"));
    EXPECT_FALSE(written.contains("surplus"));
    for (const char* key :
         {"grids", "layouts", "appRules", "displayGroups", "aspectRatioProfiles"}) {
        // Empty lists are written out as []. That matters for grids, since a missing list would
        // bring the library back on the next read.
        EXPECT_EQ(written[key], Json::array()) << key;
    }
    EXPECT_TRUE(written.contains("activeGrids"));
    // Five lists plus version, modifiedAt and activeGrids make eight, so any extra key fails here.
    EXPECT_EQ(written.size(), 8u);
}

TEST(MarvolanConfiguration, NewDocumentsCarryVersionOne) {
    const MarvolanConfiguration configuration({}, {}, {}, {}, {}, {}, std::nullopt, Date{0});
    EXPECT_EQ(configuration.version, 1);
}

// Every section filled in; decoding and writing it again gives the same bytes.
TEST(MarvolanConfiguration, GoldenDocumentRoundTrip) {
    const std::string golden = readTestData("configuration-golden.json");
    const auto configuration = decodeJson<MarvolanConfiguration>(golden);
    // The writer adds no final newline but the golden file ends with one, hence the "\n". The file
    // must also keep the writer's own key order and spacing.
    EXPECT_EQ(writeDocument(toJson(configuration)) + "\n", golden);

    // Matching bytes do not show what was decoded, so the checks from here on look at the values
    // themselves.
    EXPECT_EQ(configuration.version, 1);
    EXPECT_EQ(configuration.grids.size(), 2u);
    // ASSERT stops the test before an index into an empty list.
    ASSERT_EQ(configuration.layouts.size(), 1u);
    EXPECT_EQ(configuration.layouts[0].entries.size(), 2u);
    ASSERT_EQ(configuration.appRules.size(), 2u);
    EXPECT_EQ(configuration.appRules[0].maxWidth, WindowLimit::points(1280));
    EXPECT_EQ(configuration.activeGrids.selections().size(), 1u);
    EXPECT_EQ(configuration.displayGroups.size(), 1u);
    EXPECT_EQ(configuration.aspectRatioProfiles.size(), 1u);
    ASSERT_TRUE(configuration.preferences.has_value());
    EXPECT_EQ(configuration.preferences->shortcuts.at("deal"), (SyncedShortcut{2, 6144}));
    EXPECT_EQ(configuration.modifiedAt, Date{788918400.5});
}

} // namespace
} // namespace marvolan
