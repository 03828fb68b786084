// The keyboard pop-up over real windows: keys typed with xdotool reach the
// pop-up through its keyboard grab, and the model places the focused window.
#include "KeyboardRig.h"

#include "overlays/PopupPanel.h"
#include "platform/fake/FakeUserDefaults.h"
#include "platform/x11/X11ShortcutRegistry.h"

#include <cmath>

namespace marvolan {
namespace {

using namespace marvolan::testing;

constexpr double kScreenWidth = 1280; // LEFT, the primary screen at the root's origin

Grid thirds() {
    return Grid::columns("Thirds", {1, 1, 1}, {DisplayClass::standard, DisplayClass::portrait}, 1,
                         GridGaps(0, 0, false, false));
}

CellPath cell(std::int64_t i) {
    return CellPath{{i}};
}

class PopupOnTheDesktop : public KeyboardRig {
protected:
    void SetUp() override {
        KeyboardRig::SetUp();
        ASSERT_NO_FATAL_FAILURE(makePopup());
        model->activeGrid = thirds();
    }

    // The third of LEFT that holds the window's centre.
    std::optional<int> columnOf(xcb_window_t window) {
        const auto frame = desktop->visibleFrame(window);
        if (!frame) {
            return std::nullopt;
        }
        return static_cast<int>(frame->midX() / (kScreenWidth / 3));
    }
    // The window stands in the column and the model has reported every
    // operation asked so far.
    bool reaches(xcb_window_t window, int column) {
        return pump([&] { return finished >= requested && columnOf(window) == column; });
    }
    void open(xcb_window_t window) {
        popup->show(**model->activeGrid, screenFrameOf(window));
        ASSERT_TRUE(popup->isOpen());
        ASSERT_TRUE(pump([&] { return popup->holdsKeyboard(); }));
    }
    // The global shortcuts as key grabs, wired to the pop-up as the shell
    // wires them: its active grab keeps the passive ones from firing, so it
    // hands the registry every key, press and release.
    std::unique_ptr<X11ShortcutRegistry> wireShortcuts() {
        auto shortcuts = X11ShortcutRegistry::open(shortcutStorage);
        if (shortcuts) {
            X11ShortcutRegistry* registry = shortcuts.get();
            popup->offerShortcut = [registry](const KeyPress& press) {
                return registry->handleKeyEvent(true, press.keycode, press.state);
            };
            popup->offerRelease = [registry](const KeyPress& release) {
                registry->handleKeyEvent(false, release.keycode, release.state);
            };
        }
        return shortcuts;
    }
    bool isOverrideRedirect(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection->raw(), xcb_get_window_attributes(connection->raw(), window), nullptr);
        const bool result = reply && reply->override_redirect;
        std::free(reply);
        return result;
    }

