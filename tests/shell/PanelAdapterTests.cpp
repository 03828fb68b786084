// The keyboard pop-up behind the shell's interface: its requests as the
// shell's commands, and global shortcuts typed while it holds the keyboard
// handed to the shortcut registry, press and release.

#include "shell/PanelAdapters.h"

#include "overlays/OverlayTestSupport.h"
#include "overlays/PopupPanel.h"
#include "platform/fake/FakeShortcutRegistry.h"

#include <QCursor>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace marvolan::testing {
namespace {

namespace ks {
constexpr std::uint32_t space = 0x20, z = 0x7a, returnKey = 0xff0d, escape = 0xff1b, right = 0xff53;
} // namespace ks

Grid threeColumns() {
    return Grid::columns("Thirds", {1, 1, 1}, {DisplayClass::standard}, 1,
                         GridGaps(0, 0, false, false));
}

struct PopupAdapterHarness {
    std::shared_ptr<FakePopupKeyboard> keyboard = std::make_shared<FakePopupKeyboard>();
    std::shared_ptr<FakeGlobalEventMonitor> events = std::make_shared<FakeGlobalEventMonitor>();
    FakeShortcutRegistry shortcuts;
    Subscription closeOnUndo;
    std::unique_ptr<KeyboardPopupControl> popup;
    std::vector<PopupCommand> commands;

