// Grid library and app rules over fake services.

#include "ModelTestSupport.h"

#include "core/GridPresetLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace marvolan {
namespace {

using testing::ModelFixture;

// The name must be one the library has, since a search that finds nothing would dereference end().
const Grid& builtIn(const std::string& name) {
    const auto& all = GridPresetLibrary::all();
    return *std::find_if(all.begin(), all.end(), [&](const Grid& g) { return g.name == name; });
}

// Keeps the model's order, so comparing the result checks the sorting as well as the content.
std::vector<std::string> ruleIDs(const AppModel& model) {
    std::vector<std::string> ids;
    for (const auto& rule : *model.appRules) {
        ids.push_back(rule.bundleID);
    }
    return ids;
}

// The refusals come first, so the write count can show that none of them saved anything before the
// one valid grid is made.
TEST(AppModelGridLibraryTest, CreatingValidatesNamesAndPutsTheGridFirst) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    // Thirteen columns is one over the limit of twelve; then no column, a zero, a negative, an
    // infinite value and NaN. NaN needs its own case because every ordered comparison with it is
    // false, so a test for "zero or less" would let it pass.
    const std::vector<std::vector<double>> refusedColumns{
        std::vector<double>(13, 1.0),
        {},
        {1, 0},
        {1, -2},
        {1, std::numeric_limits<double>::infinity()},
        {std::numeric_limits<double>::quiet_NaN()}};
    for (const auto& columns : refusedColumns) {
        // The single row is valid, so the refusal can come only from the columns.
        EXPECT_FALSE(model.createCustomGrid("x", columns, {1}).has_value());
        EXPECT_EQ(*model.lastActionMessage,
                  "Use 1–12 positive column values and 1–8 positive row values");
    }
    // The same check on the other axis: nine rows, one over the limit of eight.
    EXPECT_FALSE(model.createCustomGrid("x", {1}, std::vector<double>(9, 1.0)).has_value());
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    // Pending work has been run, so zero means that no save was even queued by a refused call.
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, 0);

    // A name of nothing but spaces counts as none, and the grid is named after its columns and
    // rows: two and one give "2×1".
    const auto id = model.createCustomGrid("  ", {1, 2}, {1});
    ASSERT_TRUE(id.has_value());
    const Grid& created = model.configuration.grids.front();
    EXPECT_EQ(created.id, *id);
    EXPECT_EQ(created.name, "2×1");
    // A new grid is offered on every class of display; the equal count stands for the full set.
    EXPECT_EQ(created.suitableFor.size(), kAllDisplayClasses.size());
    EXPECT_EQ(*model.lastActionMessage, "Created grid 2×1");
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    // One creation makes one write, though it changes the list and the message.
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, 1);
}

// Rename, delete and edit are tried in turn on one built-in grid, and the list is compared once at
// the end.
TEST(AppModelGridLibraryTest, BuiltInGridsAreReadOnlyButMayBeDuplicated) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    const Grid& thirds = builtIn("Thirds");
    // A copy of the list, not a reference, or the comparison below would set the list against
    // itself.
    const auto before = model.configuration.grids;
    model.renameGrid(thirds.id, "Mine");
    model.deleteGrid(thirds.id);
    // The edit returns the grid as it was, so the refusal is due to the grid being built in and
    // not to a bad result.
    EXPECT_FALSE(model.editGrid(thirds.id, "Edited", [](const Grid& g) { return g; }));
    EXPECT_EQ(*model.lastActionMessage, "That change is not possible in this layout");
    EXPECT_EQ(model.configuration.grids, before);

    const auto copy = model.duplicateGrid(thirds.id);
    ASSERT_TRUE(copy.has_value());
    // The copy has an identifier of its own, which is what makes it editable.
    EXPECT_FALSE(model.isBuiltInGrid(*copy));
    EXPECT_EQ(model.configuration.grids.front().name, "Thirds copy");
    // The layout is taken over as it is, while the display classes are widened to the full set,
    // whatever the source had.
    EXPECT_EQ(model.configuration.grids.front().root, thirds.root);
    EXPECT_EQ(model.configuration.grids.front().suitableFor.size(), kAllDisplayClasses.size());
    EXPECT_EQ(*model.lastActionMessage, "Created editable copy of Thirds");
}

