// The model's window operations over the scripted layer: which calls they
// make, in which order their answers may arrive, and what they record.

#include "ModelTestSupport.h"
#include "ScriptedWindowOperations.h"
#include "core/DisplayDescriptor.h"
#include "model/PlacementTargeting.h"
#include "model/WindowPlanning.h"
#include "platform/DisplayService.h"
#include "platform/KeptReadings.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeChangeCount.h"
#include "platform/fake/FakePointerService.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

constexpr std::int32_t kEditor = 200;
constexpr std::int32_t kTerminal = 300;

// The visible frame equals the whole frame, so nothing is taken off for panels until a test
// changes it.
ScreenInfo screen(const std::string& name, Rect frame, bool primary) {
    ScreenInfo s;
    s.identifier = name;
    s.localizedName = name;
    s.frame = frame;
    s.visibleFrame = frame;
    s.physicalSizeMillimeters = {338, 381};
    s.isPrimary = primary;
    return s;
}

WindowState window(std::int32_t pid, std::uint32_t id, Rect frame, std::string bundle,
                   std::int64_t order) {
    WindowState w;
    w.key = {pid, id};
    w.bundleIdentifier = std::move(bundle);
    w.frame = frame;
    w.mostRecentOrder = order;
    return w;
}

// The cells are fractions of a screen, hence the small tolerance. A failed ASSERT leaves only this
// helper: it keeps the empty optional from being read, but the calling test goes on.
void expectNear(const std::optional<Rect>& actual, const Rect& expected) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->minX(), expected.minX(), 1e-9);
    EXPECT_NEAR(actual->minY(), expected.minY(), 1e-9);
    EXPECT_NEAR(actual->width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual->height(), expected.height(), 1e-9);
}

// An operation continues over several queued events, so one pass may stop short of its next call
// on the layer. Five passes are a fixed number and not a condition; a chain that needed more would
// show up as a missing waiting call.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Two screens meet at x = 1280. Windows 1 and 2 have their centres on LEFT, where the pointer is
// too, and window 3 on RIGHT with its centre at x = 1550. A Deal that goes by this pointer
// therefore takes windows 1 and 2.
struct OperationsFixture : ::testing::Test {
    ModelFixture fixture;
    FakeDisplayService displays{
        {screen("LEFT", {0, 0, 1280, 1440}, true), screen("RIGHT", {1280, 0, 1280, 1440}, false)},
        CoordinateSpace{{0, 0}, 1440, 1}};
    FakeWorkspace workspace{
        {{kEditor, "org.example.editor", "Editor", true}, {kTerminal, "xterm", "XTerm", true}}};
    FakePointerService pointer{Point{100, 100}};
    ScriptedWindowOperations layer;
    std::vector<WindowState> desktop = {
        window(kEditor, 1, {10, 10, 500, 400}, "org.example.editor", 0),
        window(kTerminal, 2, {100, 100, 600, 400}, "xterm", 1),
        window(kEditor, 3, {1300, 100, 500, 400}, "org.example.editor", 2)};

    // Over the given services instead of the fixture's, when a test gives them.
    AppModel& make(DisplayService* keptDisplays = nullptr, Workspace* keptWorkspace = nullptr) {
        fixture.services.displays = keptDisplays ? keptDisplays : &displays;
        fixture.services.workspace = keptWorkspace ? keptWorkspace : &workspace;
        fixture.services.pointer = &pointer;
        fixture.services.windowOperations = &layer;
        // Returns a copy of the list as it stands when the handler is called, so a test can change
        // the windows between two listings.
        layer.windows = [this](const ScriptedCall&) { return desktop; };
        AppModel& model = fixture.make();
        // Without trust the commands end with a message and never reach the layer.
        model.isAccessibilityTrusted = true;
        // Chosen for the display, so that Deal's refresh keeps it.
        model.selectGrid(Grid::matrix(Uuid(Uuid::Bytes{9}), "Columns", {1, 1, 1}, {1},
                                      {DisplayClass::standard}, 12, GridGaps(8, 0, false, false)));
        return model;
    }

    // The index of the only waiting call of that kind.
    std::size_t waitingCall(ScriptedCallKind kind) {
        // This function returns a value, so it cannot use the fatal ASSERT macros and the test
        // goes on after a failure. With several matching calls the last index is returned, with
        // none index 0; look at the first failure reported, as later ones may follow from it.
        std::optional<std::size_t> found;
        for (std::size_t i : layer.waiting()) {
            if (layer.call(i).kind == kind) {
                EXPECT_FALSE(found.has_value()) << "more than one waiting call";
                found = i;
            }
        }
        if (!found) {
            ADD_FAILURE() << "no waiting call of that kind";
            return 0;
        }
        return *found;
    }

    // Before and after hold the same state of window 1, so undoing such an entry changes no frame.
    // All entries share one id, and tests tell them apart by the name.
    WindowMutation entry(const std::string& name) {
        return WindowMutation{Uuid(Uuid::Bytes{1}), name, Date{1}, {desktop[0]}, {desktop[0]}};
    }
};

