/*
 * Drives a PopupController through fake displays, keyboard and global events, and compares the
 * actions it sends with the expected list. A key press travels from the fake keyboard to the
 * controller, which changes its selection or closes and reports through onAction; mouse clicks go
 * to the real panel widget. The controller must be opened before keys reach it, and it gives the
 * keyboard back when it closes. Separate tables check the parts that need no open pop-up: the key
 * mapping, the retry rule for grabs, the filter for held keys and the placing of the panel.
 */
#include "overlays/PanelFitting.h"
#include "overlays/PopupController.h"
#include "overlays/PopupPanel.h"
#include "overlays/X11PopupKeyboard.h"

#include "OverlayTestSupport.h"
#include "core/MarvolanLog.h"
#include "widgets/GuiEnvironment.h"

#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::screenInfo;

using Action = PopupControllerAction;

// Keysyms as the server sends them.
namespace ks {
// A Unicode keysym is 0x1000000 plus the code point, so 0x1000068 means the same letter as the
// Latin-1 keysym 0x68.
constexpr std::uint32_t space = 0x20, H = 0x48, h = 0x68, a = 0x61, k = 0x6b, w = 0x77, l = 0x6c,
                        d = 0x64, j = 0x6a, s = 0x73, S = 0x53, x = 0x78, tab = 0xff09,
                        isoLeftTab = 0xfe20, returnKey = 0xff0d, kpEnter = 0xff8d, escape = 0xff1b,
                        left = 0xff51, up = 0xff52, right = 0xff53, down = 0xff54, shiftL = 0xffe1,
                        controlL = 0xffe3, unicodeH = 0x1000068;
} // namespace ks
// Bits of the X modifier mask, which can be combined with the literal 8 and 64 used further down.
constexpr std::uint16_t kShift = 1, kControl = 4;

GridLeaf leaf(const std::string& name, bool primary = false) {
    return {Uuid::random(), name, CellSize::relative(), primary};
}

// Columns side by side; the primary one as given.
Grid columnsGrid(int count, int primary = 0) {
    // At most one cell is primary, the one whose index equals the argument. An index outside the
    // range leaves the grid without a primary cell.
    std::vector<GridNode> children;
    for (int i = 0; i < count; ++i) {
        children.emplace_back(leaf("Cell " + std::to_string(i + 1), i == primary));
    }
    if (count == 0) {
        // A stored split without children, as a damaged document may hold.
        return Grid(Uuid::random(), "Empty", GridSplit::stored(SplitAxis::horizontal, {}, {}), 1,
                    {}, GridGaps(0, 0, false, false), 24);
    }
    return Grid(Uuid::random(), "Three",
                GridSplit(SplitAxis::horizontal, std::vector<double>(count, 1.0), children), 1,
                {DisplayClass::standard}, GridGaps(0, 0, false, false), 24);
}

// A path with one index is enough, because columnsGrid nests no split inside another.
CellPath cell(std::int64_t i) {
    return CellPath{{i}};
}

// The member order matters. The controller is initialised from the three fakes and so must follow
// them, and as the last member it is destroyed first, while the fakes and the list of sent actions
// still exist.
struct PopupHarness {
    std::shared_ptr<FakeDisplayService> displays = testing::offscreenDisplays();
    std::shared_ptr<FakePopupKeyboard> keyboard = std::make_shared<FakePopupKeyboard>();
    std::shared_ptr<FakeGlobalEventMonitor> events = std::make_shared<FakeGlobalEventMonitor>();
    std::vector<Action> sent;
    PopupController controller{PopupEnvironment{displays, keyboard, events, nullptr, nullptr}};

    PopupHarness() {
        // Captures this, so a harness must stay where it was built: in a copy or a moved object
        // the callback would still write to the first one's list.
        controller.onAction = [this](const Action& action) { sent.push_back(action); };
    }
    void open(const Grid& grid) { controller.show(grid, Rect(100, 100, 300, 200)); }
};

