// The settings window's rules without widgets: the drawings' geometry, the
// sidebar's search and selection, a screen-ratio page's sections and what
// its controls allow, and the add-ratio sheet's reading of the fields.
#include "SettingsTestSupport.h"

#include "settings/AspectRatioPage.h"
#include "settings/DisplaySilhouette.h"
#include "settings/GridPreview.h"
#include "settings/RatioEntry.h"
#include "settings/SettingsController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marvolan {
namespace {

using testing::columnsGrid;
using testing::display;
using testing::profile;

// The checks don't stop at the first failure, so a wrong rectangle reports each side that is off
// by more than 0.01. Failures name a line in this helper, not the caller's.
void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

// The height is the width divided by the ratio, capped at the space's height less 5. In 122 × 76,
// 16:9 gives 122 × 9 / 16 = 68.625, while 4:3 would give 91.5 and is cut to 71. Ratios under 0.55,
// negative ones and NaN are drawn as 0.55, which in 40 × 30 would be about 72.7 high and is cut to
// 25.
TEST(Silhouette, ScreenTakesTheWidthAndTheRatioUpToTheStandsRoom) {
    struct Case {
        QSizeF space;
        double ratio;
        double screenHeight;
    } cases[] = {
        {{122, 76}, 16.0 / 9, 68.625}, {{122, 76}, 32.0 / 9, 34.3125},
        {{122, 76}, 4.0 / 3, 71},      {{28, 20}, 9.0 / 16, 15},
        {{28, 20}, 0.3, 15},                               // portrait floor 0.55
        {{40, 4}, 16.0 / 9, 0},        {{40, 0}, 1, 0},    // no room: never negative
        {{40, 30}, std::nan(""), 25},  {{40, 30}, -2, 25}, // nonsense as 0.55
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.space.width() << "x" << c.space.height() << " @ " << c.ratio);
        const SilhouetteShape shape = silhouetteScreen(c.space, c.ratio);
        EXPECT_NEAR(shape.screen.height(), c.screenHeight, 1e-9);
        // The width stays that of the space even where the height is capped, so a capped screen no
        // longer has the ratio asked for.
        EXPECT_EQ(shape.screen.width(), c.space.width());
        // The stand hangs 1 point below the screen, 13 × 2, and the pair is
        // centred in the space.
        EXPECT_NEAR(shape.stand.top(), shape.screen.bottom() + 1, 1e-9);
        EXPECT_EQ(shape.stand.size(), QSizeF(13, 2));
        EXPECT_NEAR(shape.stand.center().x(), c.space.width() / 2, 1e-9);
        // Equal room above the screen and below the stand. With a screen of no height the pair is
        // still 3 high, so in a space of no height its top lies at −1.5.
        EXPECT_NEAR(shape.screen.top(), c.space.height() - shape.stand.bottom(), 1e-9);
    }
}

// The fitted rectangle is the largest one of the given ratio, centred in the space. For 126 × 70
// at 16:9 it is about 124.44 wide, which leaves 0.78 free on either side.
TEST(GridPreviewTiles, FittedRectangleAndInsetTiles) {
    // No grid: the background alone.
    const PreviewLayout empty = previewTiles(std::nullopt, {126, 70}, 16.0 / 9);
    EXPECT_TRUE(empty.tiles.empty());
    expectRect(empty.fitted, {(126 - 70 * 16.0 / 9) / 2, 0, 70 * 16.0 / 9, 70});

    const Grid halves = columnsGrid("Halves", {1, 1});
    const PreviewLayout two = previewTiles(halves, {126, 70}, 16.0 / 9);
    ASSERT_EQ(two.tiles.size(), 2u);
    const double w = 70 * 16.0 / 9;
    // Tiles are measured from the fitted rectangle's corner, not from the space's, so the first
    // starts at 3 and not at 3.78. Each gives up 3 points on every side: half of 124.44 less 6 is
    // 56.22 wide, and 70 less 6 is 64 high.
    expectRect(two.tiles[0].rect, {3, 3, w / 2 - 6, 64});
    expectRect(two.tiles[1].rect, {w / 2 + 3, 3, w / 2 - 6, 64});
    EXPECT_TRUE(two.tiles[0].isPrimary);
    EXPECT_FALSE(two.tiles[1].isPrimary);
    // The tiles come in the order of the grid's own cells and carry the same paths, so a tile can
    // be matched to its cell.
    EXPECT_EQ(two.tiles[1].path, halves.cells(Rect(0, 0, 1, 1))[1].path);

    // A space taller than the ratio fits by width.
    expectRect(previewTiles(halves, {100, 100}, 2).fitted, {0, 25, 100, 50});
    // A cell thinner than the gaps is a tile of no width at its offset.
    const PreviewLayout thin = previewTiles(columnsGrid("Thin", {1, 30}), {126, 70}, 16.0 / 9);
    // The first column gets 1/31 of 124.44, about 4 points, which is less than the 6 taken off it.
    // The width stops at 0 instead of going negative.
    EXPECT_EQ(thin.tiles[0].rect.width(), 0);
    EXPECT_EQ(thin.tiles[0].rect.x(), 3);
    // Height under 6: tiles of no height; a nonsense ratio takes the space.
    EXPECT_EQ(previewTiles(halves, {40, 4}, 10).tiles[0].rect.height(), 0);
    expectRect(previewTiles(halves, {40, 30}, std::nan("")).fitted, {0, 0, 40, 30});
}