TEST_F(OperationsFixture, DealRecordsTheWindowsThatMovedAndReportsThem) {
    AppModel& model = make();
    model.deal();
    settle();
    // A Deal makes two calls: it lists the windows, then sends one batch with the planned frames.
    // The model takes up each answer through the event loop, so every answer is followed by
    // settle() before the next call is looked for.
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::visibleWindows));
    settle();
    const ScriptedCall& apply = layer.call(waitingCall(ScriptedCallKind::apply));
    // Two windows on LEFT, each into a cell of the display's grid inset by
    // half its gap; the third lies on RIGHT.
    ASSERT_EQ(apply.requests.size(), 2u);
    const Grid grid = **model.activeGrid;
    const auto cells = WindowPlanning::insetCells(grid.cells(Rect(0, 0, 1280, 1440)), grid.gaps);
    ASSERT_GE(cells.size(), 2u);
    // The expected frames come from the same planner the model uses. What is checked is therefore
    // what the model feeds it, the windows, area, cells and display class, and not the geometry
    // itself.
    const auto primaryFirst = WindowPlanning::planDeal(
        {desktop[0], desktop[1]}, Rect(0, 0, 1280, 1440), cells, 0, {}, *model.displayClass);
    expectNear(apply.requests[0].targetFrame, primaryFirst[0].targetFrame);
    expectNear(apply.requests[1].targetFrame, primaryFirst[1].targetFrame);
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::apply));
    settle();
    ASSERT_EQ(model.undoStack.count(), 1u);
    EXPECT_EQ(model.undoStack.mutations.back().operation, "Deal");
    EXPECT_EQ(model.undoStack.mutations.back().before.size(), 2u);
    // Nothing advances the fake clock between the command and the last answer, so the time is
    // exactly 0.
    EXPECT_EQ(*model.lastActionMessage, "Dealt 2 windows in 0 ms");
    EXPECT_TRUE(fixture.fakes.userDefaults.dataValue("operations.undo.v1").has_value());
}

// The Deal's batch names the listing the Deal planned it from, so that the
// layer may start it from that reading; a Deal after it names its own
// listing, and other operations' batches (Sweep) name none.
TEST_F(OperationsFixture, ADealsBatchNamesTheListingItWasPlannedFrom) {
    AppModel& model = make();
    // From here one settle() carries an operation through to its end, and the test reads the
    // finished calls by their index: the listing at before, the batch at before + 1.
    layer.answerAtOnce = true;
    std::vector<ListingToken> named;
    for (int deal = 0; deal < 2; ++deal) {
        const std::size_t before = layer.calls().size();
        model.deal();
        settle();
        ASSERT_EQ(layer.calls().size(), before + 2);
        const ScriptedCall& listing = layer.call(before);
        const ScriptedCall& apply = layer.call(before + 1);
        ASSERT_EQ(listing.kind, ScriptedCallKind::visibleWindows);
        ASSERT_EQ(apply.kind, ScriptedCallKind::apply);
        EXPECT_TRUE(listing.listing);
        EXPECT_EQ(apply.listing, listing.listing);
        named.push_back(apply.listing);
    }
    // Were the same token given twice, the second batch could be taken to start from the first
    // Deal's older reading.
    EXPECT_NE(named[0], named[1]);
    const std::size_t before = layer.calls().size();
    model.sweep(false);
    settle();
    ASSERT_EQ(layer.calls().size(), before + 2);
    // Sweep also lists the windows before its batch, but that batch must carry an empty token.
    EXPECT_EQ(layer.call(before + 1).kind, ScriptedCallKind::apply);
    EXPECT_FALSE(layer.call(before + 1).listing);
}

TEST_F(OperationsFixture, ADealByItsKeyReportsTheTimeFromThePress) {
    // The press waited 40 ms before the program read it (the main thread was
    // busy): the user has waited that long too.
    AppModel& model = make();
    const auto answerTheDeal = [&] {
        settle();
        layer.answerFromHandlers(waitingCall(ScriptedCallKind::visibleWindows));
        settle();
        layer.answerFromHandlers(waitingCall(ScriptedCallKind::apply));
        settle();
    };
    model.startOperationShortcuts();
    fixture.fakes.scheduler.runPending();
    settle();
    // No fake time passes after the press is delivered, so the 40 ms reported are the age of the
    // press alone.
    fixture.fakes.shortcuts.press(ShortcutNames::deal(), std::chrono::milliseconds{40});
    fixture.fakes.shortcuts.release(ShortcutNames::deal());
    answerTheDeal();
    EXPECT_EQ(*model.lastActionMessage, "Dealt 2 windows in 40 ms");

    // The same command from the menu counts from its call.
    model.deal();
    answerTheDeal();
    EXPECT_EQ(*model.lastActionMessage, "Dealt 2 windows in 0 ms");
}

