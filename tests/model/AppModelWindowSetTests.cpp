/*
 * Tests how sets of windows are captured, kept and restored, from the flags and names of stored
 * sets to complete restores over two displays. A restore picks the display that best matches the
 * saved one, launches or waits for missing applications, lists the windows and then asks the
 * window layer to move them. The scripted layer answers at once from a list the test owns, and it
 * records the calls, which is how the tests see what would have been moved. Work is queued, so
 * most tests run the scheduler before they look at results. Messages and log lines tell which way
 * a restore went.
 */
#include "ModelTestSupport.h"
#include "ScreenFixtures.h"
#include "ScriptedWindowOperations.h"

#include "core/MarvolanLog.h"
#include "model/DisplayRefresh.h"
#include "model/WindowSetPlan.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>

namespace marvolan {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;
using testing::ScriptedCall;
using testing::ScriptedCallKind;
using testing::ScriptedWindowOperations;

// The id is given by its first byte, with the other bytes zero, so sets built with different
// numbers have different ids and equality can be checked exactly.
Layout layoutNamed(std::string name, std::uint8_t id) {
    Layout layout;
    Uuid::Bytes bytes{};
    bytes[0] = id;
    layout.id = Uuid(bytes);
    layout.name = std::move(name);
    return layout;
}

// Setting two flags publishes the list twice, once per flag, yet the saves requested within one
// turn are merged into one write.
TEST(AppModelWindowSetTest, SettersChangeTwoFlagsInTwoStepsAndSave) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    model.layouts = {layoutNamed("Desk", 1), layoutNamed("Couch", 2)};
    int changes = 0;
    const auto subscription = model.layouts.subscribe([&](const auto&) { ++changes; });
    // Reset after subscribing, so that a call made by the subscription itself would not be counted
    // as a change.
    changes = 0;
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    const int writes = fixture.fakes.configurationStore.localWrites;

    model.setLayoutAutomation(model.layouts->at(1).id, true, true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(model.layouts->at(1).applyOnDisplayChange);
    EXPECT_TRUE(model.layouts->at(1).applyOnWake);
    EXPECT_FALSE(model.layouts->at(0).applyOnWake);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 1);
    EXPECT_EQ(model.configuration.layouts, *model.layouts);

    // This change requests the second save of the test. It is still queued here and is written by
    // the last run of the queue.
    model.setLayoutOptions(model.layouts->at(0).id, true, false);
    EXPECT_TRUE(model.layouts->at(0).launchMissingApps);
    EXPECT_FALSE(model.layouts->at(0).ignoreMissingApps);

    changes = 0;
    // An unknown id changes nothing and publishes nothing. The total of two writes below belongs
    // to the two setter calls before it, so this call has added none.
    model.setLayoutAutomation(layoutNamed("Nobody", 9).id, true, false);
    EXPECT_EQ(changes, 0);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 2);
}

// New sets go in at the front, and beyond eight the oldest falls off the end. After nine entries
// the list runs from "Recent 9" to "Recent 2", with "Recent 1" gone, and the user defaults hold
// the same list.
TEST(AppModelWindowSetTest, NineCapturesKeepTheEightNewest) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    for (std::uint8_t i = 1; i <= 9; ++i) {
        model.recordRecentArrangement(layoutNamed("Recent " + std::to_string(i), i));
    }
    ASSERT_EQ(model.recentArrangements->size(), 8u);
    EXPECT_EQ(model.recentArrangements->front().name, "Recent 9");
    EXPECT_EQ(model.recentArrangements->back().name, "Recent 2");
    const auto stored = fixture.fakes.userDefaults.dataValue("layouts.recent");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(decodeJson<std::vector<Layout>>(*stored), *model.recentArrangements);
}

