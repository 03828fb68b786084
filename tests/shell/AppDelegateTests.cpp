// The delegate over the model's fakes on virtual time, with recording panels
// and menu: the launch sequence, the wiring of every callback, the menu's
// actions, display settlement and the panels' shortcuts.

#include "ShellFakes.h"
#include "core/ScreenCoordinates.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <unistd.h>

namespace marvolan::testing {
namespace {

using namespace std::chrono_literals;

struct AppDelegateTest : ::testing::Test, ShellFixture {
    std::vector<std::string> messages;
    Subscription messageWatch;

    void watchMessages() {
        messageWatch = model().lastActionMessage.subscribe(
            [this](const std::string& message) { messages.push_back(message); });
        messages.clear();
    }
    std::size_t count(const std::string& message) const {
        return std::count(messages.begin(), messages.end(), message);
    }
    // The target of a palette pick over a window of another program.
    static AXHoverTarget target(std::uint32_t window) {
        return AXHoverTarget{WindowKey{4242, window}, Rect(100, 100, 12, 12)};
    }
};

TEST_F(AppDelegateTest, LaunchWiresThePanelsAndOpensTheWelcomeWindowWithoutTrust) {
    fakes.userDefaults.setValue(AppDelegate::kOnboardingCompletedKey, true);
    launch();
    AppModel& m = model();
    EXPECT_EQ(menu->creates, 1);
    ASSERT_FALSE(menu->presented.empty());
    EXPECT_NE(rowTitled(menu->presented.back(), "Enable Accessibility…"), nullptr);
    // The menu offers the grids the display refresh found at start.
    EXPECT_FALSE(m.availableGrids->empty());
    EXPECT_EQ(rowTitled(menu->presented.back(), "Grid for this display")->children.size(),
              m.availableGrids->size());
    // Untrusted: the welcome window opens whatever the guide's flag says.
    EXPECT_EQ(welcomeWindowsMade, 1);
    ASSERT_NE(delegate->permissionWindow(), nullptr);
    EXPECT_TRUE(delegate->permissionWindow()->isVisible());

    // Settings copied, grids given three times (step 10, then subscriptions
    // 2 and 3), then started.
    EXPECT_EQ(palette->dwell, *m.hoverDwell);
    EXPECT_EQ(palette->scale, *m.hoverPaletteScale);
    EXPECT_EQ(palette->trigger, *m.hoverTrigger);
    EXPECT_EQ(overlay->useSpaceBesideDock, *m.useSpaceBesideDock);
    ASSERT_EQ(palette->updates.size(), 3u);
    for (const auto& update : palette->updates) {
        EXPECT_EQ(update.grid, *m.activeGrid);
        EXPECT_EQ(update.alternates, *m.availableGrids);
    }
    EXPECT_EQ(palette->starts, 1);
    EXPECT_TRUE(router.dealAction && router.nextGridAction && router.undoAction &&
                router.layoutAction);
    EXPECT_TRUE(m.permissionGrantedHandler && m.demoDealHandler);
}

TEST_F(AppDelegateTest, SubscriptionsFollowThePublishedSettings) {
    launch();
    AppModel& m = model();
    m.hoverDwell = 0.4;
    m.hoverPaletteScale = 1.25;
    m.hoverTrigger = AXTrafficLightButton::zoom;
    m.useSpaceBesideDock = false;
    EXPECT_EQ(palette->dwell, 0.4);
    EXPECT_EQ(palette->scale, 1.25);
    EXPECT_EQ(palette->trigger, AXTrafficLightButton::zoom);
    EXPECT_EQ(overlay->useSpaceBesideDock, false);

    const Grid halves = columnsGrid(7, "Halves", 2);
    settle();
    palette->updates.clear();
    m.availableGrids = std::vector<Grid>{halves};
    m.activeGrid = halves;
    // The first change of a turn at once, the rest once at its end.
    ASSERT_EQ(palette->updates.size(), 1u);
    EXPECT_EQ(palette->updates[0].alternates, std::vector<Grid>{halves});
    settle();
    ASSERT_EQ(palette->updates.size(), 2u);
    EXPECT_EQ(palette->updates[1].grid, halves);
    EXPECT_EQ(palette->updates[1].alternates, std::vector<Grid>{halves});
}

// Every message rebuilds the menu, even of the same text; the messages that
// follow the first in one turn (thousands of URLs handed over in one call)
// rebuild it once more, at the turn's end, showing where they left things.
TEST_F(AppDelegateTest, EveryMessageRebuildsTheMenuTheRestOfABurstOnceAtTheTurnsEnd) {
    launch();
    settle();
    AppModel& m = model();
    const auto before = menu->presented.size();
    m.lastActionMessage = "Grid: Halves";
    EXPECT_EQ(menu->presented.size(), before + 1);
    settle();
    m.lastActionMessage = "Grid: Halves";
    EXPECT_EQ(menu->presented.size(), before + 2);
    settle();

    palette->updates.clear();
    for (int i = 0; i < 5000; ++i) {
        m.cycleGrid();
    }
    EXPECT_EQ(menu->presented.size(), before + 3);
    EXPECT_EQ(palette->updates.size(), 1u);
    settle();
    EXPECT_EQ(menu->presented.size(), before + 4);
    ASSERT_EQ(palette->updates.size(), 2u);
    const MenuRow* grids = rowTitled(menu->presented.back(), "Grid for this display");
    ASSERT_NE(grids, nullptr);
    const auto checked = std::find_if(grids->children.begin(), grids->children.end(),
                                      [](const MenuRow& row) { return row.checked; });
    ASSERT_NE(checked, grids->children.end());
    EXPECT_EQ(checked->gridID, (*m.activeGrid)->id);
    EXPECT_EQ(palette->updates.back().grid, *m.activeGrid);
    EXPECT_EQ(palette->updates.back().alternates, *m.availableGrids);
}

TEST_F(AppDelegateTest, PermissionHandlerRebuildsAndOpensTheWelcomeWindowOnlyWithoutTrust) {
    launch();
    delete delegate->permissionWindow();
    AppModel& m = model();
    m.isAccessibilityTrusted = true;
    m.permissionGrantedHandler();
    EXPECT_EQ(rowTitled(menu->presented.back(), "Enable Accessibility…"), nullptr);
    EXPECT_EQ(welcomeWindowsMade, 1);

    m.isAccessibilityTrusted = false;
    m.permissionGrantedHandler();
    EXPECT_EQ(welcomeWindowsMade, 2);
    EXPECT_NE(rowTitled(menu->presented.back(), "Enable Accessibility…"), nullptr);
    // Open already: brought forward, not made again.
    m.permissionGrantedHandler();
    EXPECT_EQ(welcomeWindowsMade, 2);
}

TEST_F(AppDelegateTest, OnboardingDealAnswersFalseWithoutAGrid) {
    launch();
    AppModel& m = model();
    ASSERT_TRUE(m.activeGrid->has_value());
    EXPECT_FALSE(m.demoDealHandler()); // no practice windows
    m.activeGrid = std::nullopt;
    EXPECT_FALSE(m.demoDealHandler());
}

TEST_F(AppDelegateTest, MenuRowsActOnWhatTheyShowed) {
    launch();
    AppModel& m = model();
    m.isAccessibilityTrusted = true;
    layer.focused = AXFocusedWindowSnapshot{WindowKey{4242, 7}, Rect(10, 10, 400, 300)};
    const MenuModel shown = menu->presented.back();
    const auto& grids = rowTitled(shown, "Grid for this display")->children;
    ASSERT_GE(grids.size(), 2u);

    // A grid row picks its own grid, whatever changed since.
    const Grid second = *std::find_if(m.availableGrids->begin(), m.availableGrids->end(),
                                      [&](const Grid& g) { return g.id == *grids[1].gridID; });
    m.availableGrids.modify(
        [](std::vector<Grid>& list) { std::reverse(list.begin(), list.end()); });
    choose(grids[1]);
    EXPECT_EQ((*m.activeGrid)->id, second.id);

    // A grid no longer offered: nothing, and no rebuild.
    m.availableGrids = std::vector<Grid>{second};
    const auto rebuilds = menu->presented.size();
    choose(grids[0]);
    EXPECT_EQ((*m.activeGrid)->id, second.id);
    EXPECT_EQ(menu->presented.size(), rebuilds);

    // A display row for a screen unplugged since: nothing reaches the layer.
    const auto& display = rowTitled(shown, "Move Window to Display")->children[1];
    auto remaining = displays.screens();
    remaining.pop_back();
    displays.setScreens(remaining);
    const auto calls = layer.calls().size();
    choose(display);
    EXPECT_EQ(layer.calls().size(), calls);
    // Still there: the focused window is read for the move.
    choose(rowTitled(shown, "Move Window to Display")->children[0]);
    EXPECT_EQ(layer.count(ScriptedCallKind::focusedWindowSnapshot), 1u);
}

TEST_F(AppDelegateTest, MenuActionsReachTheModel) {
    launch();
    watchMessages();
    const MenuModel shown = menu->presented.back();
    choose(*rowTitled(shown, "Undo"));
    EXPECT_EQ(count("Nothing to undo"), 1u);
    choose(*rowTitled(shown, "Move focused window to left half"));
    EXPECT_EQ(count("Accessibility permission is needed"), 1u);
    choose(*rowTitled(shown, "Quit Marvolan"));
    EXPECT_EQ(quits, 1);
    const auto windows = welcomeWindowsMade;
    delete delegate->permissionWindow();
    choose(*rowTitled(shown, "Enable Accessibility…"));
    EXPECT_EQ(welcomeWindowsMade, windows + 1);
}

// One box, headed by the name and version, raised when asked for again.
TEST_F(AppDelegateTest, TheAboutBoxIsOneBoxHeadedByTheNameAndVersion) {
    launch();
    const MenuModel shown = menu->presented.back();
    choose(*rowTitled(shown, "About Marvolan…"));
    QPointer<QWidget> first = delegate->aboutBox();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("About Marvolan"));
    const auto* box = qobject_cast<QMessageBox*>(first.data());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Marvolan ")));
    EXPECT_TRUE(box->informativeText().startsWith(
        QStringLiteral("Window management that fits every display. Build ")));
    choose(*rowTitled(shown, "About Marvolan…"));
    EXPECT_EQ(delegate->aboutBox(), first.data());
    int boxes = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        boxes += qobject_cast<QMessageBox*>(window) && window->isVisible();
    }
    EXPECT_EQ(boxes, 1);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

// A build without an update feed says so instead of doing nothing.
TEST_F(AppDelegateTest, CheckingForUpdatesWithoutAFeedSaysChecksAreNotSetUp) {
    launch();
    ASSERT_EQ(delegate->updater(), nullptr);
    const MenuModel shown = menu->presented.back();
    choose(*rowTitled(shown, "Check for Updates…"));
    QPointer<QWidget> window = delegate->updatesNotSetUpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Software Update"));
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Update checks are not set up")))
        << texts.join(QStringLiteral(" | ")).toStdString();
    choose(*rowTitled(shown, "Check for Updates…"));
    EXPECT_EQ(delegate->updatesNotSetUpWindow(), window.data());
}

TEST_F(AppDelegateTest, SettingsOpenOnThePageTheOptionKeyChoosesAndReplaceTheWindow) {
    launch();
    delegate->showSettings();
    QPointer<QWidget> first = delegate->settingsWindow();
    ASSERT_NE(first, nullptr);
    // 1080 × 760 and at least 900 × 620, but never more than the screen holds.
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(first->size(), QSize(1080, 760).boundedTo(available));
    EXPECT_EQ(first->minimumSize(), QSize(900, 620).boundedTo(available));
    EXPECT_EQ(first->windowTitle(), "Marvolan Settings");
    optionHeld = true;
    delegate->showSettings();
    EXPECT_EQ(settingsOpened,
              (std::vector<SettingsPage>{SettingsPage::general, SettingsPage::diagnostics}));
    EXPECT_NE(delegate->settingsWindow(), first.data());
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(AppDelegateTest, ABurstOfScreenChangesSettlesOnce) {
    launch();
    watchMessages();
    const auto rebuilds = menu->presented.size();
    screenChanges->send({});
    advance(1000ms);
    screenChanges->send({});
    advance(1000ms);
    screenChanges->send({});
    advance(2400ms);
    EXPECT_EQ(count("Display configuration updated"), 0u);
    EXPECT_TRUE(delegate->isDisplaySettlementPending());
    advance(100ms);
    EXPECT_EQ(count("Display configuration updated"), 1u);
    EXPECT_GT(menu->presented.size(), rebuilds);
    EXPECT_GE(screenCacheDrops, 3);
    advance(10s);
    EXPECT_EQ(count("Display configuration updated"), 1u);
}

TEST_F(AppDelegateTest, TheMenuListsTheDisplaysReadAtTheLastDisplayChange) {
    launch();
    const auto listed = [this] {
        const MenuRow* row = rowTitled(menu->presented.back(), "Move Window to Display");
        return row ? row->children.size() : 0u;
    };
    ASSERT_EQ(listed(), 2u);
    auto remaining = displays.screens();
    remaining.pop_back();
    displays.setScreens(remaining);
    // A message rebuilds the menu without asking the desktop again.
    model().undo();
    EXPECT_EQ(listed(), 2u);
    settle();
    // The change notice drops what was read: the next rebuild reads anew.
    screenChanges->send({});
    model().undo();
    EXPECT_EQ(listed(), 0u);
    remaining.push_back(leftAndRight()[1]);
    displays.setScreens(remaining);
    advance(2500ms);
    EXPECT_EQ(listed(), 2u);
}

TEST_F(AppDelegateTest, TheLastNotificationOfABurstDecidesTheWakeFlag) {
    launch();
    Layout onWake;
    onWake.id = Uuid(Uuid::Bytes{5});
    onWake.name = "Morning";
    onWake.applyOnWake = true;
    model().layouts = std::vector<Layout>{onWake};
    watchMessages();

    // A wake, then a screen change: one settlement, not a wake's.
    sleep->wake();
    advance(1000ms);
    screenChanges->send({});
    advance(2500ms);
    EXPECT_EQ(count("Display configuration updated"), 1u);

    // A wake alone restores the set flagged for it instead.
    messages.clear();
    const auto rebuilds = menu->presented.size();
    sleep->wake();
    advance(2499ms);
    EXPECT_TRUE(delegate->isDisplaySettlementPending());
    advance(1ms);
    EXPECT_FALSE(delegate->isDisplaySettlementPending());
    EXPECT_EQ(count("Display configuration updated"), 0u);
    // The settlement rebuilds the menu, whatever the restore reports.
    EXPECT_GT(menu->presented.size(), rebuilds);
}

TEST_F(AppDelegateTest, CommandBarShortcutOpensOverOtherProgramsOnly) {
    launch();
    layer.focused = AXFocusedWindowSnapshot{WindowKey{4242, 7}, Rect(10, 10, 400, 300)};
    fakes.shortcuts.press(ShortcutNames::commandBar());
    fakes.shortcuts.release(ShortcutNames::commandBar());
    settle();
    EXPECT_EQ(commandBar->shown, std::vector<pid_t>{4242});

    // Over this program's own window: nothing.
    layer.focused = AXFocusedWindowSnapshot{WindowKey{::getpid(), 9}, Rect(10, 10, 400, 300)};
    fakes.shortcuts.press(ShortcutNames::commandBar());
    fakes.shortcuts.release(ShortcutNames::commandBar());
    // No focused window at all: nothing.
    layer.focused = std::nullopt;
    delegate->showCommandBar();
    settle();
    EXPECT_EQ(commandBar->shown.size(), 1u);

    // A restarted listener replaces the old one: one press, one opening.
    layer.focused = AXFocusedWindowSnapshot{WindowKey{4242, 7}, Rect(10, 10, 400, 300)};
    delegate->startCommandBarShortcut();
    delegate->startCommandBarShortcut();
    fakes.shortcuts.press(ShortcutNames::commandBar());
    settle();
    EXPECT_EQ(commandBar->shown.size(), 2u);
}

TEST_F(AppDelegateTest, PopUpShortcutOpensBesideTheFocusedWindowWithTheGridOfTheMoment) {
    launch();
    AppModel& m = model();
    const Grid asked = **m.activeGrid;
    // A window on a screen above the primary: its flipped y lies above the
    // primary's height.
    const Rect windowFrame(200, -600, 400, 300);
    layer.answerAtOnce = false;
    layer.focused = AXFocusedWindowSnapshot{WindowKey{4242, 7}, windowFrame};
    fakes.shortcuts.press(ShortcutNames::popupController());
    settle();
    m.activeGrid = columnsGrid(8, "Other", 2);
    layer.answerFromHandlers(layer.waiting().back());
    settle();
    ASSERT_EQ(popup->shown.size(), 1u);
    EXPECT_EQ(popup->shown[0].first, asked);
    EXPECT_EQ(popup->shown[0].second, ScreenCoordinates::flipped(windowFrame, 1440));
    EXPECT_GT(popup->shown[0].second.minY(), 1440);

    // No active grid, or no focused window: nothing opens.
    layer.answerAtOnce = true;
    m.activeGrid = std::nullopt;
    delegate->showPopupController();
    m.activeGrid = asked;
    layer.focused = std::nullopt;
    delegate->showPopupController();
    settle();
    EXPECT_EQ(popup->shown.size(), 1u);
}

TEST_F(AppDelegateTest, PaletteCallbacksBecomeModelOperations) {
    launch();
    AppModel& m = model();
    m.isAccessibilityTrusted = true;

    const auto grids = palette->gridProvider();
    EXPECT_EQ(grids.active, *m.activeGrid);
    EXPECT_EQ(grids.alternates, *m.availableGrids);

    // A second selection replaces the overlay's callback before it shows, so
    // the commit places the latest window.
    const Grid grid = **m.activeGrid;
    palette->onGridSelection(target(1), grid);
    palette->onGridSelection(target(2), grid);
    EXPECT_EQ(overlay->shown.size(), 2u);
    layer.windows = [](const ScriptedCall&) {
        WindowState w;
        w.key = {4242, 2};
        w.frame = Rect(10, 10, 400, 300);
        return std::vector<WindowState>{w};
    };
    overlay->onSelection(PlacementPick{
        grid, {grid.cells(Rect(0, 0, 100, 64))[0].path}, displays.screens()[0].frame, "Left"});
    settle();
    ASSERT_EQ(layer.count(ScriptedCallKind::apply), 1u);
    for (const auto& call : layer.calls()) {
        if (call.call.kind == ScriptedCallKind::apply) {
            ASSERT_EQ(call.call.requests.size(), 1u);
            EXPECT_EQ(call.call.requests[0].key.windowID, 2u);
        }
    }

    // Moving to a display that is gone does nothing.
    const auto calls = layer.calls().size();
    palette->onCommand(target(2), HoverPaletteCommand{HoverPaletteCommand::MoveToDisplay{999}});
    settle();
    EXPECT_EQ(layer.calls().size(), calls);
}

TEST_F(AppDelegateTest, PopUpActionsBecomeModelOperations) {
    launch();
    watchMessages();
    popup->onAction(PopupCommand{PopupCommand::Undo{}});
    EXPECT_EQ(count("Nothing to undo"), 1u);
    layer.focused = AXFocusedWindowSnapshot{WindowKey{4242, 7}, Rect(10, 10, 400, 300)};
    popup->onAction(PopupCommand{PopupCommand::Fill{}});
    settle();
    EXPECT_GE(layer.count(ScriptedCallKind::focusedWindowSnapshot), 1u);
}

TEST_F(AppDelegateTest, RouterReachesTheModelAndNothingOnceTheDelegateIsGone) {
    launch();
    watchMessages();
    router.undoAction();
    EXPECT_EQ(count("Nothing to undo"), 1u);
    router.layoutAction("Nowhere");
    EXPECT_EQ(count("No layout named “Nowhere” was found"), 1u);
    messageWatch.reset();
    delegate.reset();
    EXPECT_FALSE(router.dealAction);
    EXPECT_FALSE(router.undoAction);
}

TEST_F(AppDelegateTest, QuittingWritesAPreferenceChangeStillWaiting) {
    launch();
    model().hoverDwell = 0.6;
    const int writes = fakes.configurationStore.localWrites;
    delegate->applicationWillTerminate();
    EXPECT_EQ(fakes.configurationStore.localWrites, writes + 1);
    ASSERT_TRUE(model().configuration.preferences.has_value());
    EXPECT_EQ(model().configuration.preferences->hoverDwell, 0.6);
    // Nothing waiting: nothing written.
    delegate->applicationWillTerminate();
    EXPECT_EQ(fakes.configurationStore.localWrites, writes + 1);
}

} // namespace
} // namespace marvolan::testing