TEST(PopupKeys, TableByKeysymWithModifiersIgnored) {
    struct Case {
        const char* name;
        std::uint32_t keysym;
        std::uint16_t state;
        std::optional<PopupKey> key;
    };
    // h, a, k and w step back; l, d, j and s step forward. In the last row, 0x100212a less
    // 0x1000000 is U+212A, whose lower-case form is the plain k, so it steps back too.
    const Case cases[] = {
        {"Return", ks::returnKey, 0, PopupKey::fill},
        {"Shift-Return", ks::returnKey, kShift, PopupKey::fill},
        {"keypad Enter", ks::kpEnter, kControl, PopupKey::fill},
        {"Escape", ks::escape, 0, PopupKey::undo},
        {"Control-Escape", ks::escape, kControl, PopupKey::undo},
        {"Space", ks::space, 0, PopupKey::centre},
        {"Shift-Space", ks::space, kShift, PopupKey::centre},
        {"Tab", ks::tab, 0, PopupKey::macOSCentre},
        {"Shift-Tab arrives as ISO_Left_Tab", ks::isoLeftTab, kShift, PopupKey::macOSCentre},
        {"Left", ks::left, 0, PopupKey::stepBack},
        {"Up", ks::up, kControl, PopupKey::stepBack},
        {"Shift-Right", ks::right, kShift, PopupKey::stepForward},
        {"Down", ks::down, 0, PopupKey::stepForward},
        {"h", ks::h, 0, PopupKey::stepBack},
        {"Shift-H arrives as H", ks::H, kShift, PopupKey::stepBack},
        {"Control-h", ks::h, kControl, PopupKey::stepBack},
        {"h as a Unicode keysym", ks::unicodeH, 0, PopupKey::stepBack},
        {"a", ks::a, 0, PopupKey::stepBack},
        {"k", ks::k, 0, PopupKey::stepBack},
        {"w", ks::w, 0, PopupKey::stepBack},
        {"l", ks::l, 0, PopupKey::stepForward},
        {"d", ks::d, 0, PopupKey::stepForward},
        {"j", ks::j, 0, PopupKey::stepForward},
        {"s", ks::s, 0, PopupKey::stepForward},
        {"Shift-S", ks::S, kShift, PopupKey::stepForward},
        {"x passes", ks::x, 0, std::nullopt},
        {"Shift passes", ks::shiftL, kShift, std::nullopt},
        {"Control passes", ks::controlL, kControl, std::nullopt},
        {"the Kelvin sign lower-cases to k", 0x100212a, 0, PopupKey::stepBack},
    };
    for (const Case& c : cases) {
        // Only the keysym is passed. Modifiers therefore count just through the keysym they
        // produce, as when Shift turns h into H or Tab into ISO_Left_Tab.
        EXPECT_EQ(popupKeyFor(c.keysym), c.key) << c.name;
    }
}

// Two things can justify another try: little time has passed, or a key is still down. A shortcut's
// passive grab lasts until its key is released, so a held key extends the wait for "already
// grabbed". It does not extend the wait for a window to be mapped, and the remaining statuses are
// never retried.
TEST(X11PopupKeyboard, ARefusedGrabIsRetriedWhileAKeyIsDownAndBrieflyOtherwise) {
    constexpr int kTaken = XCB_GRAB_STATUS_SUCCESS;
    constexpr int kGrabbed = XCB_GRAB_STATUS_ALREADY_GRABBED;
    constexpr int kNotViewable = XCB_GRAB_STATUS_NOT_VIEWABLE;
    constexpr int kFrozen = XCB_GRAB_STATUS_FROZEN;
    struct Case {
        const char* name;
        int status;
        std::int64_t elapsed;
        bool keyDown;
        bool retried;
    };
    const std::vector<Case> cases = {
        {"another grab, early", kGrabbed, 0, false, true},
        {"another grab, keys up, time is up", kGrabbed, 200, false, false},
        {"the shortcut's chord held for long: its passive grab lasts", kGrabbed, 5000, true, true},
        {"not mapped yet, early", kNotViewable, 150, false, true},
        {"not mapped for long, keys down: the map is not a key's grab", kNotViewable, 5000, true,
         false},
        {"frozen: never", kFrozen, 0, true, false},
        {"taken: nothing to retry", kTaken, 0, true, false},
    };
    for (const Case& c : cases) {
        // The decision depends on its three arguments alone, so it can be checked without an X
        // server.
        EXPECT_EQ(X11PopupKeyboard::retries(c.status, c.elapsed, c.keyDown), c.retried) << c.name;
    }
}

