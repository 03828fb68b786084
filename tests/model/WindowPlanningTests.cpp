/*
 * Feeds literal windows, cells and rules to the planning functions and compares the frames,
 * requests, records and messages they return. For Deal and Sweep, a planner turns windows and an
 * area into a plan, the plan supplies requests, and hand-written results take the place of the
 * answers. Record builders then join those results back to the plan or requests by window key,
 * which is why several tests list results out of order. Undo runs the other way, turning saved
 * window states into requests. The small builders at the top keep the case tables short, and tests
 * share only constants and a fixture that each one constructs afresh.
 */
#include "model/WindowPlanning.h"

#include <gtest/gtest.h>

#include <chrono>

namespace marvolan {
namespace {

using namespace WindowPlanning;

// Derives both halves of the key from id, so equal ids give equal keys and different ids never
// collide: id 4 becomes {104, 4}. Expected keys in the undo table rely on this, since they are
// rebuilt from the id alone with an empty frame.
WindowState window(std::uint32_t id, Rect frame, std::string bundle = "org.example.app",
                   std::string title = "", std::int64_t order = 0) {
    WindowState w;
    w.key = {100 + static_cast<std::int32_t>(id), id};
    w.bundleIdentifier = std::move(bundle);
    w.title = std::move(title);
    w.frame = frame;
    w.mostRecentOrder = order;
    return w;
}

// The path holds the zero-based index as a single step, while the name counts from one, so index 0
// gives "Cell 1".
ResolvedCell cell(std::int64_t index, Rect frame, bool primary = false) {
    GridLeaf leaf;
    leaf.name = "Cell " + std::to_string(index + 1);
    leaf.isPrimary = primary;
    return {CellPath{{index}}, leaf, frame};
}

// With only a bundle given, the rule matches an application but sets nothing. Tests use such an
// empty rule to show that a first match still ends the search.
AppRule rule(std::string bundle, std::optional<WindowLimit> maxWidth = std::nullopt,
             bool exclude = false, bool ignore = false) {
    AppRule r;
    r.bundleID = std::move(bundle);
    r.maxWidth = maxWidth;
    r.excludeFromDeal = exclude;
    r.ignoreEntirely = ignore;
    return r;
}

// Success means the last field is empty. The change is optional because Deal and Sweep records are
// built here from success alone, whereas arrangement records need the change itself.
AXMutationResult ok(const WindowKey& key, std::optional<AXFrameMutation> change = std::nullopt) {
    return {key, change, std::nullopt};
}

// A failed result may still carry a change, for a window that moved before its mutation was
// reported as failed. The arrangement record test depends on that combination.
AXMutationResult failed(const WindowKey& key,
                        std::optional<AXFrameMutation> change = std::nullopt) {
    return {key, change, std::string(kWindowNoLongerAvailable)};
}

// Uses the same rectangle for the second and third fields, so a fixture made here never
// distinguishes between them.
AXFrameMutation change(Rect before, Rect actual) {
    return {before, actual, actual, 1};
}

// Fixed id and date are passed into the record builders, so no test depends on a random value or
// the clock.
const Uuid kId{Uuid::Bytes{1}};
const Date kDate{1000};

// Pins the lookup order for a width limit: the first matching rule, then the built-in limit for
// the application, then the default of the display class. An empty optional comes out when none of
// them supplies a limit.
TEST(WindowPlanningLimits, SourcesInOrder) {
    // Wraps the limit in an optional so that it has the same type as the expected column, where
    // nullopt stands for no limit.
    const auto points = [](double w) { return std::optional<WindowLimit>(WindowLimit::points(w)); };
    struct Case {
        const char* name;
        std::vector<AppRule> rules;
        std::string bundle;
        DisplayClass displayClass;
        std::optional<WindowLimit> expected;
    };
    // In the second case the 700 is never reached: the first firefox rule matches, has no limit,
    // and the search moves on to the built-in 1440 instead of the next rule. The percentage case
    // expects 0.5 back as a percentage, so the lookup does not convert it to points.
    const std::vector<Case> cases = {
        {"rule limit wins",
         {rule("firefox", WindowLimit::points(900))},
         "firefox",
         DisplayClass::large,
         points(900)},
        {"first rule without a limit passes to the built-in",
         {rule("firefox"), rule("firefox", WindowLimit::points(700))},
         "firefox",
         DisplayClass::standard,
         points(1440)},
        {"built-in terminal", {}, "xterm", DisplayClass::standard, points(1100)},
        {"class default in points", {}, "org.example.app", DisplayClass::large, points(1600)},
        {"class default none gives nothing",
         {},
         "org.example.app",
         DisplayClass::standard,
         std::nullopt},
        {"percentage rule",
         {rule("org.example.app", WindowLimit::percentage(0.5))},
         "org.example.app",
         DisplayClass::standard,
         WindowLimit::percentage(0.5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(widthLimit(c.rules, c.bundle, c.displayClass), c.expected) << c.name;
    }
}

// A window belongs to the area that contains its centre, with the minimum edge included and the
// maximum edge excluded. With half-open edges, two areas sharing a border cannot both claim one
// window.
TEST(WindowPlanningDeal, EligibilityTable) {
    const Rect area(0, 0, 1000, 800);
    struct Case {
        const char* name;
        Rect frame;
        std::string bundle;
        std::vector<AppRule> rules;
        bool expected;
    };
    // The area spans x from 0 to 1000. A 200 wide frame at x 900 has its centre at 1000 and is
    // out; at x -100 the centre is 0 and is in; at 850 it is 950 and is in, although the frame
    // reaches 1050.
    const std::vector<Case> cases = {
        {"centre inside", {100, 100, 200, 200}, "org.example.app", {}, true},
        {"centre on the maximum edge is outside",
         {900, 100, 200, 200},
         "org.example.app",
         {},
         false},
        {"centre on the minimum edge is inside",
         {-100, 100, 200, 200},
         "org.example.app",
         {},
         true},
        {"straddles but centre inside", {850, 100, 200, 200}, "org.example.app", {}, true},
        {"built-in ignore list", {100, 100, 200, 200}, "com.install4j.tool", {}, false},
        {"excluded from Deal",
         {100, 100, 200, 200},
         "org.example.app",
         {rule("org.example.app", std::nullopt, true)},
         false},
        {"ignored entirely",
         {100, 100, 200, 200},
         "org.example.app",
         {rule("org.example.app", std::nullopt, false, true)},
         false},
        {"first rule wins",
         {100, 100, 200, 200},
         "org.example.app",
         {rule("org.example.app"), rule("org.example.app", std::nullopt, true)},
         true},
        {"rule of another application",
         {100, 100, 200, 200},
         "org.example.app",
         {rule("org.example.other", std::nullopt, true)},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDealEligible(window(1, c.frame, c.bundle), area, c.rules), c.expected)
            << c.name;
    }
}

TEST(WindowPlanningDeal, CellsInsetByHalfTheInnerGap) {
    // Each side loses half of the inner gap, 8 / 2 = 4, so a 400 by 300 cell becomes 392 by 292.
    // The first cell then ends at 396 and the second starts at 404, which leaves the full 8
    // between neighbours. The 20 passed as the second gap plays no part in these frames.
    const auto cells = insetCells({cell(0, {0, 0, 400, 300}), cell(1, {400, 0, 400, 300})},
                                  GridGaps(8, 20, true, true));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].frame, Rect(4, 4, 392, 292));
    EXPECT_EQ(cells[1].frame, Rect(404, 4, 392, 292));
    EXPECT_EQ(cells[1].path, (CellPath{{1}}));
    EXPECT_TRUE(insetCells({}, GridGaps(8, 0, false, false)).empty());
}

// When a limit applies, the target width is the smallest of the window's width, the limit and the
// cell's width, centred in the cell. Height always follows the cell in these cases. Without a
// limit the window's own size is ignored.
TEST(WindowPlanningDeal, FittingTable) {
    struct Case {
        const char* name;
        Rect windowFrame;
        std::string bundle;
        Rect cellFrame;
        DisplayClass displayClass;
        Rect expected;
    };
    // Traced for the first case: min(1600, 1440, 2000) = 1440, and x = (2000 - 1440) / 2 = 280.
    // The 1200 window is already under its limit and is not widened, so x = 400. The 300 wide
    // window has no limit at all and therefore grows to the full 2000.
    const std::vector<Case> cases = {
        {"browser 1600 into 2000",
         {0, 0, 1600, 900},
         "firefox",
         {0, 0, 2000, 1000},
         DisplayClass::standard,
         {280, 0, 1440, 1000}},
        {"browser 1200 into 2000 keeps its width",
         {0, 0, 1200, 900},
         "firefox",
         {0, 0, 2000, 1000},
         DisplayClass::standard,
         {400, 0, 1200, 1000}},
        {"browser 1600 into 1000 takes the cell",
         {0, 0, 1600, 900},
         "firefox",
         {0, 0, 1000, 1000},
         DisplayClass::standard,
         {0, 0, 1000, 1000}},
        {"class none fills the cell exactly",
         {0, 0, 300, 200},
         "org.example.app",
         {0, 0, 2000, 1000},
         DisplayClass::standard,
         {0, 0, 2000, 1000}},
        {"class limit applies",
         {0, 0, 1900, 200},
         "org.example.app",
         {0, 0, 2000, 1000},
         DisplayClass::large,
         {200, 0, 1600, 1000}},
    };
    for (const Case& c : cases) {
        // The area is larger than every window and cell in the table, so each window's centre lies
        // inside it and eligibility cannot affect the fitting result.
        const auto plan = planDeal({window(1, c.windowFrame, c.bundle)}, Rect(0, 0, 3000, 3000),
                                   {cell(0, c.cellFrame)}, 0, {}, c.displayClass);
        ASSERT_EQ(plan.size(), 1u) << c.name;
        EXPECT_EQ(plan[0].targetFrame, c.expected) << c.name;
    }
}

// Expectations refer to plan entries, not to the input windows, so the test holds whichever window
// the plan assigns to which cell.
TEST(WindowPlanningDeal, RecordHoldsTheSucceededWindowsInPlanOrder) {
    const std::vector<WindowState> windows = {window(1, {10, 10, 300, 300}, "a", "", 0),
                                              window(2, {20, 20, 300, 300}, "b", "", 1),
                                              window(3, {30, 30, 300, 300}, "c", "", 2)};
    const std::vector<ResolvedCell> cells = {cell(0, {0, 0, 500, 500}), cell(1, {500, 0, 500, 500}),
                                             cell(2, {0, 500, 500, 500})};
    const auto plan =
        planDeal(windows, Rect(0, 0, 1000, 1000), cells, 1, {}, DisplayClass::standard);
    ASSERT_EQ(plan.size(), 3u);
    const auto requests = dealRequests(plan);
    ASSERT_EQ(requests.size(), 3u);
    // Deal leaves the minimized state unset, which is different from asking for false.
    EXPECT_FALSE(requests[0].minimized.has_value());

    // Answers arrive in finishing order; the middle window failed.
    const std::vector<AXMutationResult> results = {
        ok(plan[2].window.key), failed(plan[1].window.key), ok(plan[0].window.key)};
    // Results are matched by key and the record follows plan order. With the middle window failed,
    // record entry 1 is plan entry 2, so before and after must be read together and not by plan
    // index.
    const auto record = dealRecord(plan, results, 1, kId, kDate);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->operation, "Deal Again");
    ASSERT_EQ(record->before.size(), 2u);
    EXPECT_EQ(record->before[0].key, plan[0].window.key);
    EXPECT_EQ(record->before[0].frame, plan[0].window.frame);
    EXPECT_EQ(record->after[0].frame, plan[0].targetFrame);
    EXPECT_EQ(record->before[1].key, plan[2].window.key);
    EXPECT_EQ(record->after[1].title, plan[2].window.title);