TEST_F(OperationsFixture, ADealByItsKeyDealsOnTheScreenThePointerWasOnAtThePress) {
    // The key event tells where the pointer was when the key went down: the
    // screen the user meant, also when the pointer now tells another.
    AppModel& model = make();
    model.startOperationShortcuts();
    fixture.fakes.scheduler.runPending();
    settle();
    // A press placed on the screens only when the Deal asks: once, and after
    // the Deal started listing the windows.
    int placings = 0;
    bool listingAtPlacing = false;
    const auto placedOnRight = [&] {
        ++placings;
        for (const std::size_t i : layer.waiting()) {
            listingAtPlacing |= layer.call(i).kind == ScriptedCallKind::visibleWindows;
        }
        return std::optional<Point>(Point{1400, 700});
    };
    // The point (1400, 700) lies on RIGHT, which spans x from 1280 to 2560 and holds only window
    // 3. The pointer service stays at (100, 100) on LEFT throughout, so a Deal that fell back on
    // it would take windows 1 and 2.
    const struct {
        const char* label;
        std::function<void()> command;
        std::vector<std::uint32_t> dealt;
    } cases[] = {
        {"pressed with the pointer on RIGHT",
         [&] {
             fixture.fakes.shortcuts.press(ShortcutNames::deal(), {}, Point{1400, 700});
             fixture.fakes.shortcuts.release(ShortcutNames::deal());
         },
         {3}},
        {"pressed with the pointer on RIGHT, placed when asked",
         [&] {
             fixture.fakes.shortcuts.press(ShortcutNames::deal(), {}, PressLocation(placedOnRight));
             fixture.fakes.shortcuts.release(ShortcutNames::deal());
         },
         {3}},
        {"pressed where the event does not tell",
         [&] {
             // Coming after two presses on RIGHT, this also shows that a location is not carried
             // over from one press to the next.
             fixture.fakes.shortcuts.press(ShortcutNames::deal());
             fixture.fakes.shortcuts.release(ShortcutNames::deal());
         },
         {1, 2}},
        {"from the menu after the press", [&] { model.deal(); }, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.command();
        settle();
        layer.answerFromHandlers(waitingCall(ScriptedCallKind::visibleWindows));
        settle();
        const std::size_t apply = waitingCall(ScriptedCallKind::apply);
        std::vector<std::uint32_t> dealt;
        for (const AXMutationRequest& request : layer.call(apply).requests) {
            dealt.push_back(request.key.windowID);
        }
        // The batch follows the planner's order, which is not the point here; sorting leaves only
        // the question of which windows were dealt.
        std::sort(dealt.begin(), dealt.end());
        EXPECT_EQ(dealt, c.dealt);
        layer.answerFromHandlers(apply);
        settle();
    }
    // One of the four cases hands over the callback, so the count of 1 means that its Deal asked
    // once and that no later Deal asked again.
    EXPECT_EQ(placings, 1);
    EXPECT_TRUE(listingAtPlacing);
}

TEST_F(OperationsFixture, ADealRightAfterAReportedChangeSeesTheNewState) {
    // The screens and the applications kept as the running program keeps
    // them: read again only once their events report a change.
    const auto screenChanges = std::make_shared<FakeChangeCount>();
    const auto applicationChanges = std::make_shared<FakeChangeCount>();
    // This form of shared_ptr has an empty owner and merely points at the fixture's member: it
    // neither counts nor deletes, and the fixture keeps the ownership.
    KeptDisplayService keptDisplays(
        std::shared_ptr<const DisplayService>(std::shared_ptr<void>(), &displays), screenChanges);
    KeptWorkspace keptWorkspace(
        std::shared_ptr<const Workspace>(std::shared_ptr<void>(), &workspace), applicationChanges);
    AppModel& model = make(&keptDisplays, &keptWorkspace);
    constexpr std::int32_t kViewer = 400;
    // The steps build on one another. The last Deal runs with LEFT still at 720 high and with the
    // viewer's window added.
    const struct {
        const char* label;
        std::function<void()> change;
    } steps[] = {
        {"as it was", [] {}},
        {"a panel took the top of LEFT",
         [&] {
             auto screens = displays.screens();
             // Screen frames measure y upwards from the bottom, so keeping y at 0 and cutting the
             // height from 1440 to 1392 takes 48 off the top.
             screens[0].visibleFrame = Rect(0, 0, 1280, 1392);
             displays.setScreens(screens);
             // Without the report the kept reading would stay in use, and the Deal would still
             // plan for the whole height.
             screenChanges->report();
         }},
        {"LEFT became a monitor of half the height",
         [&] {
             auto screens = displays.screens();
             screens[0].frame = screens[0].visibleFrame = Rect(0, 0, 1280, 720);
             displays.setScreens(screens);
             screenChanges->report();
         }},
        {"an application launched",
         [&] {
             auto applications = workspace.runningApplications();
             applications.push_back({kViewer, "org.example.viewer", "Viewer", true});
             workspace.setApplications(applications);
             // Its centre is at (400, 350), on LEFT even at the reduced height, so this Deal has
             // three windows to place instead of two.
             desktop.push_back(window(kViewer, 4, {200, 200, 400, 300}, "org.example.viewer", 3));
             applicationChanges->report();
         }},
    };
    for (const auto& step : steps) {
        step.change();
        fixture.fakes.advance(std::chrono::seconds(3)); // a Deal, not a Deal Again
        model.deal();
        settle();
        const auto listing = waitingCall(ScriptedCallKind::visibleWindows);
        const auto& asked = layer.call(listing).applications;
        // The viewer must be asked about in the last step and in none before it, so a single
        // comparison covers both a stale list and a wrong one.
        EXPECT_EQ(std::any_of(asked.begin(), asked.end(),
                              [](const auto& a) { return a.processIdentifier == kViewer; }),
                  std::string(step.label) == "an application launched")
            << step.label;
        layer.answerFromHandlers(listing);
        settle();
        const auto applied = waitingCall(ScriptedCallKind::apply);
        const auto screens = displays.screens();
        // This gives the screen's area in the coordinates of the windows, so that their centres
        // can be tested against it below.
        const Rect area = targeting::axVisibleFrame(0, screens);
        const Grid grid = **model.activeGrid;
        const auto cells = WindowPlanning::insetCells(grid.cells(area), grid.gaps);
        std::vector<WindowState> onLeft;
        for (const WindowState& w : desktop) {
            if (area.contains(w.frame.center())) {
                onLeft.push_back(w);
            }
        }
        const auto plan = WindowPlanning::planDeal(onLeft, area, cells, 0, {}, *model.displayClass);
        const auto& requests = layer.call(applied).requests;
        ASSERT_EQ(requests.size(), plan.size()) << step.label;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            expectNear(requests[i].targetFrame, plan[i].targetFrame);
        }
        layer.answerFromHandlers(applied);
        settle();
    }
    // Each change was read once, when the Deal after it asked.
    EXPECT_EQ(screenChanges->readingsBegun, 3);
    // Four Deals needed three readings of the screens, the first one and one for each of two
    // changes, and two of the applications, the first one and the launch.
    EXPECT_EQ(applicationChanges->readingsBegun, 2);
}

