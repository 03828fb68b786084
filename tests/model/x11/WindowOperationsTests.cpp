// The window operations end to end on a real X server: Deal, Sweep, arranging
// one application's windows, palette picks, moving between displays, Fill and
// the left half, each undone where it records, with the test-window program
// and xterm as the applications. Frames are compared as X reports them.
#include "EventLoopWait.h"
#include "RealDesktop.h"

#include "core/Json.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

using namespace marvolan::testing;

namespace {

// These have to match the keys the model saves under. With a wrong one stored() finds nothing, and
// a check that a record is gone would prove nothing, so the sweep test first asserts that the
// record is there.
constexpr const char* kUndoKey = "operations.undo.v1";
constexpr const char* kSweepKey = "operations.sweep.v1";

// Forwards to the real operations and runs a hook once, after the first
// inventory has answered and before anything is written.
class InventoryHook final : public WindowOperations {
public:
    // Keeps a reference, so the inner operations have to outlive this object.
    InventoryHook(WindowOperations& inner, std::function<void()> hook)
        : inner_(inner)
        , hook_(std::move(hook)) {}
    // The list is taken by value, so the coroutine's own frame holds it while it is suspended.
    QCoro::Task<std::vector<WindowState>>
    visibleWindows(std::vector<AXApplicationDescriptor> applications) override {
        auto listed = co_await inner_.visibleWindows(std::move(applications));
        // The exchange empties hook_ before the call, so a second inventory, even one the hook
        // itself brings about, finds nothing to run. The list was complete before, and still names
        // a window that the hook closes.
        if (auto hook = std::exchange(hook_, nullptr)) {
            hook();
        }
        co_return listed;
    }
    // From here on the calls go straight through. The inner task is handed back as it is, and none
    // of these calls uses up the hook.
    std::optional<Rect> dockFrame() override { return inner_.dockFrame(); }
    QCoro::Task<std::vector<WindowState>>
    allWindows(std::vector<AXApplicationDescriptor> applications) override {
        return inner_.allWindows(std::move(applications));
    }
    QCoro::Task<std::vector<AXMutationResult>> apply(std::vector<AXMutationRequest> requests,
                                                     EnhancedUIMode mode) override {
        return inner_.apply(std::move(requests), mode);
    }
    QCoro::Task<bool> toggleFullScreen(WindowKey key) override {
        return inner_.toggleFullScreen(key);
    }
    QCoro::Task<std::optional<AXFocusedWindowSnapshot>> focusedWindowSnapshot() override {
        return inner_.focusedWindowSnapshot();
    }
    QCoro::Task<std::optional<WindowKey>> focusedWindowKey() override {
        return inner_.focusedWindowKey();
    }
    QCoro::Task<LeftHalfOutcome> moveFocusedWindowToLeftHalf(std::vector<Rect> frames,
                                                             EnhancedUIMode mode) override {
        return inner_.moveFocusedWindowToLeftHalf(std::move(frames), mode);
    }

private:
    WindowOperations& inner_;
    std::function<void()> hook_;
};

class RealOperations : public RealDesktop {
protected:
    void SetUp() override {
        RealDesktop::SetUp();
        if (!HasFatalFailure()) {
            // These tests do not call start(), so trust is set by hand; an untrusted model would
            // ask for it instead of carrying out the command.
            model->isAccessibilityTrusted = true;
        }
    }
    // The model goes first: it may hold the hook and the test's windows.
    void TearDown() override { model.reset(); }