    PopupAdapterHarness() {
        auto controller = std::make_unique<PopupController>(
            PopupEnvironment{offscreenDisplays(), keyboard, events, nullptr, nullptr});
        popup = std::make_unique<KeyboardPopupControl>(std::move(controller), shortcuts);
        popup->setOnAction([this](const PopupCommand& command) { commands.push_back(command); });
    }
    void open() { popup->show(threeColumns(), Rect(100, 100, 300, 200)); }
    std::vector<std::size_t> kinds() const {
        std::vector<std::size_t> result;
        for (const auto& command : commands) {
            result.push_back(command.value.index());
        }
        return result;
    }
};

TEST(KeyboardPopupControl, KeysBecomeTheShellsCommands) {
    PopupAdapterHarness h;
    h.open();
    ASSERT_TRUE(h.popup->controller().isOpen());
    h.keyboard->press(ks::right);
    h.keyboard->press(ks::space);
    h.keyboard->press(ks::returnKey);
    EXPECT_FALSE(h.popup->controller().isOpen());
    h.open();
    h.keyboard->press(ks::escape);
    using C = PopupCommand;
    EXPECT_EQ(h.kinds(),
              (std::vector<std::size_t>{C{C::Place{}}.value.index(), C{C::Centre{}}.value.index(),
                                        C{C::Fill{}}.value.index(), C{C::Undo{}}.value.index()}));
    EXPECT_EQ(std::get<C::Place>(h.commands.front().value).path, CellPath{{1}});
}

// The registry keeps a held key's names until its release: were the release
// lost in the pop-up's grab, every later press of the combination would pass
// for the key repeating, there and through the global grab.
TEST(KeyboardPopupControl, ShortcutsWhileOpenReachTheRegistryPressAndRelease) {
    PopupAdapterHarness h;
    int undos = 0;
    const Subscription watch = h.shortcuts.onKeyDown(ShortcutNames::undo(), [&undos] { ++undos; });
    const KeyCombination chord = *h.shortcuts.shortcut(ShortcutNames::undo());
    // The fake registry takes native events in the stored encoding.
    const auto code = static_cast<std::uint8_t>(chord.carbonKeyCode);
    const auto modifiers = static_cast<std::uint16_t>(chord.carbonModifiers);
    h.open();
    h.keyboard->press(ks::z, modifiers, code);
    h.keyboard->press(ks::z, modifiers, code); // the key repeating
    EXPECT_EQ(undos, 1);
    h.keyboard->keyUp(ks::z, modifiers, code);
    h.keyboard->press(ks::z, modifiers, code);
    EXPECT_EQ(undos, 2);
    h.keyboard->keyUp(ks::z, modifiers, code);
    EXPECT_TRUE(h.commands.empty()) << "a shortcut is no step";
    EXPECT_TRUE(h.popup->controller().isOpen());

    // The combination's key alone is the pop-up's, like any other key.
    h.keyboard->press(ks::right, 0, 114);
    EXPECT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(undos, 2);
}

// A shortcut's keys still down when the pop-up gives the keyboard back: their
// release goes to the focused window, not to the pop-up nor to the global
// grab, and only the global events see it. The registry must hear of it, or
// it would swallow the next press of the shortcut as the key repeating; yet
// while the keys stay down their repeats, now reaching the global grab, are
// no new presses.
TEST(KeyboardPopupControl, AShortcutHeldWhileTheKeyboardIsGivenBackFiresAgainNextTime) {
    const std::pair<const char*, std::function<void(PopupAdapterHarness&)>> endings[] = {
        {"closed", [](PopupAdapterHarness& h) { h.popup->controller().dismiss(); }},
        {"closed by its own key", [](PopupAdapterHarness& h) { h.keyboard->press(ks::escape); }},
        {"a click elsewhere",
         [](PopupAdapterHarness& h) {
             QCursor::setPos(h.popup->controller().panel()->mapToGlobal(QPoint(-50, -50)));
             h.events->send(GlobalEvent{GlobalEvent::Kind::mouseDown, 1, 0});
         }},
        {"the shortcut closes it",
         [](PopupAdapterHarness& h) {
             h.closeOnUndo = h.shortcuts.onKeyDown(ShortcutNames::undo(),
                                                   [&h] { h.popup->controller().dismiss(); });
         }},
    };
    for (const bool heldOn : {false, true}) {
        for (const auto& [ending, end] : endings) {
            SCOPED_TRACE(std::string(ending) + (heldOn ? ", held on" : ", let go"));
            PopupAdapterHarness h;
            int downs = 0;
            int ups = 0;
            const Subscription down =
                h.shortcuts.onKeyDown(ShortcutNames::undo(), [&downs] { ++downs; });
            const Subscription up = h.shortcuts.onKeyUp(ShortcutNames::undo(), [&ups] { ++ups; });
            const KeyCombination chord = *h.shortcuts.shortcut(ShortcutNames::undo());
            const auto code = static_cast<std::uint8_t>(chord.carbonKeyCode);
            const auto modifiers = static_cast<std::uint16_t>(chord.carbonModifiers);
            const GlobalEvent releasedElsewhere{GlobalEvent::Kind::keyUp, 0, ks::z, code};
            h.open();
            const bool closesItself = std::string(ending) == "the shortcut closes it";
            if (closesItself) {
                end(h);
            }
            h.keyboard->press(ks::z, modifiers, code);
            EXPECT_EQ(downs, 1);
            if (!closesItself) {
                end(h);
            }
            ASSERT_FALSE(h.keyboard->isHeld());
            EXPECT_EQ(ups, 0) << "still down";
            if (heldOn) {
                // The key repeats into the global grab, which then has its release.
                EXPECT_TRUE(h.shortcuts.handleKeyEvent(true, code, modifiers));
                EXPECT_EQ(downs, 1) << "a repeat is no new press";
                h.shortcuts.handleKeyEvent(false, code, modifiers);
                EXPECT_EQ(ups, 1);
            }
            h.keyboard->keyUp(ks::z, modifiers, code);
            h.events->send(releasedElsewhere);
            EXPECT_EQ(ups, 1);
            EXPECT_EQ(h.events->selectedMask() & kKeyUpEvents, 0u) << "no raw keys once it is up";

            // Pressed again through the global grab.
            EXPECT_TRUE(h.shortcuts.handleKeyEvent(true, code, modifiers));
            EXPECT_EQ(downs, 2);
            h.shortcuts.handleKeyEvent(false, code, modifiers);
            EXPECT_EQ(ups, 2);
        }
    }
}

} // namespace
} // namespace marvolan::testing