TEST_F(OperationsFixture, UndoWhileADealWaitsPopsThePreviousEntry) {
    AppModel& model = make();
    model.recordMutation(entry("Fill"));
    model.deal();
    settle();
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::visibleWindows));
    settle();
    // The Deal's batch is out but not answered, so the Deal has recorded nothing and Fill is the
    // newest entry. undo() takes it off at once, before its restore has made any call.
    model.undo();
    EXPECT_EQ(model.undoStack.count(), 0u);
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::apply));
    settle();
    // The Deal records itself when its own answer arrives, after the pop, and so lands on an empty
    // stack without disturbing the undo under way.
    ASSERT_EQ(model.undoStack.count(), 1u);
    EXPECT_EQ(model.undoStack.mutations.back().operation, "Deal");
    // The undo's restore asked for the windows of Fill's entry.
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::allWindows));
    settle();
    // The batch waiting now is the restore's. The Deal's was answered above; were it still
    // waiting, waitingCall would report two.
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::apply));
    settle();
    EXPECT_EQ(*model.lastActionMessage, "Undid Fill — 1/1");
}

TEST_F(OperationsFixture, AnUndoStoresTheShorterHistoryWhileItsWindowsMove) {
    AppModel& model = make();
    model.recordMutation(entry("Fill"));
    model.recordMutation(entry("Centre"));
    model.undo();
    settle();
    // An undo lists all the windows first and sends its batch from that answer, so answering here
    // brings it to the point where the windows are moving.
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::allWindows));
    settle();
    // The restore waits for its batch; the history is on disk already.
    const std::size_t moving = waitingCall(ScriptedCallKind::apply);
    const auto stored = fixture.fakes.userDefaults.dataValue("operations.undo.v1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->find("\"Fill\""), std::string::npos);
    // The name is searched for with its quotes, as it stands in the stored JSON. Centre was popped
    // and must be gone, while Fill remains to be undone after a restart.
    EXPECT_EQ(stored->find("\"Centre\""), std::string::npos);
    layer.answerFromHandlers(moving);
    settle();
    EXPECT_EQ(*model.lastActionMessage, "Undid Centre — 1/1");
}

// A restore that never gets to its batch leaves the shorter history to the
// model's end.
TEST_F(OperationsFixture, AnUndoWhoseRestoreNeverMovesIsStoredWhenTheModelGoes) {
    AppModel& model = make();
    model.recordMutation(entry("Fill"));
    model.recordMutation(entry("Centre"));
    model.undo();
    settle();
    // The listing stays unanswered, so the restore cannot reach the batch at which the test above
    // finds the history stored.
    const std::size_t reading = waitingCall(ScriptedCallKind::allWindows);
    // The user defaults and the layer belong to the fixture and not to the model, so both can
    // still be read after this.
    fixture.model.reset();
    const auto stored = fixture.fakes.userDefaults.dataValue("operations.undo.v1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->find("\"Fill\""), std::string::npos);
    EXPECT_EQ(stored->find("\"Centre\""), std::string::npos);
    // The restore, answered at last, finds the model gone and ends.
    layer.answerFromHandlers(reading);
    settle();
    // Nothing waits any more: the late answer did not lead to a batch on behalf of a model that is
    // gone.
    EXPECT_TRUE(layer.waiting().empty());
}

TEST_F(OperationsFixture, TwoDealsInOneTurnBothReadTheRotationAfterBothIncrements) {
    AppModel& model = make();
    model.deal();
    model.deal();
    // Both calls ran before any event. The second came within the time for a repeat and raised the
    // rotation from 0 to 1, and neither had read it yet, so both Deals are recorded as "Deal
    // Again", the first one included.
    EXPECT_EQ(model.dealRotation, 1);
    settle();
    // This spares answering the batches by hand. The two listings were already waiting when it was
    // set and are still answered one by one below.
    layer.answerAtOnce = true;
    for (std::size_t i : layer.waiting()) {
        layer.answerFromHandlers(i);
    }
    settle();
    ASSERT_EQ(model.undoStack.count(), 2u);
    EXPECT_EQ(model.undoStack.mutations[0].operation, "Deal Again");
    EXPECT_EQ(model.undoStack.mutations[1].operation, "Deal Again");
}

TEST_F(OperationsFixture, DealAgainWithinTwoSecondsOnly) {
    AppModel& model = make();
    layer.answerAtOnce = true;
    // Seconds waited before each Deal, and the rotation expected from it. The wait counts from the
    // Deal just before: 1.5 s and then 1.9 s give 1 and 2 although 3.4 s have passed since the
    // first. 2.5 s start again at 0, and exactly 2.0 s still count as a repeat.
    const std::vector<std::pair<double, std::int64_t>> steps = {
        {0, 0}, {1.5, 1}, {1.9, 2}, {2.5, 0}, {2.0, 1}};
    for (const auto& [wait, rotation] : steps) {
        fixture.fakes.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(wait)));
        model.deal();
        EXPECT_EQ(model.dealRotation, rotation) << wait;
        settle();
    }
    EXPECT_EQ(model.undoStack.mutations.back().operation, "Deal Again");
}