// The profiles get random ids, so the map of connected displays has to be built after them. The
// count goes up only when the usage really asks the lookup, which lets a test tell a remembered
// answer from a new question.
struct Sidebar : ::testing::Test {
    std::vector<AspectRatioProfile> profiles = {profile(16, 9), profile(16, 10), profile(21, 9),
                                                profile(5, 4)};
    std::map<Uuid, std::vector<ConnectedDisplayInfo>> connected = {
        {profiles[3].id, {display("0-DELL U1600-1280x1024", "DELL U1600")}},
        {profiles[2].id, {display("1-Ultra-3440x1440", "Ultra")}}};
    int calls = 0;
    DisplayUsage usage{[this](const Uuid& id) {
        ++calls;
        const auto found = connected.find(id);
        return found == connected.end() ? std::vector<ConnectedDisplayInfo>{} : found->second;
    }};

    // Each call makes a fresh controller but shares the fixture's usage, so displays looked up by
    // one search are still remembered in the next.
    std::vector<std::string> filteredBy(const std::string& search) {
        SettingsController controller(SettingsTab::general);
        controller.search = search;
        std::vector<std::string> ids;
        for (const auto& p : controller.filtered(profiles, usage)) {
            ids.push_back(p.aspectRatio.id());
        }
        return ids;
    }
};

// The search text may stand anywhere in the ratio or in a display's name, and the matches keep the
// order of the profiles. So \":1\" finds 16:10 alone, and one blank finds 5:4 through \"DELL
// U1600\".
TEST_F(Sidebar, SearchKeepsRatiosAndDisplayNamesIgnoringCase) {
    using Ids = std::vector<std::string>;
    EXPECT_EQ(filteredBy(""), (Ids{"16:9", "16:10", "21:9", "5:4"}));
    EXPECT_EQ(filteredBy("16"), (Ids{"16:9", "16:10", "5:4"})); // 5:4 by its display's name
    EXPECT_EQ(filteredBy("uLTRA"), (Ids{"21:9"}));
    EXPECT_EQ(filteredBy(":1"), (Ids{"16:10"}));
    EXPECT_EQ(filteredBy(" "), (Ids{"5:4"})); // blanks are searched, not ignored
    EXPECT_EQ(filteredBy("  "), (Ids{}));
    EXPECT_EQ(filteredBy("HDMI"), (Ids{}));
}

// The first search asks for two profiles, the loop adds the two 16 ratios, and the last search,
// which has to look at all four, adds none. The 16 ratios have no displays, so an empty answer
// must be remembered as well.
TEST_F(Sidebar, DisplaysAreAskedOnlyWhenTheRatioMissesAndOncePerRefresh) {
    filteredBy("16");
    EXPECT_EQ(calls, 2); // 21:9 and 5:4; the two 16 ratios matched by text
    for (const auto& p : profiles) {
        usage.displays(p.id); // the rows of the same refresh
    }
    EXPECT_EQ(calls, 4);
    filteredBy("x");
    EXPECT_EQ(calls, 4);
}