    FakeUserDefaults shortcutStorage;
};

TEST_F(PopupOnTheDesktop, KeysAloneStepWrapFillAndUndoWhileTheWindowKeepsFocus) {
    XTermProgram xterm("80x24+20+200");
    const xcb_window_t window = xterm.window(*desktop);
    ASSERT_TRUE(becomesActive(window));
    ASSERT_EQ(columnOf(window), 0);

    ASSERT_NO_FATAL_FAILURE(open(window));
    EXPECT_TRUE(actions.empty()) << "opening sends nothing";
    const auto panel = static_cast<xcb_window_t>(popup->panel()->winId());
    EXPECT_TRUE(isOverrideRedirect(panel));
    EXPECT_FALSE(isManaged(*desktop, panel));

    xdotool({"key", "Right"});
    EXPECT_TRUE(reaches(window, 1));
    xdotool({"key", "Right"});
    EXPECT_TRUE(reaches(window, 2));
    xdotool({"key", "Right"});
    EXPECT_TRUE(reaches(window, 0)) << "wraps to the first cell";
    const auto inFirstCell = desktop->visibleFrame(window);
    EXPECT_EQ(activation->activeWindow(), window);

    xdotool({"key", "Return"});
    // Filled: fitted into the screen under the terminal's width limit, centred.
    EXPECT_TRUE(pump([&] {
        const auto frame = desktop->visibleFrame(window);
        return finished >= requested && frame && std::abs(frame->midX() - kScreenWidth / 2) <= 3 &&
               frame != inFirstCell;
    })) << ::testing::PrintToString(messages);
    EXPECT_FALSE(popup->isOpen());
    EXPECT_FALSE(popup->holdsKeyboard());

    ASSERT_NO_FATAL_FAILURE(open(window));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(pump([&] { return desktop->visibleFrame(window) == inFirstCell; })) << "undone";
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(actions, (std::vector<PopupControllerAction>{PopupControllerAction::place(cell(1)),
                                                           PopupControllerAction::place(cell(2)),
                                                           PopupControllerAction::place(cell(0)),
                                                           PopupControllerAction::fill(),
                                                           PopupControllerAction::undo()}));
    EXPECT_EQ(activation->activeWindow(), window) << "the pop-up never took focus";
}

TEST_F(PopupOnTheDesktop, TheChordStillHeldWhenItOpensDoesNothing) {
    XTermProgram xterm("80x24+20+200");
    const xcb_window_t window = xterm.window(*desktop);
    ASSERT_TRUE(becomesActive(window));
    // Space held down, as when the shortcut's chord is still pressed: its
    // auto-repeat would centre the window again and again.
    xdotool({"keydown", "space"});
    ASSERT_NO_FATAL_FAILURE(open(window));
    const bool repeated = pump([&] { return keyboard->droppedPresses() >= 2; }, 5000);
    xdotool({"keyup", "space"});
    EXPECT_TRUE(repeated) << "the server repeated the held key into the grab";
    xdotool({"key", "Right"});
    EXPECT_TRUE(reaches(window, 1));
    EXPECT_EQ(actions, (std::vector<PopupControllerAction>{PopupControllerAction::place(cell(1))}));
    // Released and pressed again, Space counts.
    xdotool({"key", "space"});
    EXPECT_TRUE(pump([&] { return actions.size() == 2; }));
    EXPECT_EQ(actions.back(), PopupControllerAction::centre());
}

TEST_F(PopupOnTheDesktop, AClickOutsideGivesTheKeysBackAndAClickInsideTakesThemAgain) {
    TestWindowProgram program;
    const xcb_window_t window = program.open("typing", "100 100 900 700 keys", *desktop);
    ASSERT_TRUE(becomesActive(window));
    ASSERT_NO_FATAL_FAILURE(open(window));

    // On the window, well away from the panel in its middle.
    const auto frame = desktop->visibleFrame(window).value_or(Rect());
    xdotool({"mousemove", std::to_string(static_cast<int>(frame.minX()) + 40),
             std::to_string(static_cast<int>(frame.minY()) + 60), "click", "1"});
    ASSERT_TRUE(pump([&] { return !popup->holdsKeyboard(); }));
    EXPECT_TRUE(popup->isOpen()) << "a click outside closes nothing";
    xdotool({"key", "x"});
    EXPECT_EQ(program.readLine().rfind("key " + std::to_string(window) + " ", 0), 0u)
        << "the key reached the focused window";
    EXPECT_TRUE(actions.empty());

    const QPoint inside = popup->panel()->mapToGlobal(QPoint(30, 8));
    xdotool({"mousemove", std::to_string(inside.x()), std::to_string(inside.y()), "click", "1"});
    ASSERT_TRUE(pump([&] { return popup->holdsKeyboard(); }));
    xdotool({"key", "l"});
    EXPECT_TRUE(pump([&] { return !actions.empty(); }));
    EXPECT_EQ(actions, (std::vector<PopupControllerAction>{PopupControllerAction::place(cell(1))}));
    EXPECT_EQ(activation->activeWindow(), window);
}

TEST_F(PopupOnTheDesktop, TheUndoShortcutWhileOpenUndoesOnceAndStepsNothing) {
    XTermProgram xterm("80x24+20+200");
    const xcb_window_t window = xterm.window(*desktop);
    ASSERT_TRUE(becomesActive(window));
    const auto before = desktop->visibleFrame(window);
    const auto shortcuts = wireShortcuts();
    ASSERT_TRUE(shortcuts);
    int undos = 0;
    const Subscription undo = shortcuts->onKeyDown(ShortcutNames::undo(), [&] {
        ++undos;
        ++requested;
        model->undo();
    });
    ASSERT_NO_FATAL_FAILURE(open(window));
    xdotool({"key", "Right"});
    ASSERT_TRUE(reaches(window, 1));
    xdotool({"key", "ctrl+alt+super+z"});
    EXPECT_TRUE(pump([&] { return desktop->visibleFrame(window) == before; }));
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(actions, (std::vector<PopupControllerAction>{PopupControllerAction::place(cell(1))}));
    EXPECT_TRUE(popup->isOpen());

    // The release reached the registry too: once the pop-up is closed the
    // same combination works through the global grab.
    popup->dismiss();
    xdotool({"key", "ctrl+alt+super+z"});
    EXPECT_TRUE(pump([&] { return undos == 2; }));
}

// The pop-up gives the keyboard back while a global shortcut's keys are
// still down: their release goes to the focused window, and the next press of
// the shortcut must still fire through the global grab.
TEST_F(PopupOnTheDesktop, AShortcutHeldWhileThePopupClosesFiresOnItsNextPress) {
    XTermProgram xterm("80x24+20+200");
    const xcb_window_t window = xterm.window(*desktop);
    ASSERT_TRUE(becomesActive(window));
    const auto shortcuts = wireShortcuts();
    ASSERT_TRUE(shortcuts);
    int undos = 0;
    int ups = 0;
    const Subscription undo = shortcuts->onKeyDown(ShortcutNames::undo(), [&] { ++undos; });
    const Subscription up = shortcuts->onKeyUp(ShortcutNames::undo(), [&] { ++ups; });
    ASSERT_NO_FATAL_FAILURE(open(window));
    xdotool({"keydown", "ctrl+alt+super+z"});
    ASSERT_TRUE(pump([&] { return undos == 1; }));
    popup->dismiss();
    xdotool({"keyup", "ctrl+alt+super+z"});
    ASSERT_TRUE(pump([&] { return ups == 1; })) << "the release went to the terminal unseen";
    xdotool({"key", "ctrl+alt+super+z"});
    EXPECT_TRUE(pump([&] { return undos == 2 && ups == 2; }));
}

} // namespace
} // namespace marvolan
