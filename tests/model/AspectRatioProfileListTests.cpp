// Screen-ratio profiles as values: preferred ratios, seeding, migration,
// repair, completion for connected displays, sorting and palette moves.
#include "core/GridPresetLibrary.h"
#include "model/AspectRatioProfileList.h"

#include <gtest/gtest.h>

#include <limits>

using namespace marvolan;
using namespace marvolan::aspect_profiles;

namespace {

// The counter sits behind a shared pointer, so copies of the returned id source continue one
// sequence instead of each starting over. Ids are derived from "test/1", "test/2" and so on, which
// makes them repeatable between runs. A new call to this helper starts again at 1.
Stamp counting() {
    auto next = std::make_shared<int>(0);
    return {[next] { return Uuid::nameBased("test/", std::to_string(++*next)); }, Date{1000}};
}

// Throws on an unknown name, so a renamed built-in grid stops the test with a clear message
// instead of producing a wrong comparison.
const Grid& named(const std::string& name) {
    for (const Grid& grid : GridPresetLibrary::all()) {
        if (grid.name == name) {
            return grid;
        }
    }
    throw std::runtime_error("no built-in grid " + name);
}

std::vector<std::string> ratios(const std::vector<AspectRatioProfile>& profiles) {
    std::vector<std::string> ids;
    for (const AspectRatioProfile& p : profiles) {
        ids.push_back(p.aspectRatio.id());
    }
    return ids;
}

// The palette must not be empty, because its first grid also becomes the default.
AspectRatioProfile profileOf(DisplayAspectRatio ratio, std::vector<Uuid> palette) {
    // Copied before the palette is moved from. The order in which constructor arguments are
    // evaluated is not fixed, so reading front() inside the call could find an empty vector.
    const Uuid first = palette.front();
    return AspectRatioProfile(Uuid::random(), ratio, first, std::move(palette), Date{0}, 1);
}

} // namespace