    // A window without a visible frame gives the null rectangle, so a test goes on to its
    // comparison rather than reading an empty optional.
    Rect frame(xcb_window_t window) const {
        return desktop->visibleFrame(window).value_or(Rect::null());
    }
    // Returns once the manager has handled the request: the window is active
    // and in front, since every tested manager raises what it activates. The
    // focus alone proves nothing: after a restore, fluxbox may still name the
    // window that had the focus before while the restored ones stand raised
    // above it, and a Sweep that read the stacking then would keep one of
    // those.
    void activate(xcb_window_t window) const {
        // The 2 is the EWMH source indication for a pager, that is, a direct wish of the user.
        // Managers may refuse the focus to a request that comes from an ordinary application.
        connection->sendRootMessage(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
        connection->flush();
        // The manager acts in its own time, so both readings are repeated until they agree. The
        // list is checked for being empty first, since front() of an empty vector is undefined.
        ASSERT_TRUE(eventually([&] {
            const auto stacking = desktop->stackingTopmostFirst();
            return desktop->activeWindow() == window && !stacking.empty() &&
                   stacking.front() == window;
        }));
    }
    // Runs the event loop until the model's message passes the test.
    ::testing::AssertionResult messageWhen(const std::function<bool(const std::string&)>& done) {
        // The commands finish as tasks on the event loop, so it has to run for the message to
        // change. The message that stands now is tested too: if the command before left one that
        // passes, this returns at once, and a test that repeats a command has to clear it first.
        if (runEventsUntil([&] { return done(*model->lastActionMessage); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "last message: " << *model->lastActionMessage;
    }
    ::testing::AssertionResult messageStarting(const std::string& prefix) {
        return messageWhen([&](const std::string& m) { return m.starts_with(prefix); });
    }
    // Three equal columns with an inner gap of 8, active on the pointer's screen.
    Grid threeColumns() {
        // Callers put the pointer on the wanted screen before this, since that decides where the
        // grid becomes active.
        model->refreshDisplayGeometry();
        const auto id = model->createCustomGrid("Three", {1, 1, 1}, {1});
        EXPECT_TRUE(id);
        // The edit answers with an id of its own, and that one is selected and returned, not the
        // id from the creation.
        const auto edited = model->editGrid(*id, "gaps", [](const Grid& g) {
            Grid changed = g;
            changed.gaps = GridGaps(8, 4, true, true);
            return changed;
        });
        EXPECT_TRUE(edited);
        model->selectGrid(*edited);
        return *edited;
    }
    // The cells of the grid on a screen of a fresh reading.
    std::vector<ResolvedCell> cells(const Grid& grid, std::size_t screen) {
        // Screens count from 0 with LEFT first, so the tests pass 1 for RIGHT. The frames compare
        // directly with those the desktop reports for windows.
        return model->placementCells(grid, screen, model->screens());
    }
    // What a later start would read from the defaults file.
    std::optional<std::string> stored(const char* key) const {
        // Opens the file anew on each call, so the answer does not come from what the model's own
        // defaults object holds in memory. An absent key gives nullopt.
        return SettingsUserDefaults(defaultsPath()).dataValue(key);
    }
    // An absent key and a stored empty stack both count as 0.
    std::size_t storedUndoCount() const {
        const auto bytes = stored(kUndoKey);
        return bytes ? decodeJson<UndoStack>(*bytes).count() : 0;
    }
    // Needs at least one record, since back() of an empty list is undefined.
    const WindowMutation& lastRecord() const { return model->undoStack.mutations.back(); }

    // Owned here because services holds a plain pointer. It is destroyed before the members of
    // RealDesktop, so without the reset in TearDown the model would outlive the hook it points to.
    std::unique_ptr<InventoryHook> hook;
};

// Equal up to X's rounding to whole pixels.
bool near(const Rect& a, const Rect& b, double tolerance = 1) {
    // Origin and size are compared apart, so the far edge may be off by twice the tolerance: with
    // minX and width each 1 too large, the right edge is 2 off and the frames still pass.
    return std::abs(a.minX() - b.minX()) <= tolerance &&
           std::abs(a.minY() - b.minY()) <= tolerance &&
           std::abs(a.width() - b.width()) <= tolerance &&
           std::abs(a.height() - b.height()) <= tolerance;
}

// The caller's list should hold the frames as the windows take them, gaps already off; the cells
// themselves would differ by more than the tolerance.
bool isOneOf(const Rect& frame, const std::vector<Rect>& cells) {
    return std::any_of(cells.begin(), cells.end(),
                       [&](const Rect& cell) { return near(frame, cell); });
}

} // namespace

TEST_F(RealOperations, DealOntoThreeColumnsThenUndoAndDealAgain) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    pointAt(1900, 700);
    const Grid grid = threeColumns();
    TestWindowProgram program;
    const xcb_window_t a = program.open("a", "1350 80 500 400 class=editor,Editor", *desktop);
    const xcb_window_t b = program.open("b", "1700 700 500 400 class=editor,Editor", *desktop);
    const Rect beforeA = frame(a);
    const Rect beforeB = frame(b);

    std::vector<Rect> inset;
    std::string described;
    for (const ResolvedCell& cell : cells(grid, 1)) {
        // Half of the inner gap comes off each side. RIGHT's cells are 1280 / 3, about 426.7 wide,
        // so a window in the first runs from 1284 to about 1702.7 and its neighbour starts at
        // about 1710.7, 8 further on.
        inset.push_back(cell.frame.insetBy(4, 4));
        described += describe(inset.back());
    }
    ASSERT_EQ(inset.size(), 3u);
    model->deal();
    ASSERT_TRUE(messageStarting("Dealt "));
    // The milliseconds differ from run to run, so the sentence is checked at both ends and not as
    // a whole.
    EXPECT_TRUE(model->lastActionMessage->starts_with("Dealt 2 windows in "));
    EXPECT_TRUE(model->lastActionMessage->ends_with(" ms"));
    const Rect dealtA = frame(a);
    const Rect dealtB = frame(b);
    EXPECT_TRUE(isOneOf(dealtA, inset)) << describe(dealtA) << " not in " << described;
    EXPECT_TRUE(isOneOf(dealtB, inset)) << describe(dealtB) << " not in " << described;
    // Both windows passing isOneOf would also be true of two windows in the same cell.
    EXPECT_NE(dealtA, dealtB);
    ASSERT_EQ(model->undoStack.count(), 1u);
    EXPECT_EQ(lastRecord().operation, "Deal");
    // The record has to be in the file as well as in memory, or an undo after a restart would have
    // nothing to go by.
    EXPECT_EQ(storedUndoCount(), 1u);

    model->undo();
    ASSERT_TRUE(messageStarting("Undid Deal"));
    EXPECT_EQ(*model->lastActionMessage, "Undid Deal — 2/2");
    // Undo is held to the exact frame, without near(): the frame before came from X in whole
    // pixels, so nothing is rounded on the way back.
    EXPECT_EQ(frame(a), beforeA);
    EXPECT_EQ(frame(b), beforeB);
    EXPECT_EQ(storedUndoCount(), 0u);

    // Twice within two seconds (the model's clock stands still): the second
    // Deal shifts every window by one cell, so one window takes the cell the
    // other one had.
    model->deal();
    ASSERT_TRUE(messageStarting("Dealt "));
    const Rect firstA = frame(a);
    const Rect firstB = frame(b);
    model->lastActionMessage = "";
    model->deal();
    ASSERT_TRUE(messageStarting("Dealt 2 windows"));
    ASSERT_EQ(model->undoStack.count(), 2u);
    EXPECT_EQ(lastRecord().operation, "Deal Again");
    const Rect againA = frame(a);
    const Rect againB = frame(b);
    EXPECT_TRUE(isOneOf(againA, inset)) << describe(againA);
    EXPECT_TRUE(isOneOf(againB, inset)) << describe(againB);
    // Exactly one of the two may hold. With a in cell 0 and b in cell 1, a shift by one puts a in
    // 1, where b was, and b in 2, which was free. Both holding would be a swap, which a shift over
    // three cells cannot give.
    EXPECT_TRUE((againA == firstB) != (againB == firstA))
        << describe(firstA) << describe(firstB) << describe(againA) << describe(againB);
    EXPECT_NE(againA, firstA);
    EXPECT_NE(againB, firstB);
}

TEST_F(RealOperations, SameTitledTerminalsDealtAndUndoneReturnToTheirOwnFrames) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    pointAt(1900, 700);
    threeColumns();
    // The first terminal's window is waited for before the second program starts, so the two come
    // up in a known order.
    XTermProgram first("60x20+1350+80");
    const xcb_window_t one = first.window(*desktop);
    XTermProgram second("60x20+1750+700");
    const xcb_window_t two = second.window(*desktop);
    ASSERT_NE(one, XCB_WINDOW_NONE);
    ASSERT_NE(two, XCB_WINDOW_NONE);
    // Two processes with one title: an undo that matched windows by title could give either
    // terminal the other's frame.
    ASSERT_EQ(desktop->title(one), desktop->title(two));
    activate(two);
    const Rect beforeOne = frame(one);
    const Rect beforeTwo = frame(two);

    // The front terminal is dealt first; its application is listed after the other's.
    const auto applications = model->applicationDescriptors();
    const auto position = [&](pid_t pid) {
        return std::find_if(
                   applications.begin(), applications.end(),
                   [&](const AXApplicationDescriptor& d) { return d.processIdentifier == pid; }) -
               applications.begin();
    };
    EXPECT_LT(position(first.pid()), position(second.pid()));

    model->deal();
    ASSERT_TRUE(messageStarting("Dealt "));
    EXPECT_TRUE(model->lastActionMessage->starts_with("Dealt 2 windows"));
    ASSERT_EQ(model->undoStack.count(), 1u);
    // The record keeps the order of dealing. A Deal that went by the order of the applications
    // would have put the other terminal first.
    EXPECT_EQ(lastRecord().before.front().key.windowID, two);
    EXPECT_NE(frame(one), beforeOne);

    model->undo();
    ASSERT_TRUE(messageStarting("Undid Deal"));
    EXPECT_EQ(*model->lastActionMessage, "Undid Deal — 2/2");
    EXPECT_EQ(frame(one), beforeOne);
    EXPECT_EQ(frame(two), beforeTwo);
}

TEST_F(RealOperations, ArrangedColumnsAroundTheActivatedBackWindowAreUndone) {
    TestWindowProgram program;
    const xcb_window_t back = program.open("a", "60 80 400 300 class=editor,Editor", *desktop);
    const xcb_window_t middle = program.open("b", "300 500 500 300 class=editor,Editor", *desktop);
    const xcb_window_t front = program.open("c", "500 900 350 250 class=editor,Editor", *desktop);
    const std::vector<xcb_window_t> all{back, middle, front};
    std::vector<Rect> before;
    for (const xcb_window_t w : all) {
        before.push_back(frame(w));
    }
    // The window opened first is brought to the front, so that its place in the first column comes
    // from the activation and not from the order of opening.
    activate(back);

    model->arrangeFocusedApplicationWindows(AppWindowLayout::columns());
    ASSERT_TRUE(messageStarting("Arranged "));
    EXPECT_EQ(*model->lastActionMessage, "Arranged 3 Editor windows");
    std::vector<Rect> columns;
    for (const xcb_window_t w : all) {
        columns.push_back(frame(w));
    }
    // Side by side across LEFT, the activated window in the first column.
    EXPECT_LT(columns[0].minX(), 10);
    for (const Rect& column : columns) {
        EXPECT_TRUE(Rect(0, 0, 1280, 1440).contains(column)) << describe(column);
        // A third of 1280 is about 426.7. The 12 to either side leaves room for gaps and rounding,
        // yet a half of 640 or a quarter of 320 fails.
        EXPECT_NEAR(column.width(), 1280.0 / 3, 12) << describe(column);
        // Well under LEFT's 1440, because a window manager's own bar may take part of the height.
        EXPECT_GT(column.height(), 1300);
    }
    // Each column starts where the one before ends (X rounds to whole pixels).
    std::vector<Rect> leftToRight = columns;
    // Sorted in a copy, since the test fixes the column of the activated window alone; the other
    // two may stand either way round.
    std::sort(leftToRight.begin(), leftToRight.end(),
              [](const Rect& l, const Rect& r) { return l.minX() < r.minX(); });
    EXPECT_NEAR(leftToRight[1].minX(), leftToRight[0].maxX(), 1);
    EXPECT_NEAR(leftToRight[2].minX(), leftToRight[1].maxX(), 1);
    ASSERT_EQ(model->undoStack.count(), 1u);
    EXPECT_EQ(lastRecord().operation, "Arrange App Windows");

    model->undo();
    ASSERT_TRUE(messageStarting("Undid Arrange App Windows"));
    EXPECT_EQ(*model->lastActionMessage, "Undid Arrange App Windows — 3/3");
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(frame(all[i]), before[i]) << i;
    }
}

TEST_F(RealOperations, SweepMinimizesTheOthersOfItsDisplayAndTheNextStartPutsThemBack) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    TestWindowProgram program;
    const xcb_window_t a = program.open("a", "1350 80 500 400 class=editor,Editor", *desktop);
    const xcb_window_t b = program.open("b", "1700 700 500 400 class=editor,Editor", *desktop);
    const xcb_window_t onLeft = program.open("c", "100 100 500 400 class=editor,Editor", *desktop);
    // 200 columns make the terminal wider than the limit of 1100 checked below, so the Sweep has
    // to shrink it and not just move it.
    XTermProgram xterm("200x30+1300+400");
    const xcb_window_t terminal = xterm.window(*desktop);
    ASSERT_NE(terminal, XCB_WINDOW_NONE);
    // The window in front is the one a Sweep keeps. The frames are read after this, so that they
    // show the state right before the Sweep.
    activate(terminal);
    const Rect beforeA = frame(a);
    const Rect beforeB = frame(b);
    const Rect beforeLeft = frame(onLeft);
    const Rect beforeTerminal = frame(terminal);
    // The pointer picks the display to sweep: 1900 lies on RIGHT, so the window on LEFT has to
    // stay as it is.
    pointAt(1900, 1200);