    // With no success there is nothing to undo, so no record is made. The number before the id
    // picks the name: 0 gives "Deal" and 1 gives "Deal Again".
    EXPECT_FALSE(dealRecord(plan, {failed(plan[0].window.key)}, 0, kId, kDate).has_value());
    EXPECT_EQ(dealRecord(plan, {ok(plan[0].window.key)}, 0, kId, kDate)->operation, "Deal");
}

TEST(WindowPlanningDeal, ElapsedTimeNeverNegative) {
    const auto t = std::chrono::steady_clock::time_point(std::chrono::seconds(50));
    // Whole milliseconds are cut off, not rounded: 12,999 microseconds give 12. An end before the
    // start gives 0, so a message cannot show a negative time.
    EXPECT_EQ(elapsedMilliseconds(t, t + std::chrono::microseconds(12'999)), 12);
    EXPECT_EQ(elapsedMilliseconds(t, t - std::chrono::seconds(1)), 0);
    EXPECT_EQ(dealMessage(2, 17), "Dealt 2 windows in 17 ms");
}

// ---- Sweep ----------------------------------------------------------------

struct SweepFixture {
    Rect area{0, 25, 1920, 1055};
    // All windows keep order 0, so their position in this list is what puts window 1 in front.
    // Window 2 has its centre at x 2250, beyond the area's right edge at 1920. Tests index into
    // this list, so new windows belong at the end.
    std::vector<WindowState> windows = {
        window(1, {100, 100, 1800, 900}, "firefox"), // frontmost, kept
        window(2, {2000, 100, 500, 500}),            // other display
        window(3, {300, 300, 500, 500}, "com.install4j.tool"),
        window(4, {400, 400, 500, 500}),
    };
    // The planner receives the ignore decision as a function, here backed by the built-in list
    // alone.
    std::function<bool(const WindowState&)> ignored = [](const WindowState& w) {
        return BuiltInAppRules::shouldIgnore(w.bundleIdentifier);
    };
};

// The first remaining candidate is kept and resized, and the others are minimized. Windows outside
// the area or ignored get no request at all.
TEST(WindowPlanningSweep, CandidatesKeptTargetAndRequests) {
    SweepFixture f;
    const auto plan = planSweep(f.windows, f.area, f.ignored, false, {}, DisplayClass::standard);
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(plan->candidates.size(), 2u);
    EXPECT_EQ(plan->candidates[0].key.windowID, 1u);
    EXPECT_EQ(plan->candidates[1].key.windowID, 4u);
    // The built-in limit cuts 1800 to 1440, x = (1920 - 1440) / 2 = 240, and the height is that of
    // the area.
    EXPECT_EQ(plan->keptTarget, Rect(240, 25, 1440, 1055));
    ASSERT_EQ(plan->requests.size(), 2u);
    EXPECT_EQ(plan->requests[0].targetFrame, plan->keptTarget);
    // Comparing the optional with false also requires a value to be present, so the kept window is
    // explicitly asked to be unminimized. An unset state would fail here.
    EXPECT_EQ(plan->requests[0].minimized, false);
    // A window that is only minimized gets no target frame, so its frame is left alone for a later
    // restore.
    EXPECT_FALSE(plan->requests[1].targetFrame.has_value());
    EXPECT_EQ(plan->requests[1].minimized, true);
}

// The fourth argument selects the variant that keeps the front window where it is. Its request
// still names a frame, equal to the current one.
TEST(WindowPlanningSweep, OthersKeepsTheFrameAndUnlimitedFillsTheArea) {
    SweepFixture f;
    const auto others = planSweep(f.windows, f.area, f.ignored, true, {}, DisplayClass::standard);
    EXPECT_EQ(others->keptTarget, f.windows[0].frame);
    EXPECT_EQ(others->requests[0].targetFrame, f.windows[0].frame);
    // An application without a limit on a class without one fills the area.
    const auto unlimited =
        planSweep({f.windows[3]}, f.area, f.ignored, false, {}, DisplayClass::standard);
    EXPECT_EQ(unlimited->keptTarget, f.area);
    // A rule's limit comes first.
    const auto ruled = planSweep(f.windows, f.area, f.ignored, false,
                                 {rule("firefox", WindowLimit::points(1000))}, DisplayClass::large);
    // The rule's 1000 beats both the built-in limit and the large class default; x = (1920 - 1000)
    // / 2 = 460.
    EXPECT_EQ(ruled->keptTarget, Rect(460, 25, 1000, 1055));
    // The only window is on the other display, so no candidate is left and there is no plan, as
    // opposed to an empty one.
    EXPECT_FALSE(planSweep({f.windows[1]}, f.area, f.ignored, false, {}, DisplayClass::standard)
                     .has_value());
}

// The record covers every window that succeeded, while the count covers only the minimized ones.
// Three successes therefore give three entries but a count of 2.
TEST(WindowPlanningSweep, RecordAndCount) {
    SweepFixture f;
    f.windows.push_back(window(5, {500, 500, 300, 300}));
    const auto plan = planSweep(f.windows, f.area, f.ignored, false, {}, DisplayClass::standard);
    ASSERT_EQ(plan->candidates.size(), 3u);
    const WindowKey kept = plan->candidates[0].key;
    const WindowKey second = plan->candidates[1].key;
    const WindowKey third = plan->candidates[2].key;

    const auto all = std::vector{ok(third), ok(kept), ok(second)};
    const auto record = sweepRecord(*plan, all, false, kId, kDate);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->operation, "Sweep");
    ASSERT_EQ(record->after.size(), 3u);
    EXPECT_EQ(record->before[0].key, kept);
    EXPECT_EQ(record->after[0].frame, plan->keptTarget);
    EXPECT_FALSE(record->after[0].isMinimized);
    // A minimized window's after state keeps its old frame and changes only the flag, because its
    // request carried no frame.
    EXPECT_EQ(record->after[1].frame, plan->candidates[1].frame);
    EXPECT_TRUE(record->after[1].isMinimized);
    EXPECT_EQ(sweptCount(*plan, all), 2);

    // The kept window failed: the two minimized ones still count.
    const auto keptFailed = std::vector{failed(kept), ok(second), ok(third)};
    EXPECT_EQ(sweptCount(*plan, keptFailed), 2);
    // The kept window failed, so it drops out of the record, yet the two others are still recorded
    // and can be undone.
    EXPECT_EQ(sweepRecord(*plan, keptFailed, true, kId, kDate)->operation, "Sweep Others");
    EXPECT_EQ(sweepRecord(*plan, keptFailed, true, kId, kDate)->before.size(), 2u);

    // Everything failed: no record, nothing counted.
    const auto none = std::vector{failed(kept), failed(second), failed(third)};
    EXPECT_FALSE(sweepRecord(*plan, none, false, kId, kDate).has_value());
    EXPECT_EQ(sweptCount(*plan, none), 0);
    EXPECT_EQ(sweepMessage(0), "Swept 0 windows");
}

// ---- Arrangement ----------------------------------------------------------

TEST(WindowPlanningArrangement, AnchorsTable) {
    const std::vector<WindowState> windows = {window(1, {0, 0, 100, 100}, "a", "", 0),
                                              window(2, {0, 0, 100, 100}, "a", "", 1),
                                              window(3, {0, 0, 100, 100}, "a", "", 2)};
    struct Case {
        const char* name;
        WindowKey anchor;
        std::size_t expected;
    };
    // The anchor is returned as an index into the list. An unknown key falls back to index 0 so
    // that some window still gets the primary place.
    const std::vector<Case> cases = {
        {"front window", windows[0].key, 0},
        {"back window", windows[2].key, 2},
        {"not among them: the front one", {999, 999}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arrangementAnchor(windows, c.anchor), c.expected) << c.name;
    }
    // An empty list has no index to fall back to, so the result is empty and callers must check
    // it.
    EXPECT_EQ(arrangementAnchor({}, windows[0].key), std::nullopt);
}

// The anchor's request comes first whatever its place in the list, and the rest follow in their
// own order.
TEST(WindowPlanningArrangement, GridPutsTheAnchorInThePrimaryCellAndCascadesTheRest) {
    const std::vector<WindowState> windows = {window(1, {0, 0, 100, 100}, "a", "", 0),
                                              window(2, {0, 0, 100, 100}, "a", "", 1),
                                              window(3, {0, 0, 100, 100}, "a", "", 2)};
    // The primary cell is deliberately not the first one, so the test fails if the anchor is
    // simply put into cell 0.
    const std::vector<ResolvedCell> cells = {cell(0, {0, 0, 500, 1000}),
                                             cell(1, {500, 0, 500, 1000}, true)};
    const auto requests = gridArrangementRequests(windows, 2, cells);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].key, windows[2].key);
    EXPECT_EQ(requests[0].targetFrame, cells[1].frame);
    EXPECT_EQ(requests[1].key, windows[0].key);
    EXPECT_EQ(requests[1].targetFrame, cells[0].frame);
    EXPECT_EQ(requests[2].key, windows[1].key);
    // Two windows share the single remaining cell, so the second must be shifted to stay visible.
    // Only the difference is checked, not the size of the shift.
    EXPECT_NE(requests[2].targetFrame, requests[1].targetFrame);
}

// With three windows and two tiles the third window gets no request and stays where it is.
TEST(WindowPlanningArrangement, TilesPairUpToTheShorterList) {
    const std::vector<WindowState> windows = {window(1, {}, "a"), window(2, {}, "a"),
                                              window(3, {}, "a")};
    const auto requests =
        tiledArrangementRequests(windows, {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].key, windows[1].key);
    EXPECT_EQ(requests[1].targetFrame, Rect(10, 0, 10, 10));
}

// What decides an entry is whether the result carries a change, not whether it succeeded. Window 3
// failed but had moved, so it must be undoable; window 2 succeeded without a change and is left
// out.
TEST(WindowPlanningArrangement, RecordInRequestOrderWhateverTheFinishingOrder) {
    const std::vector<AXMutationRequest> requests = {frameRequest({1, 1}, {0, 0, 10, 10}),
                                                     frameRequest({2, 2}, {10, 0, 10, 10}),
                                                     frameRequest({3, 3}, {20, 0, 10, 10})};
    const std::vector<AXMutationResult> results = {
        failed({3, 3}, change({5, 5, 50, 50}, {20, 0, 11, 10})), ok({2, 2}),
        ok({1, 1}, change({1, 1, 50, 50}, {0, 0, 10, 10}))};
    const auto record = arrangementRecord(requests, results, "org.example.app", kId, kDate);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->operation, "Arrange App Windows");
    ASSERT_EQ(record->before.size(), 2u);
    EXPECT_EQ(record->before[0].key, (WindowKey{1, 1}));
    EXPECT_EQ(record->before[0].frame, Rect(1, 1, 50, 50));
    EXPECT_EQ(record->before[0].bundleIdentifier, "org.example.app");
    // Requests carry no title or order, so these stay at their defaults. Undo therefore has to
    // find such windows by key.
    EXPECT_EQ(record->before[0].title, "");
    EXPECT_EQ(record->before[0].mostRecentOrder, 0);
    EXPECT_EQ(record->after[1].key, (WindowKey{3, 3}));
    // The after frame is the one the window really took, 11 wide, and not the requested 10.
    EXPECT_EQ(record->after[1].frame, Rect(20, 0, 11, 10));
    EXPECT_EQ(movedCount(results), 2);
    EXPECT_FALSE(arrangementRecord(requests, {ok({1, 1})}, "x", kId, kDate).has_value());
    EXPECT_EQ(arrangementMessage(3, "Firefox"), "Arranged 3 Firefox windows");
}