// The comparison folds letter case beyond ASCII, so É finds é, but it keeps accents, so e does
// not. The queue is never run here, which is why a successful search leaves the message at
// "Ready".
TEST(AppModelWindowSetTest, ByNameIgnoresLetterCaseAndSaysWhenNothingMatches) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    model.layouts = {layoutNamed("Work Désk", 1)};
    model.applyLayout(std::string("WORK DÉSK"));
    EXPECT_EQ(*model.lastActionMessage, "Ready"); // found: the restore reports itself
    model.applyLayout(std::string("Work Desk"));
    EXPECT_EQ(*model.lastActionMessage, "No layout named “Work Desk” was found"); // accents count
}

// The argument tells a wake from a change of displays. On a wake the set flagged for display
// changes is not used, so just the general message appears. On a change the plain set is passed
// over and "Docked" is chosen.
TEST(AppModelWindowSetTest, DisplayChangeRestoresTheFirstFlaggedSetOnly) {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    Layout onChange = layoutNamed("Docked", 1);
    onChange.applyOnDisplayChange = true;
    model.layouts = {layoutNamed("Plain", 2), onChange};

    model.handleDisplayConfigurationChange(true);
    EXPECT_EQ(*model.lastActionMessage, "Display configuration updated");

    model.lastActionMessage = "Ready";
    model.handleDisplayConfigurationChange(false);
    // The restore has been logged but its queued part has not run, so the message is still the one
    // set above.
    EXPECT_EQ(*model.lastActionMessage, "Ready");
    EXPECT_EQ(MarvolanLogStore::shared().entries().back().message,
              "Restoring layout after display configuration settled: Docked");
}

constexpr std::int32_t kEditor = 200;
constexpr std::int32_t kTerminal = 300;
constexpr std::int32_t kViewer = 400;

// Builds a visible window whose key is made of the process and the window number. Restore requests
// carry this key, which lets a test tell which window was meant.
WindowState window(std::int32_t pid, std::uint32_t number, std::string app, std::string title,
                   Rect frame) {
    WindowState w;
    w.key = {pid, number};
    w.bundleIdentifier = std::move(app);
    w.title = std::move(title);
    w.frame = frame;
    return w;
}

// LEFT and RIGHT side by side, the pointer on LEFT, a three-column grid, and
// a desktop of windows that the layer answers at once (only those of the
// applications asked for, as the real inventory does).
struct WindowSetFixture : ::testing::Test {
    ModelFixture fixture;
    FakeDisplayService displays{testing::leftAndRight(), CoordinateSpace{{0, 0}, 1440, 1}};
    FakeWorkspace workspace{
        {{kEditor, "org.example.editor", "Editor", true}, {kTerminal, "xterm", "XTerm", true}}};
    FakePointerService pointer{Point{100, 100}};
    ScriptedWindowOperations layer;
    // The thirds of RIGHT begin at about 1280, 1707 and 2133. The window from 1300 to 1700 lies in
    // the first, and the one from 2000 to 2400 has its larger part in the last, so they belong to
    // columns 0 and 2. The third window is on LEFT. The list is read anew for each listing, so a
    // test can add windows while a restore is waiting.
    std::vector<WindowState> desktop = {
        window(kEditor, 1, "org.example.editor", "Notes", {1300, 10, 400, 400}),
        window(kTerminal, 2, "xterm", "", {2000, 700, 400, 400}),
        window(kEditor, 3, "org.example.editor", "Left", {10, 10, 400, 400}),
    };
    // Three equal columns in one row, offered to all display classes so that the class of the test
    // displays does not rule the grid out.
    Grid columns = Grid::matrix(Uuid(Uuid::Bytes{9}), "Columns", {1, 1, 1}, {1},
                                {kAllDisplayClasses.begin(), kAllDisplayClasses.end()}, 12, {});
    std::size_t logStart = 0;