    model->sweep(false);
    ASSERT_TRUE(messageStarting("Swept "));
    EXPECT_EQ(*model->lastActionMessage, "Swept 2 windows");
    EXPECT_TRUE(desktop->isMinimized(a));
    EXPECT_TRUE(desktop->isMinimized(b));
    EXPECT_FALSE(desktop->isMinimized(onLeft));
    EXPECT_EQ(frame(onLeft), beforeLeft);
    // The terminal fitted into RIGHT under its 1100 limit.
    const Rect fitted = frame(terminal);
    EXPECT_TRUE(Rect(1280, 0, 1280, 1440).contains(fitted)) << describe(fitted);
    EXPECT_LE(fitted.width(), 1100);
    // A terminal sizes itself in whole character cells, so it may stop short of 1100 by part of a
    // column.
    EXPECT_GT(fitted.width(), 1000);
    EXPECT_GT(fitted.height(), 1300);
    // Asserted before the restart, because this record is all that tells the next model of the
    // Sweep.
    ASSERT_TRUE(stored(kSweepKey));

    restart();
    // The new model does not take over the trust that was set on the old one.
    model->isAccessibilityTrusted = true;
    model->sweep(false);
    // Looked at before the event loop runs again: the record has to be gone by the time sweep()
    // returns, not just once the windows are back.
    EXPECT_FALSE(stored(kSweepKey));
    ASSERT_TRUE(messageStarting("Sweep restored"));
    // Three, though two were swept: the terminal was resized by the Sweep, so it is put back and
    // counted as well.
    EXPECT_EQ(*model->lastActionMessage, "Sweep restored — 3/3");
    EXPECT_FALSE(desktop->isMinimized(a));
    EXPECT_FALSE(desktop->isMinimized(b));
    EXPECT_EQ(frame(a), beforeA);
    EXPECT_EQ(frame(b), beforeB);
    EXPECT_EQ(frame(terminal), beforeTerminal);
    EXPECT_EQ(frame(onLeft), beforeLeft);
}

