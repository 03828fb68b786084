/*
 * Pins down the built-in grids: their order, names, identifiers, geometry, and the subdivision and
 * gaps they take from a display class. The library is one shared list that the tests read by
 * position, by name or filtered by class. Names carry much of the weight, since identifiers are
 * derived from them and a lookup compares them exactly. A change to a preset is therefore likely
 * to show up in several of these tests at once.
 */
#include "core/GeometryProfile.h"
#include "core/GridPresetLibrary.h"

#include "GridTestSupport.h"

#include <gmock/gmock.h>

#include <thread>

namespace marvolan {
namespace {

using testing::cellFrames;
using testing::cellNames;
using ::testing::ElementsAre;

// Hands out a reference into the shared library, which stays valid because the list itself is
// returned by reference and outlives the call. A misspelt name throws, so the test stops with that
// name in its message.
const Grid& preset(const std::string& name) {
    for (const auto& grid : GridPresetLibrary::all()) {
        if (grid.name == name) {
            return grid;
        }
    }
    throw std::runtime_error("no built-in grid named " + name);
}

std::vector<std::string> names(const std::vector<Grid>& grids) {
    std::vector<std::string> result;
    for (const auto& grid : grids) {
        result.push_back(grid.name);
    }
    return result;
}

TEST(GridPresetLibrary, HoldsTwentyGridsInLibraryOrder) {
    // The whole list is compared, so adding, renaming or moving a preset needs a change here too.
    // The positions 12 and 16 used below depend on the same order.
    EXPECT_EQ(names(GridPresetLibrary::all()), (std::vector<std::string>{"Full",
                                                                         "Halves",
                                                                         "60/40",
                                                                         "40/60",
                                                                         "Thirds",
                                                                         "Quarters",
                                                                         "Golden",
                                                                         "70/30",
                                                                         "30/40/30",
                                                                         "25/50/25",
                                                                         "20/60/20",
                                                                         "50/25/25",
                                                                         "3\u00D72",
                                                                         "4\u00D72",
                                                                         "5\u00D72",
                                                                         "6\u00D72",
                                                                         "Top 3 \u00B7 Bottom 2",
                                                                         "Stacked halves",
                                                                         "Stacked thirds",
                                                                         "70/30 stacked"}));
    // The exact bytes of the multiplication sign and the middle dot.
    EXPECT_EQ(GridPresetLibrary::all()[12].name, "3\xC3\x97"
                                                 "2");
    // The space after \\xB7 ends the hex escape. In the check above, the literal is cut before the
    // 2 because a hex escape takes in all the hex digits that follow it.
    EXPECT_EQ(GridPresetLibrary::all()[16].name, "Top 3 \xC2\xB7 Bottom 2");
}

TEST(GridPresetLibrary, IsBuiltOnceAndSharedAcrossThreads) {
    // The vector gets its full size before any thread starts, and each thread writes its own slot,
    // so no lock is needed.
    std::vector<const std::vector<Grid>*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&seen, i] { seen[i] = &GridPresetLibrary::all(); });
    }
    for (auto& thread : threads) {
        // All threads must be joined before their slots are read, since the join is what makes
        // their writes visible here.
        thread.join();
    }
    for (const auto* library : seen) {
        // Comparing addresses shows that the calls from all threads got the same object. Equal
        // contents would not rule out several copies.
        EXPECT_EQ(library, &GridPresetLibrary::all());
    }
    EXPECT_EQ(GridPresetLibrary::all(), GridPresetLibrary::all());
}

TEST(GridPresetLibrary, IdentifiersDeriveFromNames) {
    for (const auto& grid : GridPresetLibrary::all()) {
        SCOPED_TRACE(grid.name);
        // Renaming a preset changes its identifier, so anything that stored the old identifier
        // would no longer match it.
        EXPECT_EQ(grid.id, Uuid::forBuiltInGrid(grid.name));
        // The upper half of byte 6 holds the UUID version, 5 for one hashed from a name. The top
        // two bits of byte 8 hold the variant, binary 10, which is 2 after the shift.
        EXPECT_EQ(grid.id.bytes()[6] >> 4, 5);
        EXPECT_EQ(grid.id.bytes()[8] >> 6, 2);
        EXPECT_EQ(grid.overlapOffset, 24);
        EXPECT_FALSE(grid.overlappingCells.has_value());
        for (const auto& cell : grid.cells({0, 0, 100, 100})) {
            EXPECT_TRUE(cell.leaf.size.isRelative());
        }
    }
}