// ---- One-window frames ------------------------------------------------------

TEST(WindowPlanningFrames, MoveToDisplay) {
    // The areas differ in both width and height, so each axis has its own scale: 2560 / 1920
    // across and 1415 / 1055 down.
    const Rect source(0, 25, 1920, 1055);
    const Rect target(1920, 25, 2560, 1415);
    const auto moved = moveToDisplayFrame({0, 25, 960, 540}, source, target);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->origin, (Point{1920, 25}));
    // Half of the source width stays half of the target: 960 * 2560 / 1920 = 1280. The height
    // ratio is not a round number, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(moved->width(), 1280);
    EXPECT_DOUBLE_EQ(moved->height(), 1415.0 * 540 / 1055);

    // Wider than its source: capped at the destination and clamped inside it.
    const auto wide = moveToDisplayFrame({-100, 25, 2100, 500}, source, target);
    // Scaling gives a width of 2800, cut to 2560, and a left edge of about 1787, which is pushed
    // right to 1920.
    EXPECT_EQ(wide->minX(), 1920);
    EXPECT_EQ(wide->width(), 2560);

    // Either area being empty gives no frame. For the source this also avoids dividing by a zero
    // width or height.
    for (const Rect& empty : {Rect(0, 0, 0, 100), Rect(5, 5, 0, 0), Rect::null()}) {
        EXPECT_EQ(moveToDisplayFrame({0, 25, 960, 540}, empty, target), std::nullopt);
        EXPECT_EQ(moveToDisplayFrame({0, 25, 960, 540}, source, empty), std::nullopt);
    }
}

