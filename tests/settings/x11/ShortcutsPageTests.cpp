// The Shortcuts page on a real X server: the recorder over the X11 key
// grabs, clicked and typed with xdotool (XTEST, as a keyboard types), the
// configuration in a file of a temporary folder read back with the model's
// decoder, and a combination grabbed first by the test-window program.

// First: its application must be a widget application before the model's
// test support makes a plain one. (The leak suppressions of the font
// library come with the Layouts page's tests in the same program.)
#include "widgets/GuiEnvironment.h"

#include "PageDriving.h"
#include "model/ModelTestSupport.h"
#include "platform/x11/X11ShortcutRegistry.h"
#include "platform/x11/XcbConnection.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ShortcutSettingsView.h"
#include "x11/TestClients.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>
#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace marvolan {
namespace {

using testing::FakeServices;
using testing::runProgram;
using testing::waitUntil;
using testing::xdotool;

constexpr std::int64_t kHyper =
    CarbonModifiers::control | CarbonModifiers::option | CarbonModifiers::command;
const KeyCombination kJ{0x26, kHyper};
const KeyCombination kK{0x28, kHyper};

// Presses of one name.
struct Presses {
    int downs = 0;
    Subscription subscription;
    Presses(ShortcutRegistry& registry, const ShortcutName& name)
        : subscription(registry.onKeyDown(name, [this] { ++downs; })) {}
};

class ShortcutsPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<FileConfigurationStore>(folder.path(), fakes.syncStore);
        registry = X11ShortcutRegistry::open(shortcutStorage);
        ASSERT_TRUE(registry) << "no X display";
        services = fakes.services();
        services.configurationStore = store.get();
        services.shortcuts = registry.get();
        model = std::make_unique<AppModel>(services);
        window = std::make_unique<QWidget>();
        page = new ShortcutSettingsView(*model, window.get());
        ASSERT_TRUE(testing::showActive(*window, page, QSize(760, 720)));
    }
    void TearDown() override {
        window.reset();
        model.reset();
        registry.reset();
    }

    ShortcutRecorder& recorder(const ShortcutName& name) { return *page->recorder(name); }

    void record(const ShortcutName& name, const std::string& keys) {
        ASSERT_TRUE(testing::record(recorder(name), keys));
    }

    std::optional<SyncedShortcut> stored(const std::string& name) const {
        QFile file(folder.filePath("configuration.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const auto preferences =
            ConfigurationStore::decode(file.readAll().toStdString()).preferences;
        if (!preferences || !preferences->shortcuts.contains(name)) {
            return std::nullopt;
        }
        return preferences->shortcuts.at(name);
    }

    QTemporaryDir folder;
    FakeServices fakes;
    FakeUserDefaults shortcutStorage;
    std::unique_ptr<FileConfigurationStore> store;
    std::unique_ptr<X11ShortcutRegistry> registry;
    Services services;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    ShortcutSettingsView* page = nullptr;
};

TEST_F(ShortcutsPage, TheRecorderHoldsTheKeyboardAndTheNewCombinationWorksAtOnce) {
    Presses deal(*registry, ShortcutNames::deal());
    Presses undo(*registry, ShortcutNames::undo());

    // Deal's own combination, typed while recording, is recorded and deals nothing.
    record(ShortcutNames::deal(), "ctrl+alt+super+d");
    EXPECT_EQ(registry->shortcut(ShortcutNames::deal()), ShortcutNames::deal().defaultCombination);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+z"}), 0); // events arrive in order
    ASSERT_TRUE(waitUntil([&] { return undo.downs == 1; }));
    EXPECT_EQ(deal.downs, 0);

    record(ShortcutNames::deal(), "ctrl+alt+super+j");
    EXPECT_EQ(registry->shortcut(ShortcutNames::deal()), kJ);
    EXPECT_EQ(recorder(ShortcutNames::deal()).field()->text(), "Ctrl+Alt+Super+J");
    EXPECT_EQ(deal.downs, 0);
    // The old combination does nothing any more, the new one works.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+d", "ctrl+alt+super+j"}), 0);
    ASSERT_TRUE(waitUntil([&] { return deal.downs == 1; }));
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+z"}), 0);
    ASSERT_TRUE(waitUntil([&] { return undo.downs == 2; }));
    EXPECT_EQ(deal.downs, 1);

    // The document holds it once the debounce has passed.
    EXPECT_NE(stored("deal"), (SyncedShortcut{kJ.carbonKeyCode, kJ.carbonModifiers}));
    fakes.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(stored("deal"), (SyncedShortcut{kJ.carbonKeyCode, kJ.carbonModifiers}));
}

TEST_F(ShortcutsPage, ACombinationAnotherProgramGrabbedShowsAsTaken) {
    auto connection = XcbConnection::open();
    ASSERT_TRUE(connection);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection->raw());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_k);
    ASSERT_TRUE(codes && codes[0] != XCB_NO_SYMBOL);
    const int keycode = codes[0];
    std::free(codes);
    xcb_key_symbols_free(symbols);

    testing::TestWindowProgram other;
    const int mask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    ASSERT_EQ(other.ask("grabkey " + std::to_string(mask) + " " + std::to_string(keycode)),
              "grabbed");

    // While recording, the other program's grab does not fire either.
    record(ShortcutNames::nextGrid(), "ctrl+alt+super+k");
    EXPECT_EQ(registry->shortcut(ShortcutNames::nextGrid()), kK);
    EXPECT_EQ(registry->conflict(ShortcutNames::nextGrid()),
              ShortcutConflict::takenByAnotherProgram);
    QLabel* note = recorder(ShortcutNames::nextGrid()).noteLabel();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Another program uses this shortcut.");
    EXPECT_FALSE(recorder(ShortcutNames::deal()).noteLabel()->isVisible());
}

} // namespace
} // namespace marvolan