    // The services have to be replaced before the model is built, since it takes them from the
    // fixture. Selecting the grid leaves "Grid: Columns" as the last message, which several tests
    // use as the sign that nothing else has reported. The log position is taken last, so that
    // lines from the setup are not counted.
    AppModel& make() {
        fixture.services.displays = &displays;
        fixture.services.workspace = &workspace;
        fixture.services.pointer = &pointer;
        fixture.services.windowOperations = &layer;
        layer.answerAtOnce = true;
        // Filters by process, so a window appears once its application is both known to the
        // workspace and asked for. A test that brings up a new application has to add it there as
        // well as to the desktop.
        layer.windows = [this](const ScriptedCall& call) {
            std::vector<WindowState> visible;
            for (const WindowState& w : desktop) {
                for (const auto& application : call.applications) {
                    if (application.processIdentifier == w.key.processIdentifier) {
                        visible.push_back(w);
                    }
                }
            }
            return visible;
        };
        AppModel& model = fixture.make();
        model.configuration.grids.push_back(columns);
        model.selectGrid(columns);
        logStart = MarvolanLogStore::shared().entries().size();
        return model;
    }
    // Returns what was logged since logStart, without the lines that earlier tests left in the
    // shared log. A test can move logStart forward to look at a later step alone.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const auto entries = MarvolanLogStore::shared().entries();
        for (std::size_t i = logStart; i < entries.size(); ++i) {
            lines.push_back(entries[i].message);
        }
        return lines;
    }
    // Gives pointers to the recorded calls in the order they were made, not copies. Ask again
    // after running more work instead of keeping an old result.
    std::vector<const ScriptedCall*> callsOf(ScriptedCallKind kind) const {
        std::vector<const ScriptedCall*> found;
        for (const auto& pending : layer.calls()) {
            if (pending.call.kind == kind) {
                found.push_back(&pending.call);
            }
        }
        return found;
    }
    DisplayDescriptor descriptorOf(std::size_t screen) const {
        return screens::effectiveDescriptor(screen, displays.screens(), false);
    }
    // A set captured on the screen, one entry per (application, matcher, cell).
    Layout setOn(std::size_t screen, std::vector<LayoutEntry> entries) const {
        // Class and fingerprint are taken from the same screen, so with the displays unchanged
        // that screen is a perfect match and scores 1.0. Missing applications are left out of the
        // total unless a test changes the flag.
        Layout layout;
        layout.id = Uuid(Uuid::Bytes{7});
        layout.name = "Desk";
        layout.sourceDisplayClass = DisplayClassifier::classify(descriptorOf(screen));
        layout.sourceDisplayFingerprint = DisplayFingerprint::fromDisplay(descriptorOf(screen));
        layout.entries = std::move(entries);
        layout.ignoreMissingApps = true;
        return layout;
    }
    // A column number becomes a cell path with one element, which is enough because the grid has a
    // single row and no nested cells.
    LayoutEntry entry(std::string app, WindowMatcher matcher, std::int64_t column) const {
        return {std::move(app), std::move(matcher), LayoutTarget::cell(columns.id, {{column}})};
    }
    // The third of RIGHT (screen space 1280...2560) the column stands for, in
    // window coordinates.
    Rect rightColumn(AppModel& model, std::int64_t column) {
        const auto all = model.screens();
        for (const auto& cell : model.placementCells(columns, 1, all)) {
            if (cell.path == CellPath{{column}}) {
                return cell.frame;
            }
        }
        // Records the failure without stopping the test, so an empty rectangle is returned and the
        // comparison that asked for it fails too.
        ADD_FAILURE() << "no column " << column;
        return {};
    }
};