TEST_F(OperationsFixture, TwoSweepsBeforeEitherAnswersBothSweep) {
    AppModel& model = make();
    // A sweep restores the windows if an earlier one is on record. Neither call has been answered
    // yet, so the second finds no record and sweeps as well instead of undoing the first.
    model.sweep(false);
    model.sweep(false);
    settle();
    layer.answerAtOnce = true;
    for (std::size_t i : layer.waiting()) {
        layer.answerFromHandlers(i);
    }
    settle();
    ASSERT_EQ(model.undoStack.count(), 2u);
    ASSERT_TRUE(model.sweepMutation.has_value());
    // Of two sweeps the one recorded last is the one a later call would restore. It shares its id
    // with the newest undo entry.
    EXPECT_EQ(model.sweepMutation->id, model.undoStack.mutations[1].id);
    EXPECT_EQ(*model.lastActionMessage, "Swept 1 windows");
    EXPECT_TRUE(fixture.fakes.userDefaults.dataValue("operations.sweep.v1").has_value());
}

TEST_F(OperationsFixture, SweepWithEveryRequestFailedRecordsNothing) {
    AppModel& model = make();
    layer.answerAtOnce = true;
    // Each request is answered, but with an error and no resulting state, so the model has to
    // count the successes and not the answers.
    layer.results = [](const ScriptedCall& c) {
        std::vector<AXMutationResult> failed;
        for (const auto& r : c.requests) {
            failed.push_back({r.key, std::nullopt, std::string(kWindowNoLongerAvailable)});
        }
        return failed;
    };
    model.sweep(false);
    settle();
    EXPECT_EQ(model.undoStack.count(), 0u);
    // A record left here would make the next sweep a restore of windows that never moved.
    EXPECT_FALSE(model.sweepMutation.has_value());
    EXPECT_EQ(*model.lastActionMessage, "Swept 0 windows");
}

TEST_F(OperationsFixture, SweepTogglesBackAndSurvivesARestart) {
    {
        AppModel& model = make();
        layer.answerAtOnce = true;
        model.sweep(true);
        settle();
        ASSERT_TRUE(model.sweepMutation.has_value());
        EXPECT_EQ(model.sweepMutation->operation, "Sweep Others");
    }
    // The new model reads the sweep's record from the same user defaults. The services set by the
    // first make() are still in place in the fixture; only the trust has to be given again.
    AppModel& restarted = fixture.make();
    restarted.isAccessibilityTrusted = true;
    ASSERT_TRUE(restarted.sweepMutation.has_value());
    const std::size_t before = layer.calls().size();
    restarted.sweep(false);
    // The record goes from the model and from the store at once, before any call has been made for
    // the restore, so a further sweep would not restore the same windows twice.
    EXPECT_FALSE(restarted.sweepMutation.has_value());
    EXPECT_FALSE(fixture.fakes.userDefaults.dataValue("operations.sweep.v1").has_value());
    settle();
    // The restore: the full inventory, then the saved frames and states.
    ASSERT_EQ(layer.calls().size(), before + 2);
    EXPECT_EQ(layer.call(before).kind, ScriptedCallKind::allWindows);
    const ScriptedCall& apply = layer.call(before + 1);
    ASSERT_EQ(apply.requests.size(), 2u);
    // This compares an optional: one without a value does not equal false, so the request has to
    // say outright that the window is not to be minimized.
    EXPECT_EQ(apply.requests[1].minimized, false);
    EXPECT_EQ(apply.requests[1].targetFrame, desktop[1].frame);
    EXPECT_EQ(*restarted.lastActionMessage, "Sweep restored — 2/2");
}

TEST_F(OperationsFixture, ElevenOperationsLeaveTen) {
    AppModel& model = make();
    // The stack keeps ten entries. The eleventh push drops the oldest, "Fill 0", and "Fill 1"
    // becomes the front.
    for (int i = 0; i < 11; ++i) {
        model.recordMutation(entry("Fill " + std::to_string(i)));
    }
    ASSERT_EQ(model.undoStack.count(), 10u);
    EXPECT_EQ(model.undoStack.mutations.front().operation, "Fill 1");
    AppModel& restarted = fixture.make();
    EXPECT_EQ(restarted.undoStack.count(), 10u);
    // Both undos pop at once, with no event run in between: "Fill 10" and "Fill 9" come off and
    // "Fill 8" is on top.
    restarted.undo();
    restarted.undo();
    EXPECT_EQ(restarted.undoStack.mutations.back().operation, "Fill 8");
}

