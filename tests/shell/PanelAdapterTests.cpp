// The keyboard pop-up behind the shell's interface: its requests as the
// shell's commands, and global shortcuts typed while it holds the keyboard
// handed to the shortcut registry, press and release.

#include "shell/PanelAdapters.h"

#include "overlays/OverlayTestSupport.h"
#include "platform/fake/FakeShortcutRegistry.h"

#include <gtest/gtest.h>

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
    FakeShortcutRegistry shortcuts;
    std::unique_ptr<KeyboardPopupControl> popup;
    std::vector<PopupCommand> commands;

    PopupAdapterHarness() {
        auto controller = std::make_unique<PopupController>(
            PopupEnvironment{offscreenDisplays(), keyboard,
                             std::make_shared<FakeGlobalEventMonitor>(), nullptr, nullptr});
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

} // namespace
} // namespace marvolan::testing
