#pragma once

// The application delegate: builds nothing itself but wires everything it is
// given at launch. It is the only place where the floating panels meet the
// model: panels report through callbacks, each turned into one model
// operation, and the model's published state is pushed back into them. It
// owns the tray menu's content, the settings and welcome windows, the
// display settlement and the two shortcut listeners of the panels.
// Main thread only.

#include "model/AppModel.h"
#include "model/TaskHandle.h"
#include "model/TurnCoalescing.h"
#include "platform/ScreenChangeSource.h"
#include "platform/SleepSource.h"
#include "platform/Subscription.h"
#include "shell/ActionRouter.h"
#include "shell/MarvolanURL.h"
#include "shell/MenuModel.h"
#include "shell/OnboardingDemoWindowController.h"
#include "shell/OverlayControls.h"
#include "shell/StatusMenu.h"
#include "shell/UpdaterController.h"
#include "shell/WelcomeGuide.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marvolan {

// The page the settings window opens on.
enum class SettingsPage { general, diagnostics };

// Everything the delegate is handed by the program (or by a test).
struct ShellParts {
    std::unique_ptr<AppModel> model;
    std::unique_ptr<PaletteControl> hoverPalette;
    std::unique_ptr<PlacementOverlayControl> gridPlacementOverlay;
    std::unique_ptr<CommandBarControl> commandBar;
    std::unique_ptr<PopupControl> popupController;
    // The welcome guide's practice windows; none without a display.
    std::unique_ptr<PracticeWindowsControl> onboardingDemo;
    std::unique_ptr<StatusMenu> statusMenu;
    // Either may be missing (no display, no system bus): nothing is reported.
    std::unique_ptr<ScreenChangeSource> screenChanges;
    std::unique_ptr<SleepSource> sleep;
    // Forgets what the display service cached; run before each settlement.
    std::function<void()> screensChanged;
    // Whether Alt (the Option key) is held right now.
    std::function<bool()> isOptionKeyHeld;
    // New top-level windows around a fresh view.
    std::function<std::unique_ptr<QWidget>(AppModel&, SettingsPage)> makeSettingsView;
    // The welcome window around a new guide with the delegate's callbacks.
    std::function<std::unique_ptr<QWidget>(AppModel&, WelcomeGuide::Callbacks)> makeWelcomeWindow;
    // Ends the program through the event loop.
    std::function<void()> quit;
    MarvolanActionRouter* router = nullptr;
    // Called once the router's callbacks are set: the commands from outside
    // can be taken from then on.
    std::function<void()> routerReady;
    // The update check; none without a feed address (checking for updates
    // then does nothing).
    std::optional<UpdaterParts> updater;
};

class AppDelegate {
public:
    static constexpr std::chrono::milliseconds kDisplaySettleDelay{2500};
    static constexpr const char* kOnboardingCompletedKey = "onboarding.completed";
    static constexpr const char* kApplicationIdentifier = "app.marvolan.Marvolan";
    // Between the practice windows' lowest title bar and the guide.
    static constexpr int kGuideGapBelowTitleBars = 12;

    explicit AppDelegate(ShellParts parts);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch sequence; runs once, before the event loop dispatches anything.
    void applicationDidFinishLaunching();

    // The tray menu.
    void configureMenuBar();
    void rebuildMenu();
    void perform(const MenuRow& row);
    void showSettings();
    // One About box, raised when asked for again.
    void showAbout();
    // The menu's "Check for Updates…": the update check, or in a build
    // without a feed the update window saying that checks are not set up.
    void checkForUpdates();

    // Display settlement and the panels' shortcuts.
    void observeDisplayChanges();
    void scheduleDisplaySettlement(bool isWake);
    void startCommandBarShortcut();
    void startPopupControllerShortcut();
    void showCommandBar();
    void showPopupController();

    // URLs and files handed to the program, in order: marvolan: URLs are
    // acted on, configuration files imported (the replaced document kept
    // as a backup) before the settings open; anything else is ignored.
    // Relative paths are ignored: only the caller knew their folder.
    void open(const std::vector<std::string>& arguments);
    void handleMarvolanURL(const MarvolanURL& url);