TEST_F(OperationsFixture, TheStoredHistoryIsTheStacksCompactTextAfterEveryChange) {
    AppModel& model = make();
    const auto stored = [&] {
        return fixture.fakes.userDefaults.dataValue("operations.undo.v1").value_or("");
    };
    // Twelve records go past the limit of ten, so the last two rounds also compare a history whose
    // oldest entry has been dropped.
    for (int i = 0; i < 12; ++i) {
        WindowMutation record = entry(i % 2 == 0 ? "Fill" : "Centre");
        // The name repeats every two rounds and the shift every three, so records six apart, such
        // as 0 and 6, are equal. All of them have the same id, so the id cannot tell which text
        // belongs to which record.
        record.after[0].frame.origin.x += i % 3; // some records alike, some not
        model.recordMutation(record);
        ASSERT_EQ(stored(), writeCompact(toJson(model.undoStack))) << i;
    }
    // A record changed in place is written as it now is.
    model.undoStack.mutations[4].after[0].title = "changed";
    model.sweepMutation = model.undoStack.mutations[4];
    model.persistMutationState();
    EXPECT_EQ(stored(), writeCompact(toJson(model.undoStack)));
    EXPECT_EQ(fixture.fakes.userDefaults.dataValue("operations.sweep.v1"),
              writeCompact(toJson(*model.sweepMutation)));
    (void)model.undoStack.pop();
    // After one entry off and one on, the stack is as long as before but has another top, so its
    // length alone does not tell that it changed.
    model.undoStack.push(entry("Sweep"));
    model.persistMutationState();
    EXPECT_EQ(stored(), writeCompact(toJson(model.undoStack)));
    // An empty stack has a text of its own. A missing key would read as an empty string here and
    // fail the comparison.
    while (model.undoStack.pop()) {
    }
    model.persistMutationState();
    EXPECT_EQ(stored(), writeCompact(toJson(model.undoStack)));
}

TEST_F(OperationsFixture, UndoWithAnEmptyStack) {
    AppModel& model = make();
    // The message is there as soon as undo() returns, and even after the events have run no call
    // has reached the layer.
    model.undo();
    EXPECT_EQ(*model.lastActionMessage, "Nothing to undo");
    settle();
    EXPECT_TRUE(layer.calls().empty());
}

TEST_F(OperationsFixture, PopUpStepsReachTheWindowInTheOrderAsked) {
    AppModel& model = make();
    // The grid has three equal columns on a screen 1280 wide, each about 427. The first begins
    // near 0 and the third near 853, which is what the bounds of 100 and 800 below tell apart.
    model.placeFocusedWindow(CellPath{{0}});
    model.placeFocusedWindow(CellPath{{2}});
    settle();
    // Only the first step reads the focused window until it has written.
    ASSERT_EQ(layer.waiting().size(), 1u);
    layer.focused = AXFocusedWindowSnapshot{desktop[1].key, desktop[1].frame};
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::focusedWindowSnapshot));
    settle();
    const std::size_t first = waitingCall(ScriptedCallKind::apply);
    EXPECT_LT(layer.call(first).requests[0].targetFrame->minX(), 100);
    layer.answerFromHandlers(first);
    settle();
    // The second step reads the window only now. Had both read it at the start, their batches
    // could overlap and the window might end in the column asked for first.
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::focusedWindowSnapshot));
    settle();
    const std::size_t second = waitingCall(ScriptedCallKind::apply);
    EXPECT_GT(layer.call(second).requests[0].targetFrame->minX(), 800);
    layer.answerFromHandlers(second);
    settle();
    EXPECT_EQ(model.undoStack.count(), 2u);
    EXPECT_EQ(*model.lastActionMessage, "Pop-Up Controller applied");
}

// Return right after a step: the fill reads the window only once the step has
// written, so it fills from where the step put it and is not overwritten.
TEST_F(OperationsFixture, FillAndCentreWaitForTheStepBeforeThem) {
    for (const bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "fill" : "centre");
        AppModel& model = make();
        // Each round makes a new model over the same user defaults, so the second one starts with
        // the first one's history. The count is therefore compared with this start and not with
        // zero.
        const std::size_t recorded = model.undoStack.count();
        layer.focused = AXFocusedWindowSnapshot{desktop[1].key, desktop[1].frame};
        model.placeFocusedWindow(CellPath{{2}});
        if (fill) {
            model.fillFocusedWindow();
        } else {
            model.centreFocusedWindow(false);
        }
        settle();
        ASSERT_EQ(layer.waiting().size(), 1u) << "only the step reads the window";
        layer.answerFromHandlers(waitingCall(ScriptedCallKind::focusedWindowSnapshot));
        settle();
        const std::size_t step = waitingCall(ScriptedCallKind::apply);
        const Rect placed = *layer.call(step).requests[0].targetFrame;
        layer.answerFromHandlers(step);
        settle();
        // The scripted layer reports the focus it is told to report, so the test sets the frame
        // the step asked for. The command that follows must then arrive at another frame than this
        // one.
        layer.focused = AXFocusedWindowSnapshot{desktop[1].key, placed};
        layer.answerFromHandlers(waitingCall(ScriptedCallKind::focusedWindowSnapshot));
        settle();
        const std::size_t after = waitingCall(ScriptedCallKind::apply);
        // Indices rise in the order in which the calls were made, so this shows that the batch
        // came after the step's.
        EXPECT_GT(after, step);
        EXPECT_NE(*layer.call(after).requests[0].targetFrame, placed);
        layer.answerFromHandlers(after);
        settle();
        EXPECT_EQ(model.undoStack.count(), recorded + 2);
        EXPECT_EQ(model.undoStack.mutations.back().operation,
                  fill ? OperationName::fill : OperationName::displayCentre);
    }
}