TEST(WindowPlanningFrames, CentreAndFill) {
    const Rect area(0, 25, 1920, 1055);
    // The spare height is 1055 - 600 = 455. With true, two fifths of it go above the window: 25 +
    // 182 = 207. With false it is split evenly: 25 + 227.5 = 252.5, with no rounding. Both centre
    // horizontally at 460.
    EXPECT_EQ(centreFrame({5, 5, 1000, 600}, area, true), Rect(460, 207, 1000, 600));
    EXPECT_EQ(centreFrame({5, 5, 1000, 600}, area, false), Rect(460, 252.5, 1000, 600));
    // A window larger than the area is first cut to the area's size, which leaves no spare room to
    // distribute.
    EXPECT_EQ(centreFrame({5, 5, 3000, 2000}, area, true), area);
    // The limit cuts 1200 to 1100, so x = (1920 - 1100) / 2 = 410. Without a limit the window
    // takes the whole area, even though it was narrower.
    EXPECT_EQ(fillFrame({0, 0, 1200, 400}, area, WindowLimit::points(1100)),
              Rect(410, 25, 1100, 1055));
    EXPECT_EQ(fillFrame({0, 0, 1200, 400}, area, WindowLimit::none()), area);
}

// The record is built from a key and a change alone, so the application, title and order remain at
// their defaults. It is returned directly, not as an optional, because the caller already has a
// change in hand.
TEST(WindowPlanningFrames, OneWindowRecord) {
    const auto record =
        oneWindowRecord({7, 8}, change({1, 2, 3, 4}, {5, 6, 7, 8}), "Fill", kId, kDate);
    EXPECT_EQ(record.operation, "Fill");
    ASSERT_EQ(record.before.size(), 1u);
    EXPECT_EQ(record.before[0].key, (WindowKey{7, 8}));
    EXPECT_EQ(record.before[0].frame, Rect(1, 2, 3, 4));
    EXPECT_EQ(record.after[0].frame, Rect(5, 6, 7, 8));
    EXPECT_EQ(record.after[0].bundleIdentifier, "");
    EXPECT_TRUE(record.after[0].isResizable);
    EXPECT_EQ(record.after[0].mostRecentOrder, 0);
}