// The capture turns windows into entries: a window with a title is matched by that title, one
// without a title by any window of its application. Just the windows of the display under the
// pointer are taken.
TEST_F(WindowSetFixture, CaptureByNameSavesTheActiveDisplaysWindowsInTheirCells) {
    AppModel& model = make();
    pointer.moveTo(Point{1500, 100}); // on RIGHT
    model.refreshDisplayGeometry();
    // Chosen again after the refresh, so that the capture is measured in the three columns
    // whatever grid the refresh settled on for RIGHT.
    model.selectGrid(columns);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    const int writes = fixture.fakes.configurationStore.localWrites;
    model.captureLayout("Desk ");
    fixture.fakes.scheduler.runPending();

    ASSERT_EQ(model.layouts->size(), 1u);
    const Layout& saved = model.layouts->front();
    EXPECT_EQ(saved.name, "Desk "); // as typed
    EXPECT_EQ(*model.lastActionMessage, "Saved layout “Desk ” with 2 windows");
    ASSERT_EQ(saved.entries.size(), 2u); // the window on LEFT is not on the display
    // The window spans 1300 to 1700 and so falls in column 0, which ends near 1707.
    EXPECT_EQ(saved.entries[0],
              entry("org.example.editor", WindowMatcher::titleContains("Notes"), 0));
    // The terminal window spans 2000 to 2400. About 133 of its width lies in column 1 and about
    // 267 in column 2, and column 2 is the one saved.
    EXPECT_EQ(saved.entries[1], entry("xterm", WindowMatcher::any(), 2));
    EXPECT_EQ(saved.sourceDisplayFingerprint, DisplayFingerprint::fromDisplay(descriptorOf(1)));
    EXPECT_EQ(saved.sourceDisplayClass, *model.displayClass);
    EXPECT_EQ(saved.sourceSpaceID, std::optional<std::string>("current-visible-space"));
    EXPECT_TRUE(saved.ignoreMissingApps);
    EXPECT_FALSE(saved.launchMissingApps || saved.applyOnDisplayChange || saved.applyOnWake);
    EXPECT_EQ(model.configuration.layouts, *model.layouts);
    fixture.fakes.scheduler.runPending(); // saves of one turn are written at its end
    EXPECT_EQ(fixture.fakes.configurationStore.localWrites, writes + 1);

    // Twice under one name: two sets with their own ids.
    model.captureLayout("Desk ");
    fixture.fakes.scheduler.runPending();
    ASSERT_EQ(model.layouts->size(), 2u);
    EXPECT_NE(model.layouts->at(0).id, model.layouts->at(1).id);
}

// The screens are removed after the setup, so the capture is the first to find none. It stops
// before listing windows, and the message is still the one from the grid selection.
TEST_F(WindowSetFixture, CaptureWithoutAScreenDoesNothing) {
    AppModel& model = make();
    displays.setScreens({});
    model.captureLayout("Desk");
    fixture.fakes.scheduler.runPending();
    EXPECT_TRUE(model.layouts->empty());
    EXPECT_EQ(*model.lastActionMessage, "Grid: Columns");
    EXPECT_TRUE(callsOf(ScriptedCallKind::visibleWindows).empty());
}