TEST(AppModelGridLibraryTest, RenameTrimsAndUpdatesTheActiveGrid) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    const Uuid id = *model.createCustomGrid("Mine", {1}, {1});
    // The active grid is a separate value from the one in the list, so a rename has to change
    // both.
    model.activeGrid = model.configuration.grids.front();
    // A name that is blank after trimming is ignored and the old one stays.
    model.renameGrid(id, "   ");
    EXPECT_EQ(model.grid(id)->name, "Mine");
    // Line breaks are trimmed along with spaces.
    model.renameGrid(id, "  Desk \n");
    EXPECT_EQ(model.grid(id)->name, "Desk");
    EXPECT_EQ((*model.activeGrid)->name, "Desk");
}

TEST(AppModelGridLibraryTest, DeletingRepairsTheProfilesThatUsedTheGrid) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    // A new grid goes to the front of the list, so deleting it also changes which grid is first.
    const Uuid id = *model.createCustomGrid("Only", {1}, {1});
    // The only profile (the start seeds the common ones).
    model.configuration.aspectRatioProfiles = {
        AspectRatioProfile(Uuid::random(), DisplayAspectRatio(16, 9), id, {id}, Date{1}, 1)};
    // Makes the grid active as well, so that deletion has both a profile and the active grid to
    // repair.
    model.activeGrid = *model.grid(id);
    model.deleteGrid(id);
    EXPECT_FALSE(model.grid(id).has_value());
    // The active grid is cleared and not replaced, unlike the profile's default.
    EXPECT_FALSE(model.activeGrid->has_value());
    ASSERT_EQ(model.aspectRatioProfiles->size(), 1u);
    const auto& profile = model.aspectRatioProfiles->front();
    // Read after the deletion, so this is the first of the grids that are left.
    const Uuid first = model.configuration.grids.front().id;
    // The palette held the deleted grid alone. It isn't left empty but gets the first remaining
    // grid, which also becomes the default.
    EXPECT_EQ(profile.paletteGridIDs, std::vector<Uuid>{first});
    EXPECT_EQ(profile.defaultGridID, first);
    // The repair keeps the profile's own stamp, so it doesn't pass for an edit of the profile by
    // the user.
    EXPECT_EQ(profile.modifiedAt, Date{1});
    // Saved with the repaired profile.
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    const auto saved = ConfigurationStore::decode(*fixture.fakes.configurationStore.local);
    EXPECT_EQ(saved.aspectRatioProfiles.front().defaultGridID, first);
}

TEST(AppModelGridLibraryTest, EditStoresChangesOnlyAndRestorePutsTheSavedGridBack) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    const Uuid id = *model.createCustomGrid("Two", {1, 1}, {1});
    // A copy from before the edits; restoreGrid needs the whole grid back, not just its
    // identifier.
    const Grid saved = *model.grid(id);
    // The list of available grids holds copies too, and the edit below must reach them.
    model.availableGrids = {saved};
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    // The creation has been written by now, so later counts are compared with this number.
    const int writes = fixture.fakes.configurationStore.localWrites;

    // An edit that returns an equal grid succeeds and gives the grid back, but saves nothing.
    EXPECT_EQ(model.editGrid(id, "Same", [](const Grid& g) { return g; }), saved);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes);
    // An exception from the edit becomes an empty result and a message; it doesn't reach the
    // caller. The lambda states its return type because a body that only throws would be deduced
    // as void.
    EXPECT_FALSE(
        model.editGrid(id, "Bad", [](const Grid&) -> Grid { throw std::runtime_error("no"); }));
    EXPECT_EQ(*model.lastActionMessage, "That change is not possible in this layout");

    const auto edited = model.editGrid(id, "Columns evened", [](const Grid& g) {
        // Ratios count relative to their sum: 1 and 3 give the columns a quarter and three
        // quarters of the width, where 1 and 1 gave halves.
        return g.updatingMatrixRatios(std::vector<double>{1, 3}, std::vector<double>{1});
    });
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(*model.grid(id), *edited);
    EXPECT_EQ(model.availableGrids->front(), *edited);
    // The title passed to editGrid becomes the message when the edit succeeds.
    EXPECT_EQ(*model.lastActionMessage, "Columns evened");

    model.restoreGrid(saved);
    EXPECT_EQ(*model.grid(id), saved);
    EXPECT_EQ(*model.lastActionMessage, "Undid layout change");
}