// ---- Undo -----------------------------------------------------------------

std::vector<WindowKey> keys(const std::vector<AXMutationRequest>& requests) {
    std::vector<WindowKey> result;
    // Keeps request order, so the undo table checks the order of the requests as well as the
    // matching.
    for (const auto& r : requests) {
        result.push_back(r.key);
    }
    return result;
}

// Matching takes two steps: a saved window whose key is still live claims that window, and only
// then do the others look for an unclaimed live window of the same application and title. Requests
// come out in saved order.
TEST(WindowPlanningUndo, RestoreMatchingTable) {
    const auto term = [](std::uint32_t id, Rect frame) {
        return window(id, frame, "xterm", "bash");
    };
    const auto untitled = [](std::uint32_t id, Rect frame) {
        return window(id, frame, "xterm", "");
    };
    struct Case {
        const char* name;
        std::vector<WindowState> saved;
        std::vector<WindowState> live;
        std::vector<WindowKey> expected;
    };
    // In the fourth case saved 5 is gone and live 2 is the first with its title, but 2 belongs to
    // its own saved entry, so 5 gets 6. Matching in one pass would hand 2 to the wrong entry. In
    // the last case the application and title are empty, so nothing is matched and the request
    // keeps the saved key, even though that window is not live.
    const std::vector<Case> cases = {
        {"same-titled windows still open keep their own keys",
         {term(2, {0, 0, 10, 10}), term(1, {10, 0, 10, 10})},
         {term(1, {}), term(2, {})},
         {term(2, {}).key, term(1, {}).key}},
        {"arrangement records carry no title",
         {untitled(3, {}), untitled(1, {}), untitled(2, {})},
         {term(1, {}), term(2, {}), term(3, {})},
         {term(3, {}).key, term(1, {}).key, term(2, {}).key}},
        {"reopened windows matched by title, each once",
         {term(1, {}), term(2, {})},
         {term(7, {}), window(8, {}, "xterm", "other"), term(9, {})},
         {term(7, {}).key, term(9, {}).key}},
        {"a live key keeps its window from an earlier fallback",
         {term(5, {}), term(2, {})},
         {term(2, {}), term(6, {})},
         {term(6, {}).key, term(2, {}).key}},
        {"a one-window record only matches its own key",
         {window(4, {}, "", "")},
         {term(1, {})},
         {window(4, {}, "", "").key}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keys(restoreRequests(c.saved, c.live)), c.expected) << c.name;
    }
}

TEST(WindowPlanningUndo, RequestsCarryTheSavedFrameAndMinimizedState) {
    WindowState saved = window(1, {1, 2, 3, 4});
    saved.isMinimized = true;
    const auto requests = restoreRequests({saved}, {saved});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].targetFrame, Rect(1, 2, 3, 4));
    // Undo restores the minimized state along with the frame, so a window that was minimized
    // before the operation returns to that state.
    EXPECT_EQ(requests[0].minimized, true);
    // The suffix is successes over all results, here one of two.
    EXPECT_EQ(restoreMessage("Undid Deal", {ok({1, 1}), failed({2, 2})}), "Undid Deal — 1/2");
}

} // namespace
} // namespace marvolan