// The selection is an id, kept apart from both the tab and the search. It is replaced only when no
// profile has that id any more.
TEST_F(Sidebar, SelectionFollowsRemovalsAndSurvivesTheSearch) {
    SettingsController controller(SettingsTab::general);
    controller.selectFirstAspectRatioIfNeeded(profiles);
    EXPECT_EQ(controller.selectedAspectRatioID, profiles[0].id);
    EXPECT_EQ(controller.selectedTab, SettingsTab::general);
    EXPECT_FALSE(controller.isHighlighted(profiles[0].id)); // not on the displays tab
    EXPECT_EQ(controller.detail(profiles), SettingsController::Detail::page);

    // Opening a profile also switches to the displays tab, which the highlight depends on;
    // selecting the first ratio above left the tab alone.
    controller.openProfile(profiles[3].id);
    EXPECT_TRUE(controller.isHighlighted(profiles[3].id));
    EXPECT_FALSE(controller.isHighlighted(SettingsTab::general));
    controller.search = "16"; // hides nothing selected; "Ultra" hidden, the selection stays
    controller.search = "zzz";
    // The selected profile is looked up in the whole list, not among the matches, so a search that
    // finds nothing doesn't lose it.
    EXPECT_EQ(controller.selectedProfile(profiles)->id, profiles[3].id);

    auto fewer = profiles;
    fewer.erase(fewer.begin() + 3);
    // The id still held belongs to the erased profile, so the selection falls back to the first
    // one left.
    controller.selectFirstAspectRatioIfNeeded(fewer);
    EXPECT_EQ(controller.selectedAspectRatioID, profiles[0].id);
    EXPECT_EQ(controller.detail(fewer), SettingsController::Detail::aspectRatio);
    // With no profiles left the selection is cleared, but the tab stays, so the detail shows the
    // empty state.
    controller.selectFirstAspectRatioIfNeeded({});
    EXPECT_FALSE(controller.selectedAspectRatioID);
    EXPECT_EQ(controller.detail({}), SettingsController::Detail::emptyAspectRatios);
    EXPECT_EQ(controller.selectedTab, SettingsTab::displays);
}

TEST(SidebarTexts, ConnectionCounts) {
    EXPECT_EQ(connectionText(0), "Not connected");
    EXPECT_EQ(connectionText(1), "1 connected");
    EXPECT_EQ(connectionText(2), "2 connected");
}

// The grids have one, two or three cells, which puts them on both sides of the line between the
// sections. The library holds copies with the same ids, so a test can name a grid by its member
// and have the page find it.
struct RatioPage : ::testing::Test {
    Grid twoColumns = columnsGrid("Two", {1, 1});
    Grid threeColumns = columnsGrid("Three", {1, 1, 1});
    Grid overlapping = testing::withOverlap(columnsGrid("Two+1", {1, 1}));
    Grid full = columnsGrid("Full", {1});
    Grid spare = columnsGrid("Spare", {2, 1});
    std::vector<Grid> library = {twoColumns, threeColumns, overlapping, full, spare};

    static std::vector<std::string> names(const std::vector<Grid>& grids) {
        std::vector<std::string> result;
        for (const Grid& grid : grids) {
            result.push_back(grid.name);
        }
        return result;
    }
};

// Two cells still count as move and resize, three as fill and arrange. An overlapping cell counts
// like any other, so two columns with one over them make three.
TEST_F(RatioPage, SectionsByCellCountIncludingOverlaps) {
    EXPECT_EQ(AspectRatioPage::sectionOf(full), AspectRatioPage::Section::moveAndResize);
    EXPECT_EQ(AspectRatioPage::sectionOf(twoColumns), AspectRatioPage::Section::moveAndResize);
    EXPECT_EQ(AspectRatioPage::sectionOf(threeColumns), AspectRatioPage::Section::fillAndArrange);
    EXPECT_EQ(AspectRatioPage::sectionOf(overlapping), AspectRatioPage::Section::fillAndArrange);
    EXPECT_EQ(AspectRatioPage::sectionTitle(AspectRatioPage::Section::moveAndResize),
              "MOVE & RESIZE");
}

