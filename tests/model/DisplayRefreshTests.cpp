// The display refresh as a pure function: the active screen, arrangements,
// and which grid becomes active (profile default, memory, adaptation).
#include "ScreenFixtures.h"
#include "core/GridPresetLibrary.h"
#include "model/DisplayRefresh.h"

#include <gtest/gtest.h>

using namespace marvolan;
using namespace marvolan::testing;

namespace {

// Ids come out random and differ on every call, while the date is fixed. Tests can therefore
// compare an id only with one the plan itself returned, not with a literal.
aspect_profiles::Stamp stamp() {
    return {[] { return Uuid::random(); }, Date{100}};
}

// Fills just the grids and the profiles and leaves the other parts of the document empty, so a
// plan's outcome can be traced to those two.
MarvolanConfiguration documentWith(std::vector<Grid> grids,
                                   std::vector<AspectRatioProfile> profiles = {}) {
    return MarvolanConfiguration(std::move(grids), {}, {}, {}, {}, std::move(profiles),
                                 std::nullopt, Date{0});
}

// One row of equally wide columns. The id derives from the name, so the same name gives the same
// id again and two grids of one test need different names.
Grid columnsGrid(const std::string& name, int count, std::set<DisplayClass> classes) {
    return Grid::matrix(Uuid::nameBased("test-grid/", name), name,
                        std::vector<double>(static_cast<std::size_t>(count), 1.0), {1.0},
                        std::move(classes), 12, {});
}

std::set<DisplayClass> allClasses() {
    return {kAllDisplayClasses.begin(), kAllDisplayClasses.end()};
}

} // namespace

