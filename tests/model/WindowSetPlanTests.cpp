/*
 * Exercises the planning behind saved window layouts using values built in memory. Capture turns
 * windows into layout entries that point at cell paths. Restore goes the other way: it picks a
 * screen by score, matches entries to windows, and maps saved paths onto the cells now present,
 * falling back proportionally when a path is gone. The helpers build windows, cells, fingerprints
 * and layouts with just the fields a case varies, and the two halves of a 1000x500 area serve both
 * capture and restore. Further cases bound the time spent on title patterns and check the wait
 * condition and the final message.
 */
#include "model/WindowSetPlan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace marvolan {
namespace {

ResolvedCell cell(std::vector<std::int64_t> path, Rect frame) {
    return {CellPath{std::move(path)}, GridLeaf{}, frame};
}

// The number becomes the windowID, which the ignore predicates and the key checks below compare,
// and the process id is 100 plus it, so windows with different numbers never share a key.
WindowState window(std::uint32_t number, std::string app, std::string title, Rect frame) {
    WindowState state;
    state.key = WindowKey{static_cast<std::int32_t>(100 + number), number};
    state.bundleIdentifier = std::move(app);
    state.title = std::move(title);
    state.frame = frame;
    return state;
}

const IgnoresWindow kIgnoreNone = [](const WindowKey&) { return false; };

// Two halves of a 1000x500 area.
const std::vector<ResolvedCell> kHalves = {cell({0}, Rect(0, 0, 500, 500)),
                                           cell({1}, Rect(500, 0, 500, 500))};

TEST(WindowSetPlan, CaptureTakesEachWindowOnTheAreaToItsNearestCell) {
    const Uuid grid = Uuid::random();
    const std::vector<WindowState> windows = {
        window(1, "app.right", "Right", Rect(600, 50, 300, 300)),
        window(2, "app.untitled", "", Rect(10, 10, 100, 100)),
        window(3, "app.elsewhere", "Away", Rect(2000, 0, 300, 300)),
        window(4, "app.ignored", "Ignored", Rect(10, 10, 100, 100)),
        window(5, "app.overlap", "Partly", Rect(-250, 0, 300, 300)), // overlaps the area's edge
        window(6, "app.tie", "Middle", Rect(400, 0, 200, 500)),      // equally near both halves
    };
    // Window 4 has the same frame as window 2, so its position alone would have it captured; this
    // predicate is what leaves it out.
    const auto ignores = [](const WindowKey& key) { return key.windowID == 4; };
    const auto entries = capturedEntries(windows, Rect(0, 0, 1000, 500), ignores, kHalves, grid);
    // Windows 1, 2, 5 and 6 remain, in the order given: 3 lies off the area and 4 is ignored. This
    // must stop the test on a mismatch, since the lines below index up to entry 3.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (LayoutEntry{"app.right", WindowMatcher::titleContains("Right"),
                                       LayoutTarget::cell(grid, CellPath{{1}})}));
    // An untitled window offers no title to match by, so its entry accepts any window of the
    // application.
    EXPECT_EQ(entries[1].windowMatcher, WindowMatcher::any());
    EXPECT_EQ(entries[2].appBundleID, "app.overlap");
    EXPECT_EQ(entries[3].target.path, CellPath{{0}}); // the first of the tied cells
    // With no cells there is nothing to aim at, so even windows on the area yield no entries.
    EXPECT_TRUE(capturedEntries(windows, Rect(0, 0, 1000, 500), kIgnoreNone, {}, grid).empty());
}

// The resolution is the same for every fingerprint and the remaining fields keep their defaults,
// so scores differ here by refresh rate and name alone.
DisplayFingerprint fingerprint(double refreshRate, std::string name = "Panel") {
    DisplayFingerprint print;
    print.nativeResolution = {2560, 1440};
    print.refreshRate = refreshRate;
    print.name = std::move(name);
    return print;
}

TEST(WindowSetPlan, ScreenScoringPrefersTheFirstOfEqualScoresAndNeedsTheThreshold) {
    const DisplayFingerprint saved = fingerprint(60);
    // Same resolution and arrangement, another name; the refresh rate sets the score.
    const DisplayFingerprint at064 = fingerprint(42, "Other"); // (0.25 + 0.07) / 0.5
    const DisplayFingerprint at090 = fingerprint(60, "Other"); // (0.25 + 0.1) / 0.5 = 0.7
    const DisplayFingerprint same = fingerprint(60);

    // Two identical screens tie for the best score, and the earlier one, index 1, must win over
    // index 2. For the first screen the refresh part is 0.1 x 42/60 = 0.07, which gives 0.64.
    const auto tie = scoreScreens(saved, {at064, same, same});
    EXPECT_EQ(tie.chosen, std::optional<std::size_t>(1));
    ASSERT_EQ(tie.scores.size(), 3u);
    EXPECT_NEAR(tie.scores[0], 0.64, 1e-9);

    // A best score of 0.64 is refused while 0.7 is accepted in the next check, so the threshold
    // lies between them. A lone screen is not chosen merely for being the only one.
    EXPECT_EQ(scoreScreens(saved, {at064}).chosen, std::nullopt);
    EXPECT_EQ(scoreScreens(saved, {at064, at090}).chosen, std::optional<std::size_t>(1));
    EXPECT_EQ(scoreScreens(saved, {}).chosen, std::nullopt);
}