// On the primary monitor, which every manager lets windows reach (xfwm4 keeps
// them off the session's second one).
TEST_F(RealOperations, ASecondSweepAndTheUndoOfASweepPutTheSweptWindowsBackInTheSameRun) {
    TestWindowProgram program;
    const xcb_window_t a = program.open("a", "60 80 500 400 class=editor,Editor", *desktop);
    const xcb_window_t b = program.open("b", "400 700 500 400 class=editor,Editor", *desktop);
    const xcb_window_t kept = program.open("k", "300 300 500 400 class=editor,Editor", *desktop);
    const Rect beforeA = frame(a);
    const Rect beforeB = frame(b);
    const Rect beforeKept = frame(kept);
    pointAt(640, 1200);
    // Used for both rounds. It activates the kept window anew each time, since after the first
    // round the restored windows may stand above it.
    const auto swept = [&] {
        activate(kept);
        model->sweep(false);
        ASSERT_TRUE(messageStarting("Swept "));
        EXPECT_EQ(*model->lastActionMessage, "Swept 2 windows");
        EXPECT_TRUE(desktop->isMinimized(a));
        EXPECT_TRUE(desktop->isMinimized(b));
        EXPECT_FALSE(desktop->isMinimized(kept));
    };
    // The same checks serve both ways back, so a second Sweep and an undo have to leave the same
    // desktop.
    const auto putBack = [&] {
        EXPECT_FALSE(desktop->isMinimized(a));
        EXPECT_FALSE(desktop->isMinimized(b));
        EXPECT_EQ(frame(a), beforeA);
        EXPECT_EQ(frame(b), beforeB);
        EXPECT_EQ(frame(kept), beforeKept);
    };

    swept();
    model->sweep(false);
    ASSERT_TRUE(messageStarting("Sweep restored"));
    EXPECT_EQ(*model->lastActionMessage, "Sweep restored — 3/3");
    putBack();

    // Works only if the restore has cleared the Sweep's state; otherwise this call would be taken
    // for another restore.
    swept();
    model->undo();
    ASSERT_TRUE(messageStarting("Undid Sweep"));
    EXPECT_EQ(*model->lastActionMessage, "Undid Sweep — 3/3");
    putBack();
}