TEST(PopupController, KeysSendTheirActionsAndCloseOnReturnAndEscape) {
    struct Case {
        std::uint32_t keysym;
        std::uint16_t state;
        std::vector<Action> sent;
        bool staysOpen;
    };
    // Three cells, the first primary: selection starts at 0.
    const Case cases[] = {
        {ks::returnKey, 0, {Action::fill()}, false},
        {ks::kpEnter, kShift, {Action::fill()}, false},
        {ks::escape, kControl, {Action::undo()}, false},
        {ks::space, 0, {Action::centre()}, true},
        {ks::tab, kControl, {Action::macOSCentre()}, true},
        {ks::isoLeftTab, kShift, {Action::macOSCentre()}, true},
        {ks::right, kShift, {Action::place(cell(1))}, true},
        {ks::left, 0, {Action::place(cell(2))}, true},
        {ks::H, kShift, {Action::place(cell(2))}, true},
        {ks::j, kControl, {Action::place(cell(1))}, true},
        {ks::x, 0, {}, true},
        {ks::shiftL, kShift, {}, true},
    };
    // Each row gets a fresh harness, because a step moves the selection and Return or Escape
    // closes the pop-up, which would spoil the next row. With three cells and the selection at 0,
    // Right gives 1 and Left wraps round to 2.
    for (const Case& c : cases) {
        PopupHarness h;
        h.open(columnsGrid(3));
        ASSERT_TRUE(h.controller.isOpen());
        h.keyboard->press(c.keysym, c.state);
        EXPECT_EQ(h.sent, c.sent) << std::hex << c.keysym;
        EXPECT_EQ(h.controller.isOpen(), c.staysOpen) << std::hex << c.keysym;
        // The keyboard must be held exactly as long as the pop-up stays open; a grab that outlived
        // it would keep keys from other windows.
        EXPECT_EQ(h.keyboard->isHeld(), c.staysOpen) << std::hex << c.keysym;
    }
}

TEST(PopupController, WithoutOnActionKeysAreStillConsumedAndReturnEscapeStillClose) {
    for (std::uint32_t closing : {ks::returnKey, ks::kpEnter, ks::escape}) {
        PopupHarness h;
        h.controller.onAction = nullptr;
        h.open(columnsGrid(3));
        for (std::uint32_t key : {ks::right, ks::space, ks::tab, ks::h}) {
            // Calls handle directly, since its return value is what matters: true means the key
            // was consumed, even with nobody to receive the action.
            EXPECT_TRUE(h.controller.handle(key));
        }
        // Right moves from 0 to 1 and h moves back to 0, while Space and Tab leave the selection
        // alone. The selection is thus kept up without a receiver.
        EXPECT_EQ(h.controller.selection(), 0u) << "right then h";
        EXPECT_FALSE(h.controller.handle(ks::x));
        EXPECT_TRUE(h.controller.handle(closing));
        EXPECT_FALSE(h.controller.isOpen());
    }
}

TEST(PopupController, SteppingWrapsBothWaysAndDoesNothingWithoutCells) {
    PopupHarness h;
    h.open(columnsGrid(3, 2)); // primary last: selection 2
    EXPECT_EQ(h.controller.selection(), 2u);
    // From 2, the step forward wraps to 0. The four steps back then give 2, 1, 0 and, wrapping
    // again, 2.
    h.controller.place(+1);
    h.controller.place(-1);
    h.controller.place(-1);
    h.controller.place(-1);
    h.controller.place(-1);
    EXPECT_EQ(h.sent, (std::vector<Action>{Action::place(cell(0)), Action::place(cell(2)),
                                           Action::place(cell(1)), Action::place(cell(0)),
                                           Action::place(cell(2))}));

    PopupHarness empty;
    empty.open(columnsGrid(0));
    EXPECT_TRUE(empty.controller.paths().empty());
    EXPECT_EQ(empty.controller.selection(), 0u);
    // With no cells there is no count to wrap around, so the arrow must send nothing and leave the
    // selection at 0. Centre and fill name no cell and are still sent.
    empty.keyboard->press(ks::right);
    empty.keyboard->press(ks::space);
    empty.keyboard->press(ks::returnKey);
    EXPECT_EQ(empty.sent, (std::vector<Action>{Action::centre(), Action::fill()}));
}

