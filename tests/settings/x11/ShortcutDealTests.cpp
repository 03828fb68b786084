// Deal's shortcut recorded on the Shortcuts page of a started model over the
// real desktop services and X11 key grabs: what is typed while recording
// deals nothing, the new combination deals three terminals at once, the old
// one nothing, and the document holds the new one after the debounce.

// First: its application must be a widget application before the model's
// test support makes a plain one.
#include "widgets/GuiEnvironment.h"

#include "EventLoopWait.h"
#include "RealDesktop.h"

#include "PageDriving.h"
#include "model/Scheduler.h"
#include "platform/x11/X11ShortcutRegistry.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ShortcutSettingsView.h"

#include <QPushButton>

namespace marvolan {
namespace {

using namespace marvolan::testing;

class ShortcutDeal : public RealDesktop {
protected:
    void SetUp() override {
        RealDesktop::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        registry = X11ShortcutRegistry::open(shortcutStorage);
        ASSERT_TRUE(registry);
        services.shortcuts = registry.get();
        services.scheduler = &scheduler;
        fakes.accessibility.trusted = true; // the desktop's control is the fixture's
        restart();
    }
    void TearDown() override {
        window.reset();
        model.reset();
        registry.reset();
    }

    void record(const std::string& keys) {
        ASSERT_TRUE(testing::record(*page->recorder(ShortcutNames::deal()), keys));
    }
    // Undo's shortcut answers on an empty history; keys arrive in order, so
    // everything typed before it has been handled once it has answered.
    void typedSoFarHandled() {
        model->lastActionMessage = "";
        ASSERT_EQ(xdotool({"key", "ctrl+alt+super+z"}), 0);
        ASSERT_TRUE(runEventsUntil([&] { return *model->lastActionMessage == "Nothing to undo"; }))
            << *model->lastActionMessage;
    }

    QtScheduler scheduler;
    FakeUserDefaults shortcutStorage;
    std::unique_ptr<X11ShortcutRegistry> registry;
    std::unique_ptr<QWidget> window;
    ShortcutSettingsView* page = nullptr;
};

TEST_F(ShortcutDeal, TheRecordedCombinationDealsThreeTerminals) {
    XTermProgram first("60x20+1350+80");
    XTermProgram second("60x20+1750+700");
    XTermProgram third("60x20+2100+300");
    for (XTermProgram* xterm : {&first, &second, &third}) {
        ASSERT_NE(xterm->window(*desktop), XCB_WINDOW_NONE);
    }
    pointAt(1900, 700);
    model->start();
    ASSERT_TRUE(*model->isAccessibilityTrusted);

    window = std::make_unique<QWidget>();
    page = new ShortcutSettingsView(*model, window.get());
    ASSERT_TRUE(showActive(*window, page, QSize(760, 720))); // on LEFT

    // Deal's own combination, typed while recording: recorded, nothing dealt.
    record("ctrl+alt+super+d");
    pointAt(1900, 700);
    typedSoFarHandled();
    EXPECT_EQ(model->undoStack.count(), 0u);

    record("ctrl+alt+super+j");
    ASSERT_EQ(registry->shortcut(ShortcutNames::deal()),
              (KeyCombination{0x26, ShortcutNames::deal().defaultCombination.carbonModifiers}));
    pointAt(1900, 700);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+d"}), 0);
    typedSoFarHandled();
    EXPECT_EQ(model->undoStack.count(), 0u); // D deals no more
    ASSERT_EQ(xdotool({"key", "ctrl+alt+super+j"}), 0);
    ASSERT_TRUE(runEventsUntil([&] {
        return model->lastActionMessage->starts_with("Dealt 3 windows");
    })) << *model->lastActionMessage;
    EXPECT_EQ(model->undoStack.count(), 1u);

    // The document holds J once the 0.3 s debounce has run.
    ASSERT_TRUE(runEventsUntil([&] {
        const auto preferences = ConfigurationStore::decode(savedDocument()).preferences;
        return preferences && preferences->shortcuts.contains("deal") &&
               preferences->shortcuts.at("deal").carbonKeyCode == 0x26;
    }));
}

} // namespace
} // namespace marvolan