TEST_F(RealOperations, APaletteSpanOfTwoCellsRecordsTheFrameTheTerminalTook) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    pointAt(1900, 700);
    const Grid grid = threeColumns();
    XTermProgram xterm("60x20+1400+300");
    const xcb_window_t terminal = xterm.window(*desktop);
    ASSERT_NE(terminal, XCB_WINDOW_NONE);
    const Rect before = frame(terminal);
    const auto onRight = cells(grid, 1);
    ASSERT_EQ(onRight.size(), 3u);
    // The two cells share an edge, so the union covers them without a hole. It is taken before any
    // gap comes off, which is why the terminal is checked to lie inside it and not to equal it.
    const Rect span = onRight[0].frame.unionWith(onRight[1].frame);

    // Made by hand in place of a real hover: the window's key and a small rectangle just inside
    // its top left corner.
    const AXHoverTarget target{WindowKey{xterm.pid(), terminal},
                               Rect(before.minX() + 20, before.minY() + 4, 12, 12)};
    model->placeHoveredWindow(target, grid, {onRight[0].path, onRight[1].path}, "Three",
                              std::nullopt);
    ASSERT_TRUE(messageStarting("Window placed in "));
    EXPECT_EQ(*model->lastActionMessage, "Window placed in Three");
    const Rect taken = frame(terminal);
    EXPECT_TRUE(span.contains(taken)) << describe(taken) << " in " << describe(span);
    // One cell is about 426.7 wide and two about 853.3, so a width above 526.7 shows that the
    // second cell was used.
    EXPECT_GT(taken.width(), onRight[0].frame.width() + 100);
    EXPECT_GT(taken.height(), 1300);
    ASSERT_EQ(model->undoStack.count(), 1u);
    const WindowMutation& record = lastRecord();
    EXPECT_EQ(record.operation, "Palette placement");
    ASSERT_EQ(record.after.size(), 1u);
    // The terminal rounds the size it is asked for to whole character cells. The record has to
    // hold the frame it took, not the one requested.
    EXPECT_EQ(record.after.front().frame, taken);
    EXPECT_EQ(record.before.front().frame, before);
}