// The rows list the move and resize grids first and then the others, each group in stored order.
// Index and arrows count within the group: \"Two\" is stored second but comes first in its own, so
// it can't move earlier.
TEST_F(RatioPage, ArrowsActWithinInterleavedSections) {
    // Stored: arrange, simple, arrange, simple, and an id the library lost.
    const AspectRatioPage page(
        profile(16, 9, threeColumns.id,
                {threeColumns.id, twoColumns.id, overlapping.id, Uuid::random(), full.id}),
        library, {});
    using Names = std::vector<std::string>;
    // The id that the library doesn't have is left out, and the order of the others stays as
    // stored.
    EXPECT_EQ(names(page.menuGrids()), (Names{"Three", "Two", "Two+1", "Full"}));
    struct Expected {
        std::string name;
        std::size_t index;
        bool earlier, later, remove, isDefault;
    } expected[] = {
        {"Two", 0, false, true, true, false},
        {"Full", 1, true, false, true, false},
        {"Three", 0, false, true, false, true},
        {"Two+1", 1, true, false, true, false},
    };
    // The loop below reads both lists by the same index, so a different count has to end the test
    // here.
    ASSERT_EQ(page.rows().size(), std::size(expected));
    for (std::size_t i = 0; i < page.rows().size(); ++i) {
        const auto& row = page.rows()[i];
        SCOPED_TRACE(row.grid.name);
        EXPECT_EQ(row.grid.name, expected[i].name);
        EXPECT_EQ(row.index, expected[i].index);
        EXPECT_EQ(row.canMoveEarlier, expected[i].earlier);
        EXPECT_EQ(row.canMoveLater, expected[i].later);
        // The default grid, \"Three\", is the one row that can't be removed.
        EXPECT_EQ(row.canRemove, expected[i].remove);
        EXPECT_EQ(row.isDefault, expected[i].isDefault);
    }
    EXPECT_EQ(names(page.availableToAdd()), (Names{"Spare"}));
}

// The default is an id found nowhere in the library, so it can't be what keeps the grid. It stays
// because removing it would leave the menu empty.
TEST_F(RatioPage, ALoneGridStaysEvenWhenItIsNotTheDefault) {
    const AspectRatioPage lone(profile(16, 9, Uuid::random(), {spare.id}), library, {});
    ASSERT_EQ(lone.rows().size(), 1u);
    EXPECT_FALSE(lone.rows()[0].isDefault);
    EXPECT_FALSE(lone.rows()[0].canRemove);
    EXPECT_FALSE(lone.rows()[0].canMoveEarlier);
    EXPECT_FALSE(lone.rows()[0].canMoveLater);
    EXPECT_TRUE(lone.sectionGrids(AspectRatioPage::Section::fillAndArrange).empty());
}

TEST_F(RatioPage, AddMenuListsTheLibraryGridsNotInTheMenu) {
    std::vector<Uuid> all;
    for (const Grid& grid : library) {
        all.push_back(grid.id);
    }
    EXPECT_TRUE(
        AspectRatioPage(profile(16, 9, full.id, all), library, {}).availableToAdd().empty());
    const AspectRatioPage some(profile(16, 9, full.id, {full.id, threeColumns.id}), library, {});
    // The grids on offer come in the library's order, whatever the order of the menu.
    EXPECT_EQ(names(some.availableToAdd()), (std::vector<std::string>{"Two", "Two+1", "Spare"}));
}

// A profile can be removed only if its ratio isn't one of the common ones, such as 16:9 or 32:9,
// and no connected display uses it. 5:4 passes the first test and is kept by the display alone.
TEST_F(RatioPage, OnlyUnusedUncommonRatiosCanBeRemoved) {
    const auto used = std::vector{display("0-OLD-1280x1024", "OLD")};
    EXPECT_FALSE(AspectRatioPage(profile(16, 9), library, {}).canRemoveProfile());
    EXPECT_FALSE(AspectRatioPage(profile(32, 9), library, {}).canRemoveProfile());
    EXPECT_TRUE(AspectRatioPage(profile(5, 4), library, {}).canRemoveProfile());
    EXPECT_FALSE(AspectRatioPage(profile(5, 4), library, used).canRemoveProfile());
}

