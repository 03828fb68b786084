// The model's display state and screen-ratio pages over fake screens: grid
// choices and their memory, cycling, connected displays and the profile
// edits with what they save.
#include "ModelTestSupport.h"
#include "ScreenFixtures.h"

#include "core/GridPresetLibrary.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ModelFixture;
using testing::screenAt;

const Grid& named(const AppModel& model, const std::string& name) {
    for (const Grid& grid : model.configuration.grids) {
        if (grid.name == name) {
            return grid;
        }
    }
    throw std::runtime_error("no grid " + name);
}

const AspectRatioProfile& profileFor(const AppModel& model, const std::string& ratio) {
    for (const AspectRatioProfile& p : *model.aspectRatioProfiles) {
        if (p.aspectRatio.id() == ratio) {
            return p;
        }
    }
    throw std::runtime_error("no profile " + ratio);
}

// A 2560x1440 (16:9) primary with a 1280x1024 (5:4) screen to its right.
struct TwoScreens : ::testing::Test {
    void SetUp() override {
        fixture.fakes.displays.setScreens({screenAt("WIDE", Rect(0, 0, 2560, 1440), 70),
                                           screenAt("OLD", Rect(2560, 0, 1280, 1024), 71)});
        fixture.fakes.pointer.moveTo({100, 100});
    }
    AppModel& model() {
        AppModel& m = fixture.model ? *fixture.model : fixture.make();
        return m;
    }
    ModelFixture fixture;
};

} // namespace

TEST_F(TwoScreens, RefreshAddsTheMissingProfileAndSavesOnce) {
    AppModel& m = model();
    EXPECT_TRUE(m.aspectProfilesNeedPersistence); // seeded at start
    fixture.fakes.scheduler.runPending();         // saves of one turn are written at its end
    const int writes = fixture.fakes.configurationStore.localWrites;
    m.refreshDisplayGeometry();
    EXPECT_FALSE(m.aspectProfilesNeedPersistence);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 1);
    EXPECT_NO_THROW(profileFor(m, "5:4"));
    EXPECT_EQ(m.configuration.aspectRatioProfiles, *m.aspectRatioProfiles);
    EXPECT_EQ(*m.activeAspectRatioProfileID, profileFor(m, "16:9").id);
    ASSERT_TRUE(*m.activeGrid);
    EXPECT_EQ((*m.activeGrid)->id, profileFor(m, "16:9").defaultGridID);
    m.refreshDisplayGeometry();
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 1);
}

TEST_F(TwoScreens, ChoosingAGridMakesItTheProfilesDefaultAndFirstWhenNew) {
    AppModel& m = model();
    m.refreshDisplayGeometry();
    const AspectRatioProfile before = profileFor(m, "16:9");
    const Grid& listed = named(m, "Thirds");
    m.selectGrid(listed);
    EXPECT_EQ(*m.lastActionMessage, "Grid: Thirds");
    EXPECT_EQ(profileFor(m, "16:9").defaultGridID, listed.id);
    EXPECT_EQ(profileFor(m, "16:9").paletteGridIDs, before.paletteGridIDs); // already listed

    const Grid& unlisted = named(m, "Golden");
    m.selectGrid(unlisted);
    EXPECT_EQ(profileFor(m, "16:9").paletteGridIDs.front(), unlisted.id);
    m.refreshDisplayGeometry();
    EXPECT_EQ((*m.activeGrid)->id, unlisted.id);
    EXPECT_EQ(m.configuration.aspectRatioProfiles, *m.aspectRatioProfiles);
}

TEST_F(TwoScreens, CycleWrapsAndStartsOverFromAnUnlistedGrid) {
    AppModel& m = model();
    m.refreshDisplayGeometry();
    const std::vector<Grid> grids = *m.availableGrids;
    ASSERT_GE(grids.size(), 3u);
    m.selectGrid(grids.back());
    m.cycleGrid();
    EXPECT_EQ((*m.activeGrid)->id, grids.front().id);
    EXPECT_EQ(*m.lastActionMessage, "Grid: " + grids.front().name);
    m.cycleGrid();
    EXPECT_EQ((*m.activeGrid)->id, grids[1].id);
}

// Thousands of cycles in one turn (URLs handed over in one call) read the
// displays and the pointer once, save twice, and end where as many cycles
// one per turn end: (start + count) mod the number of grids.
TEST_F(TwoScreens, ABurstOfCyclesInOneTurnReadsTheDisplaysOnceAndEndsWhereSingleCyclesWould) {
    AppModel& m = model();
    m.refreshDisplayGeometry();
    fixture.fakes.scheduler.runPending();
    const std::vector<Grid> grids = *m.availableGrids;
    ASSERT_GE(grids.size(), 3u);
    m.selectGrid(grids.front());
    fixture.fakes.scheduler.runPending();
    constexpr std::size_t kBurst = 5000;
    const Grid expected = grids[kBurst % grids.size()];

    const int reads = fixture.fakes.displays.reads();
    const int pointerQueries = fixture.fakes.pointer.queries();
    const int writes = fixture.fakes.configurationStore.localWrites;
    for (std::size_t i = 0; i < kBurst; ++i) {
        m.cycleGrid();
    }
    EXPECT_EQ(fixture.fakes.displays.reads(), reads + 1);
    EXPECT_EQ(fixture.fakes.pointer.queries(), pointerQueries + 1);
    EXPECT_EQ((*m.activeGrid)->id, expected.id);
    EXPECT_EQ(*m.lastActionMessage, "Grid: " + expected.name);
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 1);
    fixture.fakes.scheduler.runPending();
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 2);
    EXPECT_EQ(profileFor(m, "16:9").defaultGridID, expected.id);

    // The same count one per turn ends on the same grid.
    m.selectGrid(grids.front());
    for (std::size_t i = 0; i < grids.size() * 2 + 1; ++i) {
        m.cycleGrid();
        fixture.fakes.scheduler.runPending();
    }
    EXPECT_EQ((*m.activeGrid)->id, grids[(grids.size() * 2 + 1) % grids.size()].id);
}