// An automatic capture goes to the recent list and never to the saved sets, and it stays silent.
// The first one comes after a full interval and not at the start, which the checks at 899 s and
// 900 s pin down.
TEST_F(WindowSetFixture, AutomaticCapturesEvery900SecondsKeepTheEightNewest) {
    AppModel& model = make();
    model.startAutoCapture();
    fixture.fakes.advance(899s);
    EXPECT_TRUE(model.recentArrangements->empty());
    EXPECT_TRUE(callsOf(ScriptedCallKind::visibleWindows).empty());
    fixture.fakes.advance(1s);
    ASSERT_EQ(model.recentArrangements->size(), 1u);
    // A search limited to position 0 is a test for the prefix; the rest of the name is left open.
    EXPECT_EQ(model.recentArrangements->front().name.rfind("Recent ", 0), 0u);
    EXPECT_EQ(model.recentArrangements->front().entries.size(), 1u); // the window on LEFT

    // Restarting the loop cancels the old one: one capture per interval.
    model.startAutoCapture();
    for (int pass = 2; pass <= 9; ++pass) {
        // Adds one window on LEFT per pass, with a new number so that the keys stay distinct. Pass
        // 2 sees two windows and pass 9 sees nine, so the size of an entry tells which pass made
        // it. With eight kept, the oldest left is pass 2.
        desktop.push_back(window(kTerminal, 10 + pass, "xterm", "", {10, 10, 100, 100}));
        fixture.fakes.advance(900s);
        // The list grows to eight and then stays there. It would grow faster if the first loop
        // were still running beside the second.
        ASSERT_EQ(model.recentArrangements->size(), std::min<std::size_t>(pass, 8)) << pass;
    }
    // Newest first: the last pass saw the most windows.
    EXPECT_EQ(model.recentArrangements->front().entries.size(), 9u);
    EXPECT_EQ(model.recentArrangements->back().entries.size(), 2u);
    const auto stored = fixture.fakes.userDefaults.dataValue("layouts.recent");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(decodeJson<std::vector<Layout>>(*stored), *model.recentArrangements);
    EXPECT_EQ(*model.lastActionMessage, "Grid: Columns"); // no message
    EXPECT_TRUE(logLines().empty());                      // and no log line
    EXPECT_TRUE(model.layouts->empty());
}

// The pointer is on LEFT, but the set was captured on RIGHT and has to go back there. The matcher
// "notes" finds the window "Notes", so letter case does not count in titles either.
TEST_F(WindowSetFixture, RestoreGoesToTheCapturedDisplayAndLogsEveryScore) {
    AppModel& model = make();
    const Layout set =
        setOn(1, {entry("org.example.editor", WindowMatcher::titleContains("notes"), 2),
                  entry("xterm", WindowMatcher::any(), 0)});
    model.applyLayout(set);
    fixture.fakes.scheduler.runPending();

    const auto applies = callsOf(ScriptedCallKind::apply);
    ASSERT_EQ(applies.size(), 1u);
    ASSERT_EQ(applies[0]->requests.size(), 2u);
    EXPECT_EQ(applies[0]->requests[0].key, desktop[0].key);
    // The requests follow the order of the entries, not of the columns: the editor comes first
    // with column 2, the terminal second with column 0.
    EXPECT_EQ(applies[0]->requests[0].targetFrame, rightColumn(model, 2));
    EXPECT_EQ(applies[0]->requests[1].targetFrame, rightColumn(model, 0));
    EXPECT_EQ(applies[0]->enhancedUIMode, *model.enhancedUIMode);
    EXPECT_EQ(*model.lastActionMessage, "Layout “Desk” restored — 2 of 2 windows");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Display match for layout ‘Desk’: LEFT scored ", 0), 0u);
    // RIGHT still has the fingerprint the set was saved with, which gives the full score. Both
    // displays are logged, the losing one as well.
    EXPECT_EQ(lines[1], "Display match for layout ‘Desk’: RIGHT scored " + formattedScore(1.0));
}