TEST(PreferredAspectRatio, CommonRatiosWithinFourPercentElseApproximated) {
    struct Case {
        double width, height;
        const char* expected;
    };
    // 3440 by 1440 is 2.389, about 2.4 percent above 21:9 (2.333), so it takes the common name.
    // 1280 by 1024 is 1.25, far from even the nearest common ratio, 3:2, and comes out as its own
    // 5:4. A height of zero or less gives 16:9 rather than a division.
    const Case cases[] = {
        {2560, 1440, "16:9"}, {3440, 1440, "21:9"}, {1920, 1200, "16:10"},
        {1080, 1920, "9:16"}, {1600, 0, "16:9"},    {1280, 1024, "5:4"},
        {5120, 1440, "32:9"}, {3000, 2000, "3:2"},  {1600, -5, "16:9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preferredAspectRatio(c.width, c.height).id(), c.expected)
            << c.width << "x" << c.height;
    }
}

TEST(PrepareProfiles, AFreshDocumentGetsTheFiveCommonProfiles) {
    const auto& library = GridPresetLibrary::all();
    const auto profiles = prepared({}, {}, library, counting());
    EXPECT_EQ(ratios(profiles), (std::vector<std::string>{"16:9", "16:10", "21:9", "32:9", "3:2"}));
    for (const AspectRatioProfile& p : profiles) {
        EXPECT_EQ(p.recommendationVersion, 1);
        const auto names = AspectRatioRecommendations::layoutNames(p.aspectRatio);
        // Equal sizes show that each recommended layout name found a grid in the library and none
        // was dropped.
        ASSERT_EQ(p.paletteGridIDs.size(), names.size()) << p.aspectRatio.id();
        EXPECT_EQ(findGrid(library, p.defaultGridID)->name,
                  AspectRatioRecommendations::defaultLayoutName(p.aspectRatio));
    }
    // Prepared twice, nothing changes: the flag that saves stays down.
    EXPECT_EQ(prepared(profiles, {}, library, counting()), profiles);
}

TEST(PrepareProfiles, MigratesDisplayGroupsIntoAnEmptyList) {
    const auto& library = GridPresetLibrary::all();
    // A random id that matches no library grid stands for a grid the user has since removed.
    const Uuid deleted = Uuid::random();
    // Both sizes in the matcher have the ratio 3.556, which is 32:9. The member's default, Thirds,
    // is deliberately not the first grid of its palette, so the test can tell a default that was
    // carried over from one taken from the front.
    const DisplayGroupMember member{
        Uuid::random(),
        "wide",
        DisplayGroupMatcher("Wide", {2560, 720}, {5120, 1440}, 2, std::nullopt, std::nullopt,
                            DisplayArrangement::main),
        named("Thirds").id,
        std::vector<Uuid>{named("Quarters").id, deleted, named("Thirds").id},
        std::nullopt};
    const DisplayGroup group{Uuid::random(), "Desk", {member}, Date{42}};
    const auto profiles = prepared({}, {group}, library, counting());
    EXPECT_EQ(ratios(profiles), (std::vector<std::string>{"16:9", "16:10", "21:9", "32:9", "3:2"}));
    // Index 3 is the 32:9 profile in the order checked just above. It comes from the member, while
    // the other four are seeded as in a fresh document.
    const AspectRatioProfile& wide = profiles[3];
    EXPECT_EQ(wide.defaultGridID, named("Thirds").id);
    // The member's grids first (the deleted one dropped), then the recommended ones missing.
    ASSERT_GE(wide.paletteGridIDs.size(), 3u);
    EXPECT_EQ(wide.paletteGridIDs[0], named("Quarters").id);
    EXPECT_EQ(wide.paletteGridIDs[1], named("Thirds").id);
    EXPECT_EQ(wide.paletteGridIDs[2], named("Full").id);
    EXPECT_EQ(wide.recommendationVersion, 1);
    // The checks by index cover only the first three entries, so this one looks for the deleted id
    // in the whole palette.
    EXPECT_EQ(std::count(wide.paletteGridIDs.begin(), wide.paletteGridIDs.end(), deleted), 0);
}

TEST(SanitizeProfiles, APaletteOfDeletedGridsFallsBackToTheFirstGrid) {
    const auto& library = GridPresetLibrary::all();
    // Neither random id is in the library, and the default is the first of them, so both palette
    // and default have nothing valid left to fall back on.
    std::vector<AspectRatioProfile> profiles{
        profileOf(DisplayAspectRatio(4, 3), {Uuid::random(), Uuid::random()})};
    sanitize(profiles, library);
    EXPECT_EQ(profiles[0].paletteGridIDs, std::vector<Uuid>{library.front().id});
    EXPECT_EQ(profiles[0].defaultGridID, library.front().id);
}

TEST(SortProfiles, CommonFirstThenNarrowestFirst) {
    const Uuid grid = Uuid::random();
    std::vector<AspectRatioProfile> profiles{
        profileOf(DisplayAspectRatio(4, 3), {grid}), profileOf(DisplayAspectRatio(16, 9), {grid}),
        profileOf(DisplayAspectRatio(9, 16), {grid}), profileOf(DisplayAspectRatio(21, 9), {grid})};
    // 16:9 and 21:9 lead because they are common ratios. The rest follow by width over height:
    // 9:16 is 0.5625 and 4:3 is 1.333.
    sort(profiles);
    EXPECT_EQ(ratios(profiles), (std::vector<std::string>{"16:9", "21:9", "9:16", "4:3"}));
}

TEST(EnsureConnectedProfiles, AddsOnlyForDisplaysWithoutAProfile) {
    const auto& library = GridPresetLibrary::all();
    auto profiles = prepared({}, {}, library, counting());
    const auto before = profiles;
    // Both displays match existing profiles, 16:9 and 16:10. The result is false exactly when the
    // list was left as it was, so a caller can use it to decide whether to save.
    EXPECT_FALSE(ensureConnected(profiles, {{2560, 1440}, {1920, 1200}}, library, counting()));
    EXPECT_EQ(profiles, before);
    // The displays are passed as 5:4, then 9:16, yet the new profiles end up the other way round,
    // since the list is sorted again after adding (0.5625 before 1.25).
    EXPECT_TRUE(ensureConnected(profiles, {{1280, 1024}, {1080, 1920}}, library, counting()));
    EXPECT_EQ(ratios(profiles),
              (std::vector<std::string>{"16:9", "16:10", "21:9", "32:9", "3:2", "9:16", "5:4"}));
}

TEST(MovePaletteGrid, SwapsWithinTheSectionOnly) {
    const auto& library = GridPresetLibrary::all();
    // Cells in the preview: Halves 2, Thirds 3, Full 1, Quarters 4.
    const Uuid halves = named("Halves").id, thirds = named("Thirds").id, full = named("Full").id,
               quarters = named("Quarters").id;
    // The expected results put Halves and Full in one section and Thirds and Quarters in the
    // other, interleaved in the stored palette. Neighbours are therefore counted within a section,
    // and a swap exchanges two stored positions without disturbing the other section.
    const std::vector<Uuid> palette{halves, thirds, full, quarters};
    struct Case {
        Uuid grid;
        std::int64_t offset;
        // An empty optional means the palette stays as it is, either because the grid is already
        // at that end or because it cannot be moved at all.
        std::optional<std::vector<Uuid>> expected;
    };
    // Offsets beyond the section stop at its end: Full by -5 gives the same result as by -1. The
    // extreme values guard the arithmetic. Quarters has index 1 in its section, so simply adding
    // the largest 64-bit value would overflow.
    const Case cases[] = {
        {full, -1, std::vector<Uuid>{full, thirds, halves, quarters}},
        {full, -5, std::vector<Uuid>{full, thirds, halves, quarters}},
        {halves, -1, std::nullopt},
        {halves, 0, std::nullopt},
        {thirds, 1, std::vector<Uuid>{halves, quarters, full, thirds}},
        {quarters, std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {thirds, std::numeric_limits<std::int64_t>::max(),
         std::vector<Uuid>{halves, quarters, full, thirds}},
        {quarters, std::numeric_limits<std::int64_t>::min(),
         std::vector<Uuid>{halves, quarters, full, thirds}},
        {named("Golden").id, 1, std::nullopt}, // not in this palette
        {Uuid::random(), 1, std::nullopt},     // not in the library
    };
    for (const Case& c : cases) {
        EXPECT_EQ(movedPalette(palette, c.grid, c.offset, library), c.expected)
            << findGrid(library, c.grid) << " by " << c.offset;
    }
}