// A later turn, or a refresh in between (a display change settled), reads
// the displays anew: a cycle never works on screens it read before them.
TEST_F(TwoScreens, ACycleAfterTheTurnOrARefreshReadsTheDisplaysAnew) {
    AppModel& m = model();
    m.refreshDisplayGeometry();
    m.cycleGrid();
    fixture.fakes.scheduler.runPending();
    // The pointer goes to the 5:4 screen: the next turn cycles its grids.
    fixture.fakes.pointer.moveTo({3000, 100});
    m.cycleGrid();
    EXPECT_EQ(*m.activeAspectRatioProfileID, profileFor(m, "5:4").id);
    // Within the turn: the 16:9 screen comes back under the pointer, and a
    // refresh (as a settled display change makes) is what the cycle uses.
    fixture.fakes.pointer.moveTo({100, 100});
    m.cycleGrid();
    EXPECT_EQ(*m.activeAspectRatioProfileID, profileFor(m, "5:4").id);
    m.refreshDisplayGeometry();
    m.cycleGrid();
    EXPECT_EQ(*m.activeAspectRatioProfileID, profileFor(m, "16:9").id);
}

TEST(AppModelDisplays, WithoutScreensSelectingStillShowsTheGridAndCyclingDoesNothing) {
    ModelFixture fixture;
    AppModel& m = fixture.make();
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    const int writes = fixture.fakes.configurationStore.localWrites;
    m.cycleGrid();
    EXPECT_EQ(*m.lastActionMessage, "Ready");
    const Grid grid = GridPresetLibrary::all().front();
    m.selectGrid(grid);
    EXPECT_EQ((*m.activeGrid)->id, grid.id);
    EXPECT_EQ(*m.lastActionMessage, "Grid: " + grid.name);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes);
    EXPECT_TRUE(m.configuration.activeGrids.selections().empty());
}

TEST_F(TwoScreens, ConnectedDisplaysOfAProfile) {
    AppModel& m = model();
    m.refreshDisplayGeometry();
    const auto wide = m.connectedDisplays(profileFor(m, "16:9").id);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].id, "0-WIDE-2560x1440");
    EXPECT_EQ(wide[0].logicalSize, (Size2D{2560, 1440}));
    const auto old = m.connectedDisplays(profileFor(m, "5:4").id);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].id, "1-OLD-1280x1024");
    EXPECT_TRUE(m.connectedDisplays(Uuid::random()).empty());
}

TEST_F(TwoScreens, ProfileEditsAndWhatTheyRefuse) {
    AppModel& m = model();
    m.refreshDisplayGeometry();
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    int writes = fixture.fakes.configurationStore.localWrites;
    EXPECT_EQ(m.addAspectRatio(1920, 1080), profileFor(m, "16:9").id);
    EXPECT_FALSE(m.addAspectRatio(0, 9));
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes);
    const auto fourThree = m.addAspectRatio(4, 3);
    ASSERT_TRUE(fourThree);
    EXPECT_EQ(m.aspectRatioProfiles->back().aspectRatio.id(), "4:3");
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, ++writes);

    // Common ratios and ratios of connected displays stay.
    m.removeAspectRatioProfile(profileFor(m, "16:10").id);
    m.removeAspectRatioProfile(profileFor(m, "5:4").id);
    EXPECT_NO_THROW(profileFor(m, "16:10"));
    EXPECT_NO_THROW(profileFor(m, "5:4"));
    m.removeAspectRatioProfile(*fourThree);
    EXPECT_THROW(profileFor(m, "4:3"), std::runtime_error);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, ++writes);

    const AspectRatioProfile wide = profileFor(m, "16:9");
    m.setPaletteGrid(wide.defaultGridID, false, wide.id); // the default stays
    EXPECT_EQ(profileFor(m, "16:9").paletteGridIDs, wide.paletteGridIDs);
    const Uuid shown = wide.paletteGridIDs.back();
    fixture.fakes.wallClock = fixture.fakes.wallClock.addingSeconds(5);
    m.setPaletteGrid(shown, true, wide.id); // already shown: still stamped and saved
    EXPECT_EQ(profileFor(m, "16:9").paletteGridIDs, wide.paletteGridIDs);
    EXPECT_GT(profileFor(m, "16:9").modifiedAt.secondsSinceReferenceDate,
              wide.modifiedAt.secondsSinceReferenceDate);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, ++writes);
    m.setPaletteGrid(shown, false, wide.id);
    EXPECT_EQ(std::count(profileFor(m, "16:9").paletteGridIDs.begin(),
                         profileFor(m, "16:9").paletteGridIDs.end(), shown),
              0);

    const Grid& golden = named(m, "Golden");
    m.setDefaultGrid(golden.id, wide.id);
    EXPECT_EQ(profileFor(m, "16:9").paletteGridIDs.front(), golden.id);
    EXPECT_EQ((*m.activeGrid)->id, golden.id); // the refresh follows the new default
    m.setDefaultGrid(Uuid::random(), wide.id);
    EXPECT_EQ(profileFor(m, "16:9").defaultGridID, golden.id);
}

} // namespace marvolan