TEST(WindowSetPlan, RemapTable) {
    const Grid threeColumns = Grid::columns("Three", {1, 1, 1}, {}, 1, {});
    Grid leafOnly = threeColumns;
    // A leaf root has no children, so a saved column has no count to be taken as a fraction of.
    leafOnly.root = GridNode(GridLeaf{});
    const std::vector<ResolvedCell> twoColumns = {
        cell({0, 0}, Rect(0, 0, 500, 250)), cell({0, 1}, Rect(0, 250, 500, 250)),
        cell({1}, Rect(500, 0, 500, 500)), cell({kOverlayCellMarker, 0}, Rect(250, 0, 500, 500))};
    // Both ends of the integer range are used as path components, so clamping has to come before
    // any arithmetic that could overflow.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // The index is a position in the cells list, not a column number: column 1 is index 2, because
    // column 0 is split into two cells. Only the first path component counts in a proportional
    // remap. For [1, 5], 1 of 0..2 is ratio 0.5, times the last target column 1 gives 0.5, rounded
    // to 1, hence index 2. Overlay cells match exactly but are not counted as columns; where no
    // ratio can be formed, the first cell is taken and proportional stays false.
    const struct {
        const char* label;
        std::vector<std::int64_t> saved;
        std::vector<ResolvedCell> cells;
        const Grid* source;
        std::optional<std::size_t> index;
        bool proportional;
    } cases[] = {
        {"exact", {0, 1}, twoColumns, &threeColumns, 1, false},
        {"exact overlay cell", {kMax, 0}, twoColumns, &threeColumns, 3, false},
        // [2] of three columns onto columns 0 and 1: ratio 1, position 1.
        {"worked example", {2}, twoColumns, &threeColumns, 2, true},
        {"middle rounds half away from zero", {1, 5}, twoColumns, &threeColumns, 2, true},
        {"first column", {0, 7}, twoColumns, &threeColumns, 0, true},
        {"beyond the last child", {9}, twoColumns, &threeColumns, 2, true},
        {"overlay marker without its cell", {kMax, 9}, twoColumns, &threeColumns, 2, true},
        {"negative", {-5}, twoColumns, &threeColumns, 0, true},
        {"smallest value", {kMin}, twoColumns, &threeColumns, 0, true},
        {"K = 0: overlay cells only", {1}, {twoColumns[3]}, &threeColumns, 0, false},
        {"no source grid", {2}, twoColumns, nullptr, 0, false},
        {"source root is a leaf", {2}, twoColumns, &leafOnly, 0, false},
        {"empty path", {}, twoColumns, &threeColumns, 0, false},
        {"no cells", {0}, {}, &threeColumns, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto result = remappedCell(CellPath{c.saved}, c.cells, c.source);
        // Checked before the values, so an expected index that is empty is never dereferenced.
        ASSERT_EQ(result.has_value(), c.index.has_value()) << c.label;
        if (result) {
            EXPECT_EQ(result->index, *c.index) << c.label;
            EXPECT_EQ(result->proportional, c.proportional) << c.label;
        }
    }
    EXPECT_EQ(describePath(CellPath{{0, 1}}), "[0, 1]");
    EXPECT_EQ(describePath(CellPath{}), "[]");
}

Layout layoutOf(std::vector<LayoutEntry> entries) {
    Layout layout;
    layout.name = "Desk";
    layout.entries = std::move(entries);
    return layout;
}

TEST(WindowSetPlan, RestorePlanMatchesRequestsAndCountsTheUnmatched) {
    const Grid twoColumns = Grid::columns("Two", {1, 1}, {}, 1, {});
    const Uuid id = twoColumns.id;
    const std::vector<WindowState> windows = {
        window(1, "app.editor", "Notes — Editor", Rect(0, 0, 10, 10)),
        window(2, "app.editor", "Other", Rect(0, 0, 10, 10)),
        window(3, "app.ignored", "X", Rect(0, 0, 10, 10)),
    };
    // Window 3 is the sole window of its application, so ignoring it leaves that entry unmatched
    // just as a missing application does.
    const auto ignores = [](const WindowKey& key) { return key.windowID == 3; };
    const Layout layout = layoutOf({
        {"app.editor", WindowMatcher::any(), LayoutTarget::cell(id, CellPath{{0}})},
        {"app.editor", WindowMatcher::any(), LayoutTarget::cell(id, CellPath{{1}})},
        {"app.editor", WindowMatcher::titleContains("NOTES"),
         LayoutTarget::cell(id, CellPath{{5}})},
        {"app.editor", WindowMatcher::titlePattern("^Oth"),
         LayoutTarget::absoluteFrame(Rect(1, 2, 3, 4))},
        {"app.missing", WindowMatcher::any(), LayoutTarget::cell(id, CellPath{{0}})},
        {"app.ignored", WindowMatcher::any(), LayoutTarget::cell(id, CellPath{{0}})},
        {"app.editor", WindowMatcher::titlePattern("("), LayoutTarget::cell(id, CellPath{{0}})},
    });
    // Seven entries give four requests. The last one's pattern is not a valid expression; it
    // counts as unmatched instead of failing the whole plan.
    const RestorePlan plan = planRestore(layout, windows, ignores, kHalves, &twoColumns);
    ASSERT_EQ(plan.requests.size(), 4u);
    // Two `any` entries address the same, frontmost window.
    EXPECT_EQ(plan.requests[0].key.windowID, 1u);
    EXPECT_EQ(plan.requests[1].key.windowID, 1u);
    EXPECT_EQ(plan.requests[0].targetFrame, kHalves[0].frame);
    EXPECT_EQ(plan.requests[1].targetFrame, kHalves[1].frame);
    EXPECT_EQ(plan.requests[2].targetFrame, kHalves[1].frame); // [5] clamped to the last column
    EXPECT_EQ(plan.requests[3].key.windowID, 2u);
    EXPECT_EQ(plan.requests[3].targetFrame, Rect(1, 2, 3, 4));
    EXPECT_EQ(plan.requests[3].minimized, std::nullopt);
    // Names are collected once per application, and app.editor is listed although other entries of
    // it found windows.
    EXPECT_EQ(plan.unmatched, (std::set<std::string>{"app.editor", "app.ignored", "app.missing"}));
    // Paths found exactly leave no line; only [5] needed a remap.
    EXPECT_EQ(plan.remapLines, std::vector<std::string>{"Remapped missing cell path [5] to [1]"});

    // Without cells, cell entries are dropped without counting as unmatched.
    const RestorePlan noCells = planRestore(layoutOf({layout.entries[0], layout.entries[3]}),
                                            windows, kIgnoreNone, {}, nullptr);
    EXPECT_EQ(noCells.requests.size(), 1u);
    EXPECT_TRUE(noCells.unmatched.empty());
}

TEST(WindowSetPlan, ARunawayPatternCostsOneTimeLimitPerRestore) {
    std::vector<WindowState> windows;
    for (std::uint32_t i = 0; i < 50; ++i) {
        // The closing exclamation mark keeps the pattern from ever matching, and the nested
        // repetition makes a backtracking matcher try exponentially many splits of the 40 letters
        // first.
        windows.push_back(window(i, "app.term", std::string(40, 'a') + "!", Rect(0, 0, 10, 10)));
    }
    std::vector<LayoutEntry> entries(20,
                                     LayoutEntry{"app.term", WindowMatcher::titlePattern("^(a+)+$"),
                                                 LayoutTarget::absoluteFrame(Rect(0, 0, 10, 10))});
    const auto start = std::chrono::steady_clock::now();
    const RestorePlan plan = planRestore(layoutOf(entries), windows, kIgnoreNone, {}, nullptr);
    // Without the mend this takes 20 x 50 time limits (100 s); the bound is
    // loose, only against that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(plan.requests.empty());
    EXPECT_EQ(plan.unmatched, std::set<std::string>{"app.term"});
}

TEST(WindowSetPlan, WaitingAndMessage) {
    const Layout layout = layoutOf({{"a", WindowMatcher::any(), {}},
                                    {"b", WindowMatcher::any(), {}},
                                    {"a", WindowMatcher::any(), {}}});
    // An application with several entries is waited for once.
    EXPECT_EQ(layoutApplications(layout), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(everyApplicationHasAWindow({"a", "b"}, {window(1, "a", "", {})}));
    EXPECT_TRUE(
        everyApplicationHasAWindow({"a", "b"}, {window(1, "b", "", {}), window(2, "a", "", {})}));
    // A layout without applications has nothing to wait for, so the condition holds at once.
    EXPECT_TRUE(everyApplicationHasAWindow({}, {}));
    // Two applications are unmatched but the message names one, the first in sorted order rather
    // than as written here.
    EXPECT_EQ(restoredMessage("Desk", 2, 3, {"z.app", "b.app"}),
              "Layout “Desk” restored — 2 of 3 windows (b.app didn’t respond)");
    EXPECT_EQ(restoredMessage("Desk", 0, 0, {}), "Layout “Desk” restored — 0 of 0 windows");
}

} // namespace
} // namespace marvolan