TEST_F(RatioPage, HeaderAndDisplayTexts) {
    EXPECT_EQ(AspectRatioPage(profile(5, 4), library, {}).usageText(),
              "No matching display connected");
    const auto one = std::vector{display("0-A-1x1", "A")};
    EXPECT_EQ(AspectRatioPage(profile(5, 4), library, one).usageText(),
              "Used by 1 connected display");
    const auto two = std::vector{display("0-A-1x1", "A"), display("1-B-1x1", "B")};
    EXPECT_EQ(AspectRatioPage(profile(5, 4), library, two).usageText(),
              "Used by 2 connected displays");

    ConnectedDisplayInfo laptop = display("0-eDP-1-3024x1964", "eDP-1");
    laptop.logicalSize = {1512.9, 982.2};
    laptop.nativeResolution = {3024, 1964};
    // Fractions are cut off, not rounded: 1512.9 becomes 1512. The logical size is given in points
    // and the native one in pixels.
    EXPECT_EQ(AspectRatioPage::sizeText(laptop), "1512×982 pt · 3024×1964 px");
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    // Converting a double outside the range of the integer type is undefined in C++, so such
    // values have to stop at the nearest limit, and NaN becomes 0. Cutting goes towards zero, so
    // −0.7 gives 0 and not −1.
    EXPECT_EQ(AspectRatioPage::wholeSize(1e300), big);
    EXPECT_EQ(AspectRatioPage::wholeSize(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(AspectRatioPage::wholeSize(std::nan("")), 0);
    EXPECT_EQ(AspectRatioPage::wholeSize(-0.7), 0);
}

// The whole text must be one optional sign followed by ASCII digits, with nothing before or after.
// Both ends of the 64-bit range are read exactly, and one past the top gives no value instead of
// wrapping or stopping at the limit.
TEST(RatioEntryParsing, WholeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"16", 16},
        {"+16", 16},
        {"-16", -16},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"16.0", std::nullopt},
        {" 16", std::nullopt},
        {"16 ", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-16", std::nullopt},
        {"1e3", std::nullopt},
        {"\xD9\xA1\xD9\xA6", std::nullopt}, // Arabic-Indic one and six
        {"１６", std::nullopt},             // full-width digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The optionals are compared, so a text that is refused can't pass for one that reads as
        // 0.
        EXPECT_EQ(RatioEntry::parseWholeNumber(c.text), c.value);
    }
}

// Equal ratios end up with one id whatever numbers were typed, and that id need not be in lowest
// terms: 1440 by 900 comes down to 8:5 but is called 16:10, and 14 by 6 is 7:3 but is called 21:9.
TEST(RatioEntryParsing, RatioIsReducedAndNeedsTwoPositiveNumbers) {
    struct Case {
        const char* width;
        const char* height;
        const char* becomes; // nullptr: no ratio
    } cases[] = {
        {"32", "18", "16:9"},
        {"14", "6", "21:9"},
        {"1440", "900", "16:10"},
        {"8", "5", "16:10"},
        {"16", "9", "16:9"},
        {"+10", "8", "5:4"},
        {"0", "9", nullptr},
        {"-16", "9", nullptr},
        {"16", "", nullptr},
        {"16", "9.0", nullptr},
        {"9223372036854775807", "1", "9223372036854775807:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " : " << c.height);
        const RatioEntry entry(c.width, c.height);
        if (c.becomes == nullptr) {
            EXPECT_FALSE(entry.ratio());
        } else {
            // This has to end the test when there is no ratio, because the next line reads it.
            ASSERT_TRUE(entry.ratio());
            EXPECT_EQ(entry.ratio()->id(), c.becomes);
        }
    }
}

// The fields are reduced before the profiles are searched, so 1440 by 900 finds the 16:10 profile.
// Fields that make no ratio, such as 0 by 0, find none.
TEST(RatioEntryParsing, AnyMultipleOfAnExistingRatioOpensIt) {
    const std::vector<AspectRatioProfile> profiles = {profile(16, 9), profile(16, 10)};
    EXPECT_EQ(RatioEntry("1440", "900").existingProfile(profiles)->id, profiles[1].id);
    EXPECT_EQ(RatioEntry("32", "18").existingProfile(profiles)->id, profiles[0].id);
    EXPECT_FALSE(RatioEntry("5", "4").existingProfile(profiles));
    EXPECT_FALSE(RatioEntry("0", "0").existingProfile(profiles));
}

} // namespace
} // namespace marvolan