TEST_F(RealOperations, MovingToAnotherDisplayKeepsTheShareAndRecordsOnlyWhatMoved) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    // RIGHT half as tall as LEFT, so the share changes the size.
    xrandr({"--delmonitor", "RIGHT"});
    xrandr({"--setmonitor", "RIGHT", "1280/338x720/190+1280+0", "none"});
    ASSERT_TRUE(eventually([&] { return model->screens().size() == 2; }));
    TestWindowProgram program;
    const xcb_window_t w = program.open("w", "128 288 640 560 class=editor,Editor", *desktop);
    const xcb_window_t fixed = program.open("f", "700 700 300 200 fixed", *desktop);
    const Rect before = frame(w);
    const auto right = model->screens()[1];
    ASSERT_EQ(right.identifier, "RIGHT");

    model->moveHoveredWindow(AXHoverTarget{WindowKey{program.pid(), w}, Rect(130, 290, 10, 10)},
                             right);
    ASSERT_TRUE(messageStarting("Move to Display"));
    EXPECT_EQ(*model->lastActionMessage, "Move to Display applied");
    // The share of the usable areas, in root pixels: under fluxbox its
    // toolbar takes the bottom of LEFT, and RIGHT stays whole.
    const auto usable = [](const ScreenInfo& screen) {
        const Rect v = screen.visibleFrame;
        // The visible frame has its origin at the bottom left with y going up, measured from
        // LEFT's height of 1440. RIGHT, 720 tall at the top, spans 720 to 1440 there, so its root
        // y is 1440 - 1440 = 0.
        return Rect(v.minX(), 1440 - v.maxY(), v.width(), v.height());
    };
    const Rect from = usable(model->screens()[0]);
    const Rect to = usable(right);
    const Size scale{to.width() / from.width(), to.height() / from.height()};
    // Without a bar on LEFT the scale is 1 across and 720 / 1440 = 0.5 down. A frame of 640 by 560
    // at 128,288 then goes to 1280 + 128 = 1408 and 288 * 0.5 = 144, with a size of 640 by 280.
    const Rect share(to.minX() + (before.minX() - from.minX()) * scale.width,
                     to.minY() + (before.minY() - from.minY()) * scale.height,
                     before.width() * scale.width, before.height() * scale.height);
    EXPECT_TRUE(near(frame(w), share)) << describe(frame(w)) << " vs " << describe(share);
    ASSERT_EQ(model->undoStack.count(), 1u);

    // A window of fixed size cannot take its share: the layer's sentence, no record.
    model->lastActionMessage = "";
    model->moveHoveredWindow(AXHoverTarget{WindowKey{program.pid(), fixed}, Rect(710, 710, 10, 10)},
                             right);
    ASSERT_TRUE(messageWhen([](const std::string& m) { return !m.empty(); }));
    EXPECT_NE(*model->lastActionMessage, "Move to Display applied");
    // The sentence has to name the attribute that was refused, so that the user learns it was the
    // size and not the position.
    EXPECT_NE(model->lastActionMessage->find("AXSize"), std::string::npos)
        << *model->lastActionMessage;
    EXPECT_EQ(model->undoStack.count(), 1u);
}