// Escape right after a step: the undo waits for the step still moving the
// window, which records itself once it has, and undoes that step instead of
// finding nothing (or an older operation) to undo.
TEST_F(OperationsFixture, AnUndoRightAfterAStepUndoesThatStep) {
    AppModel& model = make();
    model.recordMutation(entry("Fill"));
    layer.focused = AXFocusedWindowSnapshot{desktop[1].key, desktop[1].frame};
    model.placeFocusedWindow(CellPath{{2}});
    model.undo();
    settle();
    // The undo is being held back: Fill's entry is still on the stack, although undo() pops at
    // once when no step is under way.
    EXPECT_EQ(model.undoStack.count(), 1u);
    EXPECT_NE(*model.lastActionMessage, "Nothing to undo");
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::focusedWindowSnapshot));
    settle();
    const std::size_t step = waitingCall(ScriptedCallKind::apply);
    // The list of windows does not change by itself when a batch is answered, so the step's result
    // is written into it. The restore's listing then shows the window where the step left it.
    desktop[1].frame = *layer.call(step).requests[0].targetFrame;
    layer.answerFromHandlers(step);
    settle();
    // The step's entry came off the stack, Fill's stays.
    ASSERT_EQ(model.undoStack.count(), 1u);
    EXPECT_EQ(model.undoStack.mutations.back().operation, "Fill");
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::allWindows));
    settle();
    // The step's entry holds the one window it moved, so one request puts it back.
    EXPECT_EQ(layer.call(waitingCall(ScriptedCallKind::apply)).requests.size(), 1u);
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::apply));
    settle();
    EXPECT_EQ(*model.lastActionMessage,
              "Undid " + std::string(OperationName::popUpController) + " — 1/1");
}

TEST_F(OperationsFixture, NumberedPlacementWithoutAnswerSaysSo) {
    AppModel& model = make();
    layer.answerAtOnce = true;
    layer.focused = AXFocusedWindowSnapshot{desktop[1].key, desktop[1].frame};
    // An empty list, unlike a result with an error, means that nothing came back for the window,
    // and it gets a message of its own.
    layer.results = [](const ScriptedCall&) { return std::vector<AXMutationResult>{}; };
    model.placeFocusedWindowInCell(1);
    settle();
    EXPECT_EQ(*model.lastActionMessage, "The window did not respond");
    // The grid has three cells, so there is no fifth. This ends with the same message as having no
    // window to place.
    model.placeFocusedWindowInCell(5);
    settle();
    EXPECT_EQ(*model.lastActionMessage, "No resizable focused window was found");
    EXPECT_EQ(model.undoStack.count(), 0u);
}

TEST_F(OperationsFixture, MoveToADisplayGoneSinceEndsSilently) {
    AppModel& model = make();
    layer.answerAtOnce = true;
    layer.focused = AXFocusedWindowSnapshot{desktop[1].key, desktop[1].frame};
    const ScreenInfo right = displays.screens()[1];
    const std::string before = *model.lastActionMessage;
    model.moveFocusedWindow(right);
    // The screen goes after the command was called but before any event has run, so the move has
    // to look the display up again when it continues and cannot rely on the one it was given.
    displays.setScreens({displays.screens()[0]});
    settle();
    EXPECT_EQ(layer.count(ScriptedCallKind::apply), 0u);
    EXPECT_EQ(*model.lastActionMessage, before);
}

TEST_F(OperationsFixture, MoveToDisplayKeepsTheShare) {
    AppModel& model = make();
    layer.answerAtOnce = true;
    layer.focused = AXFocusedWindowSnapshot{desktop[1].key, desktop[1].frame};
    model.moveFocusedWindow(displays.screens()[1]);
    settle();
    ASSERT_EQ(layer.count(ScriptedCallKind::apply), 1u);
    // The window lies at (100, 100) on LEFT. Both screens are 1280 by 1440, so the same share of
    // RIGHT has the same size and only x moves: 100 + 1280 = 1380.
    EXPECT_EQ(layer.calls().back().call.requests[0].targetFrame, Rect(1380, 100, 600, 400));
    EXPECT_EQ(model.undoStack.mutations.back().operation, "Move to Display");
}

TEST_F(OperationsFixture, FillCapsATerminalAndCentres) {
    AppModel& model = make();
    layer.answerAtOnce = true;
    layer.focused = AXFocusedWindowSnapshot{desktop[1].key, Rect(10, 10, 1200, 300)};
    model.fillFocusedWindow();
    settle();
    // The terminal's width stops at 1100 although the screen has 1280. The remaining 180 are split
    // evenly, which puts x at 90, while the height takes the full 1440.
    EXPECT_EQ(layer.calls().back().call.requests[0].targetFrame, Rect(90, 0, 1100, 1440));
    EXPECT_EQ(*model.lastActionMessage, "Fill applied");
}

TEST_F(OperationsFixture, ArrangementPutsTheAnchorFirstAndRecordsInRequestOrder) {
    AppModel& model = make();
    desktop[2].frame = Rect(200, 200, 300, 300); // both editor windows on LEFT
    model.arrangeApplicationWindows(AXHoverTarget{desktop[2].key, {}}, AppWindowLayout::columns());
    settle();
    layer.answerFromHandlers(waitingCall(ScriptedCallKind::visibleWindows));
    settle();
    const std::size_t apply = waitingCall(ScriptedCallKind::apply);
    ASSERT_EQ(layer.call(apply).requests.size(), 3u); // the scripted list holds all three
    auto answers = ScriptedWindowOperations::succeedAll(layer.call(apply));
    // The answers come back in the reverse of the order asked. A record built as they arrive would
    // begin with the last request's window.
    std::reverse(answers.begin(), answers.end());
    layer.answerApply(apply, answers);
    settle();
    const WindowMutation& record = model.undoStack.mutations.back();
    EXPECT_EQ(record.operation, "Arrange App Windows");
    ASSERT_EQ(record.after.size(), 3u);
    EXPECT_EQ(record.after[0].key, desktop[0].key);
    EXPECT_EQ(*model.lastActionMessage, "Arranged 3 Editor windows");
}