TEST(PopupController, OpeningSendsNothingAndSelectsTheFirstPrimaryCell) {
    PopupHarness h;
    h.open(columnsGrid(4, 1));
    // Opening only selects. The window is not moved until the first key, and that key steps on
    // from the primary cell, here from 1 to 2.
    EXPECT_TRUE(h.sent.empty());
    EXPECT_EQ(h.controller.selection(), 1u);
    EXPECT_EQ(h.controller.paths(), (std::vector<CellPath>{cell(0), cell(1), cell(2), cell(3)}));
    EXPECT_EQ(h.keyboard->takes, 1);
    h.keyboard->press(ks::right);
    EXPECT_EQ(h.sent, (std::vector<Action>{Action::place(cell(2))}));
    // A new showing replaces the open one; dismiss keeps the selection.
    h.controller.dismiss();
    EXPECT_EQ(h.controller.selection(), 2u);
    // The paths are emptied while the selection stays at 2, so after closing the selection must
    // not be used as an index into them.
    EXPECT_TRUE(h.controller.paths().empty());
    EXPECT_FALSE(h.keyboard->isHeld());
}

TEST(PopupController, AMapClickSendsItsCellAndKeepsTheKeyboardSelection) {
    PopupHarness h;
    h.open(columnsGrid(3));
    PopupPanel* panel = h.controller.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    const auto buttons = panel->cellButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // The cell rectangles are in the panel's own coordinates, the same ones the simulated mouse
    // takes.
    QTest::mouseClick(panel, Qt::LeftButton, {}, buttons[2].center().toPoint());
    EXPECT_EQ(h.sent, (std::vector<Action>{Action::place(cell(2))}));
    EXPECT_TRUE(h.controller.isOpen());
    h.keyboard->press(ks::right); // from the keyboard's selection, 0
    // Had the click moved the selection to 2, this step would wrap to 0 instead of reaching 1.
    EXPECT_EQ(h.sent.back(), Action::place(cell(1)));
    // A press that ends elsewhere is no click.
    QTest::mousePress(panel, Qt::LeftButton, {}, buttons[0].center().toPoint());
    QTest::mouseRelease(panel, Qt::LeftButton, {}, buttons[1].center().toPoint());
    // Still the two actions from before: press and release have to fall on the same cell.
    EXPECT_EQ(h.sent.size(), 2u);
}

TEST(PopupController, TheKeyboardThatCannotBeTakenClosesThePopupAndSendsNothing) {
    PopupHarness h;
    // Holds back the keyboard's answer, so the pop-up can be seen open while the request is still
    // undecided.
    h.keyboard->answerAtOnce = false;
    h.open(columnsGrid(3));
    EXPECT_TRUE(h.controller.isOpen());
    // The log store is shared by the whole process and may already hold entries, so only its
    // growth is checked.
    const auto logged = MarvolanLogStore::shared().entries().size();
    h.keyboard->answer(false);
    EXPECT_FALSE(h.controller.isOpen());
    EXPECT_TRUE(h.sent.empty());
    EXPECT_GT(MarvolanLogStore::shared().entries().size(), logged);
}

TEST(PopupController, AClickOutsideGivesTheKeyboardBackAndAClickInsideTakesItAgain) {
    PopupHarness h;
    h.open(columnsGrid(3));
    PopupPanel* panel = h.controller.panel();
    ASSERT_TRUE(h.keyboard->isHeld());
    // The event below is built without a position, so the cursor is first put above and to the
    // left of the panel.
    QCursor::setPos(panel->mapToGlobal(QPoint(-50, -50)));
    h.events->send(GlobalEvent{GlobalEvent::Kind::mouseDown, 1, 0});
    EXPECT_FALSE(h.keyboard->isHeld());
    EXPECT_TRUE(h.controller.isOpen());
    h.keyboard->press(ks::right); // goes to the focused window, not here
    // The selection has not moved either: after the keyboard is taken again, Right leads to cell
    // 1, not 2.
    EXPECT_TRUE(h.sent.empty());

    // A press is enough to take the keyboard back, without a release. At this corner it also sends
    // no action.
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(h.keyboard->isHeld());
    EXPECT_EQ(h.keyboard->takes, 2);
    h.keyboard->press(ks::right);
    EXPECT_EQ(h.sent, (std::vector<Action>{Action::place(cell(1))}));

    h.controller.dismiss();
    EXPECT_EQ(h.events->selectedMask(), 0u) << "no raw clicks asked for while closed";
}