TEST_F(WindowSetFixture, AnUnrecognisedDisplayFallsBackToTheActiveOne) {
    AppModel& model = make();
    Layout set = setOn(1, {entry("xterm", WindowMatcher::any(), 0)});
    // Changing the name, the resolution and the arrangement together brings both displays below
    // the threshold of 0.65. One altered value alone might still leave enough of a match.
    set.sourceDisplayFingerprint->name = "Elsewhere";
    set.sourceDisplayFingerprint->nativeResolution = {800, 600};
    set.sourceDisplayFingerprint->arrangement = DisplayArrangement::above;
    model.applyLayout(set);
    fixture.fakes.scheduler.runPending();

    const auto lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    // The two score lines come first, so the fallback is the third line.
    EXPECT_EQ(lines[2], "No display reached the 0.65 match threshold for layout ‘Desk’; using "
                        "the active display");
    const auto applies = callsOf(ScriptedCallKind::apply);
    ASSERT_EQ(applies.size(), 1u);
    ASSERT_EQ(applies[0]->requests.size(), 1u);
    // LEFT ends at 1280, and the extra 0.1 allows for rounding in the computed frame.
    EXPECT_LT(applies[0]->requests[0].targetFrame->maxX(), 1280.1); // on LEFT, under the pointer
    // Only the set's application is read: the editor's windows match no entry.
    const auto listings = callsOf(ScriptedCallKind::visibleWindows);
    ASSERT_EQ(listings.size(), 1u);
    ASSERT_EQ(listings[0]->applications.size(), 1u);
    EXPECT_EQ(listings[0]->applications[0].bundleIdentifier, "xterm");

    // Without a saved display nothing is scored.
    logStart = MarvolanLogStore::shared().entries().size();
    // Without a fingerprint the restore goes straight to the active display, so it adds no score
    // lines but still makes its own apply call, the second of the test.
    set.sourceDisplayFingerprint.reset();
    model.applyLayout(set);
    fixture.fakes.scheduler.runPending();
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(callsOf(ScriptedCallKind::apply).size(), 2u);

    // Without screens nothing happens at all.
    displays.setScreens({});
    model.lastActionMessage = "Ready";
    model.applyLayout(set);
    fixture.fakes.scheduler.runPending();
    EXPECT_EQ(callsOf(ScriptedCallKind::apply).size(), 2u);
    EXPECT_EQ(*model.lastActionMessage, "Ready");
}

// No entry means no application to wait for, so running the queue is enough and no time has to
// pass. The layer is still asked to list and to apply, and the message is the usual one with
// zeros.
TEST_F(WindowSetFixture, AnEmptySetIsRestoredAtOnce) {
    AppModel& model = make();
    model.applyLayout(setOn(1, {}));
    fixture.fakes.scheduler.runPending();
    EXPECT_EQ(callsOf(ScriptedCallKind::visibleWindows).size(), 1u);
    ASSERT_EQ(callsOf(ScriptedCallKind::apply).size(), 1u); // asked even with nothing to move
    EXPECT_EQ(*model.lastActionMessage, "Layout “Desk” restored — 0 of 0 windows");
}

// Whether the total counts the entries whose application never showed up.
class MissingApplication : public WindowSetFixture, public ::testing::WithParamInterface<bool> {};

// The viewer is never running, so the restore has to use up its whole wait before it moves the two
// windows it has. The parameter changes the total alone: 2 of 2 when missing applications are
// ignored, 2 of 3 when they count.
TEST_P(MissingApplication, IsWaitedForThreeSecondsOfMonotonicTime) {
    const bool ignoreMissing = GetParam();
    AppModel& model = make();
    Layout set = setOn(1, {entry("org.example.editor", WindowMatcher::any(), 0),
                           entry("xterm", WindowMatcher::any(), 1),
                           entry("org.example.viewer", WindowMatcher::any(), 2)});
    set.ignoreMissingApps = ignoreMissing;
    model.applyLayout(set);
    // The wall clock jumps back a day: the wait does not care.
    fixture.fakes.wallClock = fixture.fakes.wallClock.addingSeconds(-86400);
    fixture.fakes.scheduler.advance(2900ms);
    EXPECT_TRUE(callsOf(ScriptedCallKind::apply).empty());
    fixture.fakes.scheduler.advance(100ms);
    ASSERT_EQ(callsOf(ScriptedCallKind::apply).size(), 1u);
    // A read at the start and after each 0.15 s but the last.
    EXPECT_EQ(callsOf(ScriptedCallKind::visibleWindows).size(), 20u);
    EXPECT_EQ(*model.lastActionMessage, std::string("Layout “Desk” restored — 2 of ") +
                                            (ignoreMissing ? "2" : "3") +
                                            " windows (org.example.viewer didn’t respond)");
}

// Bool() runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(WindowSet, MissingApplication, ::testing::Bool());