// One of our own windows focused (the window standing in for the tray, the
// settings): each focused-window command acts on the frontmost window of
// the other applications, and on ours only when no other shows.
TEST_F(OperationsFixture, WithOurOwnWindowFocusedTheCommandsTakeTheFrontmostOtherWindow) {
    constexpr std::int32_t kOwn = 400;
    workspace.setApplications({{kOwn, "app.marvolan.Marvolan", "Marvolan", true},
                               {kEditor, "org.example.editor", "Editor", true},
                               {kTerminal, "xterm", "XTerm", true}});
    const WindowState own = window(kOwn, 9, {300, 300, 400, 200}, "app.marvolan.Marvolan", 0);
    struct Case {
        const char* name;
        std::function<void(AppModel&)> command;
    };
    const std::vector<Case> cases = {
        {"pop-up step", [](AppModel& m) { m.placeFocusedWindow(CellPath{{1}}); }},
        {"fill", [](AppModel& m) { m.fillFocusedWindow(); }},
        {"centre", [](AppModel& m) { m.centreFocusedWindow(false); }},
        {"numbered cell", [](AppModel& m) { m.placeFocusedWindowInCell(1); }},
        {"left half", [](AppModel& m) { m.moveFocusedWindowLeftHalf(); }},
        {"move to display", [this](AppModel& m) { m.moveFocusedWindow(displays.screens()[1]); }},
    };
    for (const bool othersShow : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (othersShow ? "" : ", nothing else showing"));
            const auto others = desktop;
            if (!othersShow) {
                desktop.clear();
            }
            // Our window goes to the front of the listing, so the first window of another
            // application is others[0], window 1.
            desktop.insert(desktop.begin(), own);
            AppModel& model = make();
            layer.answerAtOnce = true;
            layer.focused = AXFocusedWindowSnapshot{own.key, own.frame};
            // The layer and its calls are shared by all the cases, so each one compares with the
            // counts at its own start.
            const std::size_t applies = layer.count(ScriptedCallKind::apply);
            const std::size_t halves = layer.count(ScriptedCallKind::leftHalf);
            c.command(model);
            settle();
            // Put back before the checks, so that the next case finds the same windows even when
            // this one leaves by the continue below.
            desktop = others;
            // The layer's own left half acts on the focused window, which here is ours. It will do
            // when nothing else shows; with another window to take, the command goes through a
            // batch that names it, like the other commands.
            if (!othersShow && std::string(c.name) == "left half") {
                // The layer's own left half, on the focused window.
                EXPECT_EQ(layer.count(ScriptedCallKind::leftHalf), halves + 1);
                EXPECT_EQ(layer.count(ScriptedCallKind::apply), applies);
                continue;
            }
            EXPECT_EQ(layer.count(ScriptedCallKind::leftHalf), halves);
            ASSERT_EQ(layer.count(ScriptedCallKind::apply), applies + 1)
                << *model.lastActionMessage;
            EXPECT_EQ(layer.calls().back().call.requests[0].key,
                      othersShow ? others[0].key : own.key);
        }
    }
}

// The pop-up's steps place the window it was opened for, whichever window
// has the focus by then, and never ask which one has it.
TEST_F(OperationsFixture, PopUpStepsPlaceTheWindowTheyWereOpenedFor) {
    AppModel& model = make();
    layer.answerAtOnce = true;
    layer.focused = AXFocusedWindowSnapshot{desktop[1].key, desktop[1].frame};
    // The layer reports window 2 as focused throughout, so a command that ignored the key it was
    // given would place the wrong window.
    model.placeFocusedWindow(CellPath{{1}}, desktop[0].key);
    model.fillFocusedWindow(desktop[0].key);
    model.centreFocusedWindow(true, desktop[0].key);
    settle();
    // No step asked for the focus, and the three commands, called in a row without an event
    // between them, still made one batch each.
    EXPECT_EQ(layer.count(ScriptedCallKind::focusedWindowSnapshot), 0u);
    ASSERT_EQ(layer.count(ScriptedCallKind::apply), 3u);
    for (const auto& pending : layer.calls()) {
        if (pending.call.kind == ScriptedCallKind::apply) {
            EXPECT_EQ(pending.call.requests[0].key, desktop[0].key);
        }
    }
    // Gone meanwhile: nothing is placed, and the message says so.
    desktop.erase(desktop.begin());
    // The key is written out because desktop[0] is another window after the erase. This is the key
    // of the one just removed.
    model.placeFocusedWindow(CellPath{{1}}, WindowKey{kEditor, 1});
    settle();
    EXPECT_EQ(layer.count(ScriptedCallKind::apply), 3u);
    EXPECT_EQ(*model.lastActionMessage, "No resizable focused window was found");
}

TEST_F(OperationsFixture, WithoutTrustOnlyTheHandlerRuns) {
    AppModel& model = make();
    model.isAccessibilityTrusted = false;
    int calls = 0;
    model.permissionGrantedHandler = [&] { ++calls; };
    model.deal();
    model.sweep(false);
    model.arrangeFocusedApplicationWindows(AppWindowLayout::rows());
    model.moveFocusedWindowLeftHalf();
    settle();
    // Each of the four commands calls the handler once when it finds no trust, and then ends
    // without a call on the layer.
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(layer.calls().empty());
    EXPECT_EQ(*model.lastActionMessage, "Accessibility permission is needed");
}

} // namespace
} // namespace marvolan::testing