TEST(PopupController, GlobalShortcutsGoToTheRegistryWhileTheKeyboardIsHeld) {
    PopupHarness h;
    std::vector<KeyPress> offered;
    // Sees each press before the pop-up acts on it. True means that the press was used as a
    // shortcut, so it must not step as well; false lets the pop-up handle it as usual.
    h.controller.offerShortcut = [&](const KeyPress& press) {
        offered.push_back(press);
        return press.state == (kControl | 8 | 64); // Control-Alt-Super
    };
    h.open(columnsGrid(3));
    h.keyboard->press(ks::right, kControl | 8 | 64, 114);
    // Without the offer, the Right key would have stepped, since the key table ignores modifiers.
    EXPECT_TRUE(h.sent.empty());
    h.keyboard->press(ks::right, 0, 114);
    EXPECT_EQ(h.sent, (std::vector<Action>{Action::place(cell(1))}));
    EXPECT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered.front(), (KeyPress{114, ks::right, kControl | 8 | 64}));
    // The registry sees the combination end, or it would take its next press
    // for the key repeating.
    std::vector<KeyPress> released;
    h.controller.offerRelease = [&](const KeyPress& release) { released.push_back(release); };
    // The release carries the same key code, keysym and modifiers as the press, so the registry
    // can match the two.
    h.keyboard->keyUp(ks::right, kControl | 8 | 64, 114);
    EXPECT_EQ(released, (std::vector<KeyPress>{KeyPress{114, ks::right, kControl | 8 | 64}}));
    EXPECT_EQ(h.sent.size(), 1u);
}

// The pop-up closes while a shortcut's key is down: its release, wherever it
// falls around the reading of the key's state, reaches the registry once. A
// release the window system handles goes to the raw monitors selected at
// that moment, and reaches them later through the event loop; with none
// selected it is lost.
TEST(PopupController, AShortcutKeyReleasedAsThePopupClosesEndsOnce) {
    enum class Release { beforeTheReading, afterTheReading, later };
    const std::pair<const char*, Release> cases[] = {
        {"released just before its state is read", Release::beforeTheReading},
        {"released just after its state is read", Release::afterTheReading},
        {"released later", Release::later},
    };
    constexpr std::uint16_t kChord = kControl | 8 | 64; // Control-Alt-Super
    constexpr std::uint8_t kCode = 52;
    // Built without modifiers, so the chord expected in the release at the end has to be
    // remembered from the press.
    const GlobalEvent up{GlobalEvent::Kind::keyUp, 0, ks::right, kCode};
    for (const auto& [name, when] : cases) {
        SCOPED_TRACE(name);
        PopupHarness h;
        h.controller.offerShortcut = [](const KeyPress& press) { return press.state == kChord; };
        std::vector<KeyPress> released;
        h.controller.offerRelease = [&](const KeyPress& release) { released.push_back(release); };
        h.open(columnsGrid(3));
        h.keyboard->press(ks::right, kChord, kCode);
        ASSERT_TRUE(h.sent.empty());

        std::optional<GlobalEvent> reported;
        // Stands for the physical key going up. The held keyboard may see it at once; a raw
        // monitor gets it only if key-up events are selected at this very moment. That event is
        // stored rather than sent, because it arrives after dismiss has returned.
        const auto release = [&] {
            h.keyboard->keyUp(ks::right, kChord, kCode); // to the focused window
            if (h.events->selectedMask() & kKeyUpEvents) {
                reported = up;
            }
        };
        if (when == Release::beforeTheReading) {
            h.keyboard->justBeforeReading = release;
        } else if (when == Release::afterTheReading) {
            // The hardest moment: the reading has just said "down", so the release is caught only
            // if something is already listening. Asking for key-up events after the reading would
            // lose it, and the shortcut would never end.
            h.keyboard->justAfterReading = release;
        }
        // Reads the key's state while closing, which sets off whichever hook is in place.
        h.controller.dismiss();
        // Both hooks are cleared so that a later reading cannot release the key a second time.
        h.keyboard->justBeforeReading = nullptr;
        h.keyboard->justAfterReading = nullptr;
        if (when == Release::later) {
            EXPECT_TRUE(released.empty()) << "still down";
            release();
        }
        if (reported) {
            // When the release was already noticed during dismiss, this late event must not report
            // it again.
            h.events->send(*reported);
        }
        EXPECT_EQ(released, (std::vector<KeyPress>{KeyPress{kCode, ks::right, kChord}}));
        // Key-up events stay selected after closing only while a shortcut's key is down.
        EXPECT_EQ(h.events->selectedMask(), 0u) << "no raw keys once it is up";
    }
}