// Stands for a document saved when the library had fewer grids: one built-in grid is missing and
// another has fewer classes and a new name. Loading has to fill the gaps without undoing the
// rename.
TEST(AppModelGridLibraryTest, AStoredDocumentGainsNewBuiltInGridsAndTheirClasses) {
    ModelFixture fixture;
    MarvolanConfiguration stored = ConfigurationStore::defaultDocument();
    const Grid halves = builtIn("Halves");
    stored.grids.erase(std::find(stored.grids.begin(), stored.grids.end(), halves));
    // Taken after the erase above, which would have made a reference into the vector invalid.
    Grid& thirds = *std::find(stored.grids.begin(), stored.grids.end(), builtIn("Thirds"));
    thirds.suitableFor = {DisplayClass::tiny};
    thirds.name = "My thirds";
    stored.modifiedAt = Date{10};
    fixture.fakes.configurationStore.local = ConfigurationStore::encode(stored);
    AppModel& model = fixture.make();
    // The missing grid is appended, so the order of the stored ones stays.
    EXPECT_EQ(model.configuration.grids.back(), halves);
    const auto merged = model.grid(builtIn("Thirds").id);
    // The name comes from the document, while the classes are the union of the stored and the
    // built-in ones.
    EXPECT_EQ(merged->name, "My thirds");
    EXPECT_TRUE(merged->suitableFor.contains(DisplayClass::tiny));
    for (const auto displayClass : builtIn("Thirds").suitableFor) {
        EXPECT_TRUE(merged->suitableFor.contains(displayClass));
    }
}

TEST(AppModelAppRulesTest, SavingTrimsReplacesInPlaceAndSortsNumerically) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    // The identifier is blank once trimmed, so no rule is made and, as checked below, nothing is
    // written.
    model.saveAppRule(" \n", std::nullopt, false, false);
    EXPECT_EQ(*model.lastActionMessage, "Enter an app bundle identifier");
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, 0);

    int announced = 0;
    auto subscription = model.appRules.subscribe([&](const auto&) { ++announced; });
    model.saveAppRule("org.example.App10", std::nullopt, false, false);
    model.saveAppRule("  org.example.App9\n", WindowLimit::points(800), true, false);
    EXPECT_EQ(*model.lastActionMessage, "Saved rule for org.example.App9");
    // App9 comes before App10 because the digits are compared as a number; as plain text "1" would
    // sort before "9".
    EXPECT_EQ(ruleIDs(model), (std::vector<std::string>{"org.example.App9", "org.example.App10"}));
    EXPECT_EQ(announced, 1 + 2 + 2); // the subscription, then append and sort twice

    // The same identifier again changes the existing rule, so there are still two.
    model.saveAppRule("org.example.App10", std::nullopt, false, true);
    EXPECT_EQ(ruleIDs(model), (std::vector<std::string>{"org.example.App9", "org.example.App10"}));
    EXPECT_TRUE(model.appRules->back().ignoreEntirely);
    // Identifiers are matched with regard to case, so this is a third rule and not a change to
    // App9.
    model.saveAppRule("ORG.example.App9", std::nullopt, false, false);
    EXPECT_EQ(model.appRules->size(), 3u);

    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    const auto saved = ConfigurationStore::decode(*fixture.fakes.configurationStore.local);
    EXPECT_EQ(saved.appRules.size(), 3u);
}

TEST(AppModelAppRulesTest, ASavedRuleLosesItsStoredExtrasAndRemovalAlwaysReports) {
    ModelFixture fixture;
    MarvolanConfiguration stored = ConfigurationStore::defaultDocument();
    // Sets two fields that saveAppRule has no parameter for.
    AppRule rule;
    rule.bundleID = "org.example.App";
    rule.defaultCell = CellPath{{0}};
    rule.preferredDisplayName = "DELL";
    stored.appRules.push_back(rule);
    fixture.fakes.configurationStore.local = ConfigurationStore::encode(stored);
    AppModel& model = fixture.make();
    model.saveAppRule("org.example.App", std::nullopt, true, false);
    // Saving puts a newly made rule in place of the stored one, so fields the call doesn't carry
    // are lost.
    EXPECT_FALSE(model.appRules->front().defaultCell.has_value());
    EXPECT_FALSE(model.appRules->front().preferredDisplayName.has_value());

    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    const int writes = fixture.fakes.configurationStore.localWrites;
    // Unlike saving, removal doesn't trim: the leading space keeps it from matching, and the rule
    // stays.
    model.removeAppRule(" org.example.App");
    EXPECT_EQ(model.appRules->size(), 1u);
    // Two spaces: one from the message and one from the identifier, repeated as given.
    EXPECT_EQ(*model.lastActionMessage, "Removed rule for  org.example.App");
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    // A removal that matched nothing is still written once.
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 1);
    model.removeAppRule("org.example.App");
    EXPECT_TRUE(model.appRules->empty());
}

} // namespace
} // namespace marvolan