TEST(GridPresetLibrary, RegionNamesAndFrames) {
    struct Case {
        const char* grid;
        Rect frame;
        std::vector<std::string> names;
        std::vector<Rect> frames;
        // Index into the cells in layout order. The other cells are checked not to be primary.
        std::size_t primary;
    };
    // Cells come column by column, so the second quarter lies below the first and not beside it.
    // In the grid with three on top, the height of 900 divides 1 to 2 into 300 and 600, and the
    // primary cell is the first of the larger bottom row, index 3. A height of 1000 makes the
    // 70/30 shares easy to read as 700 and 300.
    const Case cases[] = {
        {"Quarters",
         {0, 0, 200, 100},
         {"Quarters 1.1", "Quarters 1.2", "Quarters 2.1", "Quarters 2.2"},
         {{0, 0, 100, 50}, {0, 50, 100, 50}, {100, 0, 100, 50}, {100, 50, 100, 50}},
         0},
        {"Full", {0, 0, 200, 100}, {"Full 1"}, {{0, 0, 200, 100}}, 0},
        {"Top 3 \u00B7 Bottom 2",
         {0, 0, 1200, 900},
         {"Top 1", "Top 2", "Top 3", "Bottom 1", "Bottom 2"},
         {{0, 0, 400, 300},
          {400, 0, 400, 300},
          {800, 0, 400, 300},
          {0, 300, 600, 600},
          {600, 300, 600, 600}},
         3},
        {"70/30 stacked",
         {0, 0, 100, 1000},
         {"70/30 stacked 1.1", "70/30 stacked 1.2"},
         {{0, 0, 100, 700}, {0, 700, 100, 300}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        const Grid& grid = preset(c.grid);
        const auto cells = grid.cells(c.frame);
        // This has to stop the test on a mismatch, because the loop uses the same index for the
        // expected names and frames.
        ASSERT_EQ(cells.size(), c.names.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].leaf.name, c.names[i]);
            EXPECT_NEAR(cells[i].frame.minX(), c.frames[i].minX(), 1e-9);
            EXPECT_NEAR(cells[i].frame.minY(), c.frames[i].minY(), 1e-9);
            EXPECT_NEAR(cells[i].frame.width(), c.frames[i].width(), 1e-9);
            EXPECT_NEAR(cells[i].frame.height(), c.frames[i].height(), 1e-9);
            EXPECT_EQ(cells[i].leaf.isPrimary, i == c.primary);
        }
    }
    // The full-screen preset is a horizontal split with a single child, not a bare leaf, so code
    // that reads the root as columns handles it like the others.
    const auto* full = preset("Full").root.split();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->axis, SplitAxis::horizontal);
    EXPECT_EQ(full->children.size(), 1u);
    EXPECT_EQ(preset("Thirds").root.split()->ratios, std::vector<double>(3, 1.0 / 3));
}

TEST(GridPresetLibrary, PresetsByDisplayClass) {
    // Filtering keeps the library's order. A grid may belong to several classes, as \"Full\" does
    // for tiny and superWide, but it is absent from portrait, where only stacked layouts appear.
    EXPECT_EQ(names(GridPresetLibrary::presets(DisplayClass::portrait)),
              (std::vector<std::string>{"Stacked halves", "Stacked thirds", "70/30 stacked"}));
    EXPECT_EQ(names(GridPresetLibrary::presets(DisplayClass::tiny)),
              (std::vector<std::string>{"Full", "Halves"}));
    EXPECT_EQ(names(GridPresetLibrary::presets(DisplayClass::superWide)),
              (std::vector<std::string>{"Full", "Thirds", "30/40/30", "25/50/25", "20/60/20",
                                        "50/25/25", "3\u00D72", "4\u00D72", "5\u00D72", "6\u00D72",
                                        "Top 3 \u00B7 Bottom 2"}));
}

TEST(GridPresetLibrary, SubdivisionAndGapsComeFromTheFirstListedClass) {
    struct Case {
        const char* grid;
        DisplayClass profile;
    };
    // Each row names the class whose profile must supply the values. A preset can suit further
    // classes: \"Thirds\" is also offered for superWide, yet it takes its numbers from standard.
    const Case cases[] = {
        {"60/40", DisplayClass::compact},           {"Golden", DisplayClass::standard},
        {"Stacked thirds", DisplayClass::portrait}, {"Full", DisplayClass::tiny},
        {"Thirds", DisplayClass::standard},         {"30/40/30", DisplayClass::wide},
        {"25/50/25", DisplayClass::large},          {"4\u00D72", DisplayClass::wide}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        const auto profile = GeometryProfile::profile(c.profile);
        const Grid& grid = preset(c.grid);
        EXPECT_EQ(grid.fineSubdivision, profile.fineSubdivision);
        // The outer gap is half the inner one, so an inner gap of 8 goes with an outer gap of 4.
        EXPECT_EQ(grid.gaps, GridGaps(profile.innerGap, profile.innerGap / 2, true, true));
    }
    const Grid& top = preset("Top 3 \u00B7 Bottom 2");
    // These are written as plain numbers, so this check would notice a changed profile value,
    // which the loop above would follow without failing.
    EXPECT_EQ(top.fineSubdivision, 20);
    EXPECT_EQ(top.gaps, GridGaps(8, 4, true, true));
}

} // namespace
} // namespace marvolan