    // The welcome window: opened, or brought to the front.
    void showPermissionWindow();

    // Called when the program quits: writes a preference change still waiting
    // for its debounce.
    void applicationWillTerminate();

    AppModel& model() { return *model_; }
    // Observation, for tests and diagnostics.
    const MenuModel& lastMenu() const { return lastMenu_; }
    QWidget* settingsWindow() const { return settingsWindow_.data(); }
    QWidget* permissionWindow() const { return permissionWindow_.data(); }
    QWidget* aboutBox() const { return aboutBox_.data(); }
    // The window shown by "Check for Updates…" in a build without a feed.
    QWidget* updatesNotSetUpWindow() const { return updatesNotSetUp_.data(); }
    UpdaterController* updater() const { return updater_.get(); }
    PracticeWindowsControl* onboardingDemo() const { return onboardingDemo_.get(); }
    bool isDisplaySettlementPending() const {
        return displaySettleTask_.isValid() && !displaySettleTask_.isFinished() &&
               !displaySettleTask_.isCancelled();
    }

private:
    MenuState menuState() const;
    std::vector<MenuScreen> menuScreens() const;
    void installOverlayCallbacks();
    void subscribe();
    void moveHoveredWindowToDisplay(const AXHoverTarget& target, std::uint32_t screenNumber);
    std::optional<ScreenInfo> screenNumbered(std::uint32_t screenNumber) const;
    WelcomeGuide::Callbacks welcomeCallbacks();
    void finishOnboarding();

    // In the order they are declared and built.
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<StatusMenu> statusItem_;
    std::optional<UpdaterParts> updaterParts_;
    std::unique_ptr<UpdaterController> updater_;
    QPointer<QWidget> settingsWindow_;
    QPointer<QWidget> permissionWindow_;
    QPointer<QWidget> aboutBox_;
    QPointer<QWidget> updatesNotSetUp_;
    std::vector<Subscription> cancellables_;
    std::unique_ptr<PaletteControl> hoverPalette_;
    std::unique_ptr<PlacementOverlayControl> gridPlacementOverlay_;
    std::unique_ptr<CommandBarControl> commandBar_;
    std::unique_ptr<PopupControl> popupController_;
    // The window the open pop-up was opened for: its steps place this one.
    std::optional<WindowKey> popupWindow_;
    std::unique_ptr<PracticeWindowsControl> onboardingDemo_;
    Subscription commandBarTask_;
    Subscription popupControllerTask_;
    std::unique_ptr<ScreenChangeSource> displayObserver_;
    std::unique_ptr<SleepSource> wakeObserver_;
    TaskHandle displaySettleTask_;

    std::function<void()> screensChanged_;
    std::function<bool()> isOptionKeyHeld_;
    std::function<std::unique_ptr<QWidget>(AppModel&, SettingsPage)> makeSettingsView_;
    std::function<std::unique_ptr<QWidget>(AppModel&, WelcomeGuide::Callbacks)> makeWelcomeWindow_;
    std::function<void()> quit_;
    MarvolanActionRouter* router_;
    std::function<void()> routerReady_;
    MenuModel lastMenu_;
    // Messages rebuild the menu: the first of a turn at once, the rest of a
    // burst (thousands of URLs in one call) once, at the turn's end.
    CoalescedInTurn messageMenuRebuild_{[this] { rebuildMenu(); }};
    // The palette's copy of the grids, alike: a grid command publishes them
    // several times.
    CoalescedInTurn paletteGridsUpdate_{
        [this] { hoverPalette_->update(*model_->activeGrid, *model_->availableGrids); }};
    // The displays the menu lists, until a display change.
    mutable std::optional<std::vector<MenuScreen>> menuScreens_;
    bool launched_ = false;

    // Tasks and callbacks hold these weakly: the delegate's own, ended first
    // on destruction, and the model's, ended before the model goes.
    Lifetime lifetime_;
    Lifetime modelLifetime_;
};

} // namespace marvolan