// Covers the three states an entry's application can be in: installed but not running, not
// installed at all, and already running. The first is launched, the second is logged as an error,
// and the third gets its window placed without a launch.
TEST_F(WindowSetFixture, LaunchesWhatIsMissingAndPlacesItsWindowOnceItAppears) {
    AppModel& model = make();
    fixture.fakes.launcher.install({"org.example.viewer", "Viewer", "viewer", {"--new"}});
    Layout set = setOn(1, {entry("org.example.viewer", WindowMatcher::any(), 1),
                           entry("org.example.absent", WindowMatcher::any(), 0),
                           entry("xterm", WindowMatcher::any(), 2)});
    set.launchMissingApps = true;
    model.applyLayout(set);
    fixture.fakes.scheduler.runPending();
    // Launched in turn; what is running already is left alone.
    EXPECT_EQ(fixture.fakes.launcher.launched(), std::vector<std::string>{"org.example.viewer"});
    EXPECT_EQ(logLines().back(),
              "Error: Layout ‘Desk’ could not find org.example.absent to launch it");

    // The viewer maps its window 0.4 s later; the absent one never does.
    fixture.fakes.scheduler.advance(400ms);
    // Both lists have to change, since the layer shows windows just for the applications the
    // restore asks for, and those come from the workspace.
    workspace.setApplications({{kEditor, "org.example.editor", "Editor", true},
                               {kTerminal, "xterm", "XTerm", true},
                               {kViewer, "org.example.viewer", "Viewer", true}});
    desktop.push_back(window(kViewer, 5, "org.example.viewer", "Picture", {0, 0, 300, 300}));
    // The 400 ms before and these 2600 ms make up the full wait of 3 s. The viewer's window is
    // there sooner, but the absent application holds the restore until the end.
    fixture.fakes.scheduler.advance(2600ms);
    const auto applies = callsOf(ScriptedCallKind::apply);
    ASSERT_EQ(applies.size(), 1u);
    ASSERT_EQ(applies[0]->requests.size(), 2u);
    // The viewer's entry comes first in the set, so its request does too, although its window
    // appeared last.
    EXPECT_EQ(applies[0]->requests[0].key, (WindowKey{kViewer, 5}));
    EXPECT_EQ(applies[0]->requests[0].targetFrame, rightColumn(model, 1));
    EXPECT_EQ(*model.lastActionMessage,
              "Layout “Desk” restored — 2 of 2 windows (org.example.absent didn’t respond)");
}

TEST_F(WindowSetFixture, AFailedLaunchIsLoggedAndTheRestoreGoesOn) {
    AppModel& model = make();
    // The second argument makes the launch of this application fail with the given text, which
    // then ends the logged line.
    fixture.fakes.launcher.install({"org.example.viewer", "Viewer", "viewer", {}},
                                   LaunchError("No such file or directory"));
    Layout set = setOn(1, {entry("org.example.viewer", WindowMatcher::any(), 1)});
    set.launchMissingApps = true;
    model.applyLayout(set);
    // A failed launch does not shorten the wait: the application is treated like any other that is
    // missing, and the message comes after 3 s.
    fixture.fakes.advance(3s);
    const auto lines = logLines();
    // Searched for rather than taken by position, so the test does not depend on how many lines
    // the choice of display logs before it.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Error: Layout ‘Desk’ could not launch org.example.viewer: No such file or "
                        "directory"),
              lines.end());
    EXPECT_EQ(*model.lastActionMessage,
              "Layout “Desk” restored — 0 of 0 windows (org.example.viewer didn’t respond)");
}