// Screens hold their lower edges but not their upper ones: x = 1279.5 is still on the left screen
// and x = 1280 already on the right one. A pointer on no screen, such as x = 2560 or y = 1440,
// counts like a missing pointer and gives index 0.
TEST(ActiveScreen, ThePointersScreenElseTheMain) {
    const auto screens = leftAndRight();
    struct Case {
        std::optional<Point> pointer;
        std::size_t expected;
    };
    const Case cases[] = {
        {Point{100, 100}, 0},    {Point{1280, 700}, 1}, // a shared edge belongs to the right
        {Point{1279.5, 700}, 0}, {Point{2560, 700}, 0}, // past the last edge: the main screen
        {Point{600, 1440}, 0},   {std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // A failure prints the pointer's x, with -1 standing for a case that has no pointer.
        EXPECT_EQ(screens::activeIndex(screens, c.pointer), c.expected)
            << (c.pointer ? c.pointer->x : -1);
    }
    // Without screens there is no main screen to fall back to, so the result is empty even though
    // a pointer is given.
    EXPECT_FALSE(screens::activeIndex({}, Point{0, 0}));
}

// The larger of the two offsets decides the direction, and its sign the side. At (-1000, -1000)
// the offsets tie and the result is left; at (-999, -1000) the vertical one is larger and the
// result is below. A negative dy means below, so y grows upwards here.
TEST(Arrangement, TiesCountAsHorizontal) {
    const auto main = screenAt("MAIN", Rect(0, 0, 1000, 1000));
    struct Case {
        double dx, dy;
        DisplayArrangement expected;
    };
    const Case cases[] = {
        {-1000, -1000, DisplayArrangement::left}, {-999, -1000, DisplayArrangement::below},
        {1000, 1000, DisplayArrangement::right},  {999, 1000, DisplayArrangement::above},
        {1280, 0, DisplayArrangement::right},     {0, -720, DisplayArrangement::below},
    };
    for (const Case& c : cases) {
        // Both screens have the same size, so the offset between their origins is also the one
        // between their centres.
        const auto other = screenAt("OTHER", Rect(c.dx, c.dy, 1000, 1000));
        EXPECT_EQ(screens::arrangement(other, {main, other}), c.expected) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(screens::arrangement(main, {main}), DisplayArrangement::main);
}

TEST(Descriptor, AMonitorWithoutAnOutputHasNoPhysicalIdentity) {
    // A copy the test may change: only the first screen is given a vendor and the built-in flag,
    // so the second shows what a screen without them yields.
    auto screens = leftAndRight();
    screens[0].vendorID = 0x10ac;
    screens[0].isBuiltIn = true;
    const DisplayDescriptor left = screens::descriptor(screens[0], screens);
    EXPECT_EQ(left.physicalSizeMM, (Size2D{338, 381}));
    EXPECT_EQ(left.vendorID, 0x10acu);
    // An empty optional does not equal 0, so this also requires the product to be present once a
    // vendor is known. The right screen, by contrast, has no vendor value at all.
    EXPECT_EQ(left.productID, 0u);
    EXPECT_TRUE(left.isBuiltIn);
    EXPECT_FALSE(left.refreshRate);
    const DisplayDescriptor right = screens::descriptor(screens[1], screens);
    EXPECT_FALSE(right.physicalSizeMM);
    EXPECT_FALSE(right.vendorID);
    EXPECT_FALSE(right.isBuiltIn);
    EXPECT_EQ(right.nativeResolution, (Size2D{1280, 1440}));
    EXPECT_EQ(right.arrangement, DisplayArrangement::right);
    // The id joins the number passed in, the arrangement in capitals and the native resolution, so
    // a change to any of the three yields another id.
    EXPECT_EQ(connectedDisplayID(1, right), "1-RIGHT-1280x1440");
}

TEST(DisplayRefresh, NothingWithoutScreens) {
    // The document has grids, so the missing screens alone make the plan empty.
    EXPECT_FALSE(planDisplayRefresh({}, documentWith(GridPresetLibrary::all()), stamp()));
}

// Which grid a refresh makes active on a 2560x1440 screen (16:9, class from
// the descriptor), by the profile, the memory and the current grid.
TEST(DisplayRefresh, ChoosesTheActiveGrid) {
    const std::vector<ScreenInfo> screens{screenAt("WIDE", Rect(0, 0, 2560, 1440), 70)};
    const DisplayDescriptor display = screens::descriptor(screens[0], screens);
    const DisplayClass displayClass = DisplayClassifier::classify(display);
    // The first four grids suit every class, so suitability cannot decide a case that uses only
    // them. The last two suit only tiny displays and differ in their columns: the cases below
    // expect the one with two to be replaced and the one with seven to be adapted.
    const Grid a = columnsGrid("A", 2, allClasses());
    const Grid b = columnsGrid("B", 3, allClasses());
    const Grid c = columnsGrid("C", 2, allClasses());
    const Grid sevenColumns = columnsGrid("Seven", 7, allClasses());
    const Grid unsuitable = columnsGrid("Unsuitable", 2, {DisplayClass::tiny});
    const Grid unsuitableWide = columnsGrid("UnsuitableWide", 7, {DisplayClass::tiny});
    // Were this screen classed as tiny, the cases with an unsuitable current grid would test
    // nothing.
    ASSERT_FALSE(unsuitable.suitableFor.contains(displayClass));
    const Uuid missing = Uuid::nameBased("test-grid/", "missing");
    // As a stored document may hold it: the default need not be in the palette.
    const auto profile = [&](Uuid defaultID, std::vector<Uuid> palette) {
        AspectRatioProfile p(Uuid::nameBased("test-profile/", "16:9"), DisplayAspectRatio(16, 9),
                             defaultID, {}, Date{0}, 1);
        // Replaces whatever palette the constructor set, so the profile holds exactly the ids
        // given, in their order.
        p.paletteGridIDs = std::move(palette);
        return p;
    };
    struct Case {
        const char* name;
        std::vector<AspectRatioProfile> profiles;
        std::optional<Uuid> remembered;
        std::optional<Grid> current;
        std::vector<std::string> available; // names, as published
        // Two layers: an empty outer value means the refresh leaves the active grid alone, an
        // empty inner one that it sets the active grid to none.
        std::optional<std::optional<std::string>> active;
        bool insertedFirst;
        bool explained;
    };
    // Together the cases fix an order of precedence: a profile default that names a grid, then the
    // remembered grid, then a suitable current grid, then an unsuitable one that can be adapted,
    // then the first available. A suitable current grid stays even outside the palette, as C does
    // with A and B available.
    const std::vector<Case> cases = {
        {"profile default outranks memory",
         {profile(b.id, {a.id, b.id})},
         a.id,
         a,
         {"A", "B"},
         std::optional<std::string>("B"),
         false,
         false},
        {"memory without a profile",
         {},
         b.id,
         std::nullopt,
         {"A", "B", "C", "Seven", "Unsuitable", "UnsuitableWide"},
         std::optional<std::string>("B"),
         false,
         false},
        {"palette ids without a grid are skipped",
         {profile(a.id, {missing, a.id, c.id})},
         std::nullopt,
         std::nullopt,
         {"A", "C"},
         std::optional<std::string>("A"),
         false,
         false},
        {"default outside the palette is adapted and put first",
         {profile(sevenColumns.id, {a.id, b.id})},
         std::nullopt,
         std::nullopt,
         {"Seven", "A", "B"},
         std::optional<std::string>("Seven"),
         true,
         true},
        {"a default that names no grid leaves a suitable current grid",
         {profile(missing, {a.id, b.id})},
         std::nullopt,
         c,
         {"A", "B"},
         std::nullopt,
         false,
         false},
        {"no current grid: the first available",
         {profile(missing, {b.id, a.id})},
         std::nullopt,
         std::nullopt,
         {"B", "A"},
         std::optional<std::string>("B"),
         false,
         false},
        {"an unsuitable current grid without adaptation is replaced",
         {profile(missing, {b.id, a.id})},
         std::nullopt,
         unsuitable,
         {"B", "A"},
         std::optional<std::string>("B"),
         false,
         false},
        {"an unsuitable current grid that adapts stays, adapted and first",
         {profile(missing, {b.id, a.id})},
         std::nullopt,
         unsuitableWide,
         {"UnsuitableWide", "B", "A"},
         std::optional<std::string>("UnsuitableWide"),
         true,
         true},
        {"no grids at all",
         {},
         std::nullopt,
         std::nullopt,
         {},
         std::optional<std::string>(),
         false,
         false},
    };
    // The order matters: without a profile the whole library is available in this order, including
    // grids that do not suit the display.
    const std::vector<Grid> library{a, b, c, sevenColumns, unsuitable, unsuitableWide};
    const auto names = [](const std::vector<Grid>& grids) {
        std::vector<std::string> result;
        for (const Grid& grid : grids) {
            result.push_back(grid.name);
        }
        return result;
    };
    for (const Case& k : cases) {
        // A case that expects no available grids also gets a document without any.
        const bool empty = k.available.empty();
        MarvolanConfiguration document =
            documentWith(empty ? std::vector<Grid>{} : library, k.profiles);
        // Stored under this display's fingerprint and the current space, so that the plan can find
        // it. In the case without a profile this yields B, where the first available grid would be
        // A.
        if (k.remembered) {
            document.activeGrids.remember(*k.remembered, DisplayFingerprint::fromDisplay(display),
                                          std::string(kCurrentVisibleSpaceID));
        }
        DisplayRefreshInput input;
        input.screens = screens;
        input.pointer = Point{10, 10};
        input.activeGrid = k.current;
        // Called directly because planDisplayRefresh adds a profile for an aspect ratio it does
        // not know, which would spoil the cases that need none.
        const auto refresh = planGridSelection(input, 0, document.aspectRatioProfiles, document);
        EXPECT_EQ(refresh.displayClass, displayClass) << k.name;
        std::vector<Grid> published = refresh.availableGrids;
        // The plan keeps an inserted grid out of availableGrids, so the published list is put
        // together here: A and B with Seven inserted become Seven, A, B. The flag requires both
        // layers of activeGrid to be filled, as they are dereferenced without a check.
        if (refresh.insertActiveGridFirst) {
            published.insert(published.begin(), **refresh.activeGrid);
        }
        EXPECT_EQ(names(published), k.available) << k.name;
        // An assertion that ends the test, because the lines below dereference the value.
        ASSERT_EQ(refresh.activeGrid.has_value(), k.active.has_value()) << k.name;
        if (k.active) {
            ASSERT_EQ(refresh.activeGrid->has_value(), k.active->has_value()) << k.name;
            if (*k.active) {
                EXPECT_EQ((*refresh.activeGrid)->name, **k.active) << k.name;
            }
        }
        EXPECT_EQ(refresh.insertActiveGridFirst, k.insertedFirst) << k.name;
        EXPECT_EQ(refresh.message.has_value(), k.explained) << k.name;
    }
}

TEST(DisplayRefresh, ProfilesForNewDisplaysAreAddedAndSaved) {
    // 1280 and 1024 share the divisor 256, which leaves 5:4, a ratio the prepared profiles lack.
    // The later 2560x1440 divides by 160 to 16:9, which they have.
    const std::vector<ScreenInfo> screens{screenAt("OLD", Rect(0, 0, 1280, 1024), 70)};
    const auto library = GridPresetLibrary::all();
    const auto profiles = aspect_profiles::prepared({}, {}, library, stamp());
    DisplayRefreshInput input;
    input.screens = screens;
    const auto refresh = planDisplayRefresh(input, documentWith(library, profiles), stamp());
    ASSERT_TRUE(refresh);
    ASSERT_TRUE(refresh->addedProfiles);
    EXPECT_TRUE(refresh->saveNeeded);
    EXPECT_EQ(refresh->addedProfiles->back().aspectRatio, DisplayAspectRatio(5, 4));
    // The new profile stands last and is in use at once, in the same refresh that adds it.
    EXPECT_EQ(refresh->activeAspectRatioProfileID, refresh->addedProfiles->back().id);

    // Known displays add nothing; the flag alone still asks for a save.
    input.screens = {screenAt("WIDE", Rect(0, 0, 2560, 1440), 70)};
    input.aspectProfilesNeedPersistence = true;
    // Planned over the profiles as prepared, without the 5:4 one, since the first plan returned
    // its addition and did not write it into them.
    const auto known = planDisplayRefresh(input, documentWith(library, profiles), stamp());
    ASSERT_TRUE(known);
    EXPECT_FALSE(known->addedProfiles);
    EXPECT_TRUE(known->saveNeeded);
}