TEST_F(RealOperations, AWindowClosedBetweenInventoryAndBatchIsLeftOutOfCountAndRecord) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    pointAt(1900, 700);
    threeColumns();
    TestWindowProgram program;
    const xcb_window_t kept = program.open("a", "1350 80 500 400 class=editor,Editor", *desktop);
    const xcb_window_t closed = program.open("b", "1700 700 500 400 class=editor,Editor", *desktop);
    // The hook waits until X no longer knows the window, so the batch that follows is sure to find
    // it gone. It holds references to locals of this test, which have to live until the Deal is
    // over.
    hook = std::make_unique<InventoryHook>(*windows, [&] {
        program.close("b");
        ASSERT_TRUE(eventually([&] { return !desktop->exists(closed); }));
    });
    // Set before restart(), because a model takes its services when it is made; the one from SetUp
    // would go on using the real operations.
    services.windowOperations = hook.get();
    restart();
    model->isAccessibilityTrusted = true;

    model->deal();
    ASSERT_TRUE(messageStarting("Dealt "));
    EXPECT_TRUE(model->lastActionMessage->starts_with("Dealt 1 windows in "));
    ASSERT_EQ(model->undoStack.count(), 1u);
    // The closed window has to be missing from the record as well as from the count, or an undo
    // would look for a window that is gone.
    ASSERT_EQ(lastRecord().before.size(), 1u);
    EXPECT_EQ(lastRecord().before.front().key.windowID, kept);
    EXPECT_EQ(lastRecord().after.size(), 1u);
}

TEST_F(RealOperations, FillCapsATerminalAndTheLeftHalfIsOfTheWindowsDisplay) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    XTermProgram xterm("200x30+40+100");
    const xcb_window_t terminal = xterm.window(*desktop);
    ASSERT_NE(terminal, XCB_WINDOW_NONE);
    // Without a start above the limit the cap below could hold without Fill having narrowed
    // anything.
    ASSERT_GE(frame(terminal).width(), 1150);
    activate(terminal);
    model->fillFocusedWindow();
    ASSERT_TRUE(messageStarting("Fill"));
    EXPECT_EQ(*model->lastActionMessage, "Fill applied");
    const Rect filled = frame(terminal);
    EXPECT_LE(filled.width(), 1100);
    EXPECT_GT(filled.width(), 1050);
    EXPECT_GT(filled.height(), 1400);
    EXPECT_LE(filled.maxY(), 1440);
    // The capped window is centred on LEFT, whose middle is 1280 / 2 = 640: at the full 1100 it
    // runs from 90 to 1190. The 8 allows for the part of a column the terminal leaves out.
    EXPECT_NEAR(filled.midX(), 640, 8) << describe(filled);
    EXPECT_EQ(lastRecord().operation, "Fill");

    TestWindowProgram program;
    const xcb_window_t w = program.open("w", "1600 300 400 300 class=editor,Editor", *desktop);
    activate(w);
    model->moveFocusedWindowLeftHalf();
    ASSERT_TRUE(messageStarting("Window moved to the left half"));
    // The window started at 1600, on RIGHT, so its left half begins at 1280 and is 1280 / 2 = 640
    // wide. Taking the primary's half would have put it at 0.
    EXPECT_EQ(frame(w), Rect(1280, 0, 640, 1440));
}

} // namespace marvolan