// The saved class differs from that of RIGHT, so the grid is first adapted to RIGHT and the entry
// is then looked up in the result. Column 3 no longer exists there, and the window goes to the
// last cell instead of being dropped.
TEST_F(WindowSetFixture, AnotherDisplayClassAdaptsTheGridAndRemapsMissingCells) {
    AppModel& model = make();
    // Saved on a wide display in a grid whose cell [3] RIGHT's adapted grid lacks.
    const Grid four = Grid::matrix(Uuid(Uuid::Bytes{10}), "Four", {1, 1, 1, 1}, {1},
                                   {kAllDisplayClasses.begin(), kAllDisplayClasses.end()}, 12, {});
    model.configuration.grids.push_back(four);
    Layout set = setOn(1, {{"xterm", WindowMatcher::any(), LayoutTarget::cell(four.id, {{3}})}});
    // RIGHT keeps its matching fingerprint and is still chosen; changing the class alone is what
    // makes the restore adapt the grid.
    set.sourceDisplayClass = DisplayClass::superWide;
    model.applyLayout(set);
    fixture.fakes.scheduler.runPending();

    const DisplayClass target = DisplayClassifier::classify(descriptorOf(1));
    // The expected grid comes from the same adaptation the model uses, so the test states which
    // cell is taken without fixing the number of columns that remain.
    const Grid adapted = four.adapted(descriptorOf(1), kMinUsableColumnWidth).grid;
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Layout ‘Desk’ remapped from superWide to " +
                            std::string(rawValue(target)) + " using grid " + adapted.name);
    const auto cells = model.placementCells(adapted, 1, model.screens());
    ASSERT_FALSE(cells.empty());
    // The path in the line is zero-based, so [3] is the fourth column. The target is the last of
    // the placement cells, and the frame below is checked against the same cell.
    EXPECT_EQ(lines[3], "Remapped missing cell path [3] to " + describePath(cells.back().path));
    const auto applies = callsOf(ScriptedCallKind::apply);
    ASSERT_EQ(applies.size(), 1u);
    ASSERT_EQ(applies[0]->requests.size(), 1u);
    EXPECT_EQ(applies[0]->requests[0].targetFrame, cells.back().frame);
}

// A rule for an application works on both sides, capture and restore. The terminal has a window on
// RIGHT, yet the saved set holds just the editor.
TEST_F(WindowSetFixture, AnIgnoredApplicationIsNeitherCapturedNorRestored) {
    AppModel& model = make();
    model.saveAppRule("xterm", std::nullopt, false, true);
    pointer.moveTo(Point{1500, 100});
    model.captureLayout("Desk");
    fixture.fakes.scheduler.runPending();
    ASSERT_EQ(model.layouts->size(), 1u);
    ASSERT_EQ(model.layouts->front().entries.size(), 1u);
    EXPECT_EQ(model.layouts->front().entries[0].appBundleID, "org.example.editor");

    model.applyLayout(setOn(1, {entry("xterm", WindowMatcher::any(), 0),
                                entry("org.example.editor", WindowMatcher::any(), 1)}));
    fixture.fakes.scheduler.runPending();
    // The ignored application is running but is reported like one that did not answer, and it is
    // left out of the total. No time is advanced, so the restore has not waited for it.
    EXPECT_EQ(*model.lastActionMessage,
              "Layout “Desk” restored — 1 of 1 windows (xterm didn’t respond)");
}

// A set flagged for waking is restored on a wake and left alone on a plain change of displays,
// where no set is flagged and the general message appears. It is the counterpart of the flag for
// display changes.
TEST_F(WindowSetFixture, WakeRestoresTheSetFlaggedForIt) {
    AppModel& model = make();
    Layout onWake = setOn(1, {entry("xterm", WindowMatcher::any(), 1)});
    onWake.name = "Morning";
    onWake.applyOnWake = true;
    model.layouts = {onWake};
    model.handleDisplayConfigurationChange(true);
    fixture.fakes.scheduler.runPending();
    EXPECT_EQ(*model.lastActionMessage, "Layout “Morning” restored — 1 of 1 windows");
    model.handleDisplayConfigurationChange(false);
    EXPECT_EQ(*model.lastActionMessage, "Display configuration updated");
}

} // namespace
} // namespace marvolan