TEST(HeldKeys, KeysDownAtTheStartWaitForTheirRelease) {
    HeldKeys held;
    // Lists the key codes that are down at the start. Their presses are refused until a real
    // release, so the key that opened the pop-up does not act in it as well.
    held.reset({65, 133});
    EXPECT_FALSE(held.acceptPress(65, 100)) << "auto-repeat of a held Space";
    held.release(65, 130);
    // X reports auto-repeat as a release and a press with the same time, here 130, so this release
    // does not count as letting go.
    EXPECT_FALSE(held.acceptPress(65, 130)) << "a repeat's release-press pair";
    held.release(65, 160);
    EXPECT_TRUE(held.acceptPress(65, 400)) << "pressed again after its release";
    // Once a press has been accepted, the key repeats freely: this one has no release before it.
    EXPECT_TRUE(held.acceptPress(65, 430));
    EXPECT_TRUE(held.acceptPress(38, 100)) << "a key that was not down";
    // 133 was never released and stays held, whatever the other keys did.
    EXPECT_TRUE(held.isHeld(133));
}

TEST(PanelFitting, MovesOntoTheVisibleFrameWithAMargin) {
    // The y axis points up, so the strip of 40 missing from this visible frame is at the bottom.
    const auto left = screenInfo(Rect(0, 0, 1280, 1440), Rect(0, 40, 1280, 1400), true);
    const auto right = screenInfo(Rect(1280, 0, 1280, 1440), Rect(1280, 0, 1280, 1440), false);
    struct Case {
        const char* name;
        Rect near;
        std::vector<ScreenInfo> screens;
        Rect expected;
    };
    // The panel is 480 × 196 and is centred on the given rectangle before fitting. In the first
    // row the centre (600, 750) gives 600 - 240 = 360 and 750 - 98 = 652. In the strut row the
    // centred y would be 20 - 98 = -78, so it is raised to 40 + 12. The row on no screen lists the
    // primary screen second, so the flag decides and not the order.
    const Case cases[] = {
        {"inside stays", Rect(400, 600, 400, 300), {left, right}, Rect(360, 652, 480, 196)},
        {"at the right edge of RIGHT",
         Rect(2400, 600, 300, 300),
         {left, right},
         Rect(2560 - 12 - 480, 652, 480, 196)},
        {"below the bottom strut",
         Rect(300, 0, 200, 40),
         {left, right},
         Rect(160, 40 + 12, 480, 196)},
        {"on no screen: the main one",
         Rect(5000, 5000, 100, 100),
         {right, left},
         Rect(1280 - 12 - 480, 1440 - 12 - 196, 480, 196)},
        {"no screens: unchanged", Rect(5000, 5000, 100, 100), {}, Rect(4810, 4952, 480, 196)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PopupController::panelFrame(c.near, c.screens), c.expected) << c.name;
    }
    // Wider and taller than the frame less its margins: the upper bounds win.
    EXPECT_EQ(fitIntoVisibleFrame(Rect(0, 0, 500, 500), Rect(0, 0, 400, 300)),
              Rect(400 - 12 - 500, 300 - 12 - 500, 500, 500));
}

} // namespace
} // namespace marvolan
