/*
 * Connects the model, the tray menu, the floating panels and the windows at launch and then
 * carries events between them. applicationDidFinishLaunching() sets this up in a fixed order;
 * afterwards menu rows and panel callbacks become model operations, while the model's published
 * values update the panels or rebuild the menu. Callbacks made with guarded() hold a lifetime
 * weakly and test it before they run, and the coroutines test their context after each wait, since
 * either may come back after the delegate has ended. Display changes and wakes share one delayed
 * task that each new event restarts.
 */
#include "shell/AppDelegate.h"

#include "core/MarvolanLog.h"
#include "core/ScreenCoordinates.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "platform/ShortcutRegistry.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "settings/SettingsView.h"
#include "shell/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <unistd.h>
#include <utility>

#ifndef MARVOLAN_VERSION
#define MARVOLAN_VERSION ""
#endif
#ifndef MARVOLAN_BUILD
#define MARVOLAN_BUILD ""
#endif

namespace marvolan {

namespace {

// Runs `action` with the target only while the watched owner lives.
template <class Action> auto guarded(std::weak_ptr<const void> alive, Action action) {
    // The wrapper returns nothing, so callbacks that owe their caller a result, such as the demo
    // deal and the grid provider, test the lifetime by hand instead. The weak pointer never
    // prolongs the owner's life, and it is tested once per call, before the action starts.
    return [alive = std::move(alive), action = std::move(action)](auto&&... args) {
        if (!alive.expired()) {
            action(std::forward<decltype(args)>(args)...);
        }
    };
}

} // namespace

// Only takes the parts over; callbacks are set and sources started in
// applicationDidFinishLaunching(). The model, the palette, the placement overlay, the command bar
// and the pop-up controller are used without a null test, so they must be present. The tray item,
// practice windows, observers and factories may be missing.
AppDelegate::AppDelegate(ShellParts parts)
    : model_(std::move(parts.model))
    , statusItem_(std::move(parts.statusMenu))
    , updaterParts_(std::move(parts.updater))
    , hoverPalette_(std::move(parts.hoverPalette))
    , gridPlacementOverlay_(std::move(parts.gridPlacementOverlay))
    , commandBar_(std::move(parts.commandBar))
    , popupController_(std::move(parts.popupController))
    , onboardingDemo_(std::move(parts.onboardingDemo))
    , displayObserver_(std::move(parts.screenChanges))
    , wakeObserver_(std::move(parts.sleep))
    , screensChanged_(std::move(parts.screensChanged))
    , isOptionKeyHeld_(std::move(parts.isOptionKeyHeld))
    , makeSettingsView_(std::move(parts.makeSettingsView))
    , makeWelcomeWindow_(std::move(parts.makeWelcomeWindow))
    , quit_(std::move(parts.quit))
    , router_(parts.router)
    , routerReady_(std::move(parts.routerReady)) {}

AppDelegate::~AppDelegate() {
    // Ended before anything is taken down, so a guarded callback set off by the steps below does
    // nothing.
    lifetime_.end();
    // The updater's badge callback holds a bare `this`, and the updater was built on the model's
    // scheduler and user defaults, so it goes while all of these still exist.
    updater_.reset();
    modelLifetime_.end();
    cancelAndClear(displaySettleTask_);
    // Sources first: nothing may report into a half-destroyed delegate.
    displayObserver_.reset();
    wakeObserver_.reset();
    // The router belongs to the caller and may live on, so it is emptied rather than left with
    // callbacks for a model that is going.
    if (router_) {
        *router_ = {};
    }
    if (model_) {
        model_->permissionGrantedHandler = nullptr;
        model_->demoDealHandler = nullptr;
    }
    // A QPointer turns null when its window is deleted elsewhere, and deleting null does nothing.
    // The windows go here, in the body, because the settings and welcome windows were built on the
    // model, which is destroyed only with the members.
    delete settingsWindow_.data();
    delete permissionWindow_.data();
    delete aboutBox_.data();
    delete updatesNotSetUp_.data();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_) {
        return;
    }
    launched_ = true;
    AppModel& model = *model_;
    // 1.
    configureMenuBar();
    // 2.
    if (updaterParts_ && !updaterParts_->feed.isEmpty() && updaterParts_->fetcher) {
        // The updater takes the parts over, and the optional is emptied below whether or not there
        // was a feed. From then on a null updater_ alone means that checks are not set up. The
        // badge callback needs no guard because the destructor drops the updater early.
        updater_ = std::make_unique<UpdaterController>(
            std::move(*updaterParts_), model.scheduler(), *model.services().userDefaults,
            model.services().clock, [this](const std::string& label) {
                if (statusItem_) {
                    statusItem_->setBadge(label);
                }
            });
        updater_->start();
    }
    updaterParts_.reset();
    // 3.
    model.permissionGrantedHandler = guarded(lifetime_.watch(), [this] {
        // The flag is read afresh, so the window opens only while the permission is missing. The
        // menu is rebuilt either way, since menuState() reads the same flag. The handler is set
        // before start(), so a call made during start() already finds it.
        if (!*model_->isAccessibilityTrusted) {
            showPermissionWindow();
        }
        rebuildMenu();
    });
    // 4.
    model.start();
    // 5.
    model.demoDealHandler = [this, alive = lifetime_.watch()] {
        // False tells the model that the practice windows did not take the deal: the delegate has
        // ended, no grid is active or there are no practice windows.
        if (alive.expired() || !model_->activeGrid->has_value() || !onboardingDemo_) {
            return false;
        }
        return onboardingDemo_->deal(**model_->activeGrid);
    };
    // 6.
    if (router_) {
        AppModel* target = model_.get();
        // These callbacks touch the model and nothing else of the delegate, so they watch the
        // model's lifetime and hold a plain pointer to it.
        const auto alive = modelLifetime_.watch();
        router_->dealAction = guarded(alive, [target] { target->deal(); });
        router_->nextGridAction = guarded(alive, [target] { target->cycleGrid(); });
        router_->undoAction = guarded(alive, [target] { target->undo(); });
        router_->layoutAction =
            guarded(alive, [target](const std::string& name) { target->applyLayout(name); });
    }
    if (routerReady_) {
        routerReady_();
    }
    // 7.
    observeDisplayChanges();
    startCommandBarShortcut();
    startPopupControllerShortcut();
    // 8.
    installOverlayCallbacks();
    // 9.
    hoverPalette_->setDwellInterval(*model.hoverDwell);
    hoverPalette_->setScale(*model.hoverPaletteScale);
    hoverPalette_->setTrigger(*model.hoverTrigger);
    gridPlacementOverlay_->setUseSpaceBesideDock(*model.useSpaceBesideDock);
    // 10.
    hoverPalette_->update(*model.activeGrid, *model.availableGrids);
    // Started only once the callbacks, settings and grids are in place, so the first hover already
    // works with them.
    hoverPalette_->start();
    // 11.
    subscribe();
    // 12.
    const bool completed =
        model.services().userDefaults->boolValue(kOnboardingCompletedKey).value_or(false);
    // Either reason is enough: a user who finished the guide but has no permission sees it again,
    // and so does one with the permission who never finished. A key that was never stored counts
    // as not finished.
    if (!*model.isAccessibilityTrusted || !completed) {
        // Opened on the loop's first turn: the tray icon does not wait for
        // the window's widgets and fonts.
        QTimer::singleShot(0, [this, alive = lifetime_.watch()] {
            if (!alive.expired()) {
                showPermissionWindow();
            }
        });
    }
    // The menu of step 1 was built before start() read the displays: it
    // would offer no grids until the first message.
    rebuildMenu();
}

void AppDelegate::installOverlayCallbacks() {
    const auto alive = lifetime_.watch();
    popupController_->setOnAction(guarded(alive, [this](const PopupCommand& command) {
        AppModel& model = *model_;
        // Handed over by value with each command, so the operation is bound to the window the
        // pop-up was opened for and not to whichever has the focus now. It is empty until
        // showPopupController() has opened the pop-up once.
        const std::optional<WindowKey> window = popupWindow_;
        std::visit(
            [&model, window](const auto& action) {
                using Action = std::decay_t<decltype(action)>;
                if constexpr (std::is_same_v<Action, PopupCommand::Place>) {
                    model.placeFocusedWindow(action.path, window);
                } else if constexpr (std::is_same_v<Action, PopupCommand::Fill>) {
                    model.fillFocusedWindow(window);
                } else if constexpr (std::is_same_v<Action, PopupCommand::Centre>) {
                    model.centreFocusedWindow(false, window);
                } else if constexpr (std::is_same_v<Action, PopupCommand::MacOSCentre>) {
                    model.centreFocusedWindow(true, window);
                } else {
                    // Every alternative not named above lands here, so a command added to the
                    // variant would undo until it gets a branch of its own.
                    model.undo();
                }
            },
            command.value);
    }));
    hoverPalette_->setOnPlacement(
        guarded(alive, [this](const AXHoverTarget& target, const Grid& grid,
                              const std::vector<CellPath>& paths, const std::string& name) {
            model_->placeHoveredWindow(target, grid, paths, name, std::nullopt);
        }));
    hoverPalette_->setOnCommand(guarded(alive, [this](const AXHoverTarget& target,
                                                      const HoverPaletteCommand& command) {
        std::visit(
            [this, &target](const auto& value) {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value,
                                             HoverPaletteCommand::ArrangeApplicationWindows>) {
                    model_->arrangeApplicationWindows(target, value.layout);
                } else if constexpr (std::is_same_v<Value, HoverPaletteCommand::MoveToDisplay>) {
                    moveHoveredWindowToDisplay(target, value.screenNumber);
                } else {
                    // The last branch again takes whatever is left of the variant.
                    model_->toggleFullScreen(target);
                }
            },
            command.value);
    }));
    hoverPalette_->setGridProvider([this, alive] {
        if (alive.expired()) {
            return PaletteControl::Grids{};
        }
        // Comes before the grids are read, so that a change it makes to them is already in the
        // answer.
        model_->refreshDisplayGeometry();
        return PaletteControl::Grids{*model_->activeGrid, *model_->availableGrids};
    });
    hoverPalette_->setOnGridSelection(guarded(alive, [this, alive](const AXHoverTarget& target,
                                                                   const Grid& grid) {
        // Replaced before the overlay shows, so a commit always places
        // the window of the latest selection.
        gridPlacementOverlay_->setOnSelection(guarded(alive, [this,
                                                              target](const PlacementPick& pick) {
            // The target is copied into this callback because the reference received from the
            // palette ends with the outer call, while the pick comes later. The pick brings its
            // own grid and screen frame, unlike a placement made in the palette, which passes no
            // frame.
            model_->placeHoveredWindow(target, pick.grid, pick.paths, pick.name, pick.screenFrame);
        }));
        gridPlacementOverlay_->show(grid);
    }));
}

void AppDelegate::subscribe() {
    AppModel& model = *model_;
    const auto alive = lifetime_.watch();
    // The current message is not news: only later assignments rebuild.
    auto skipFirst = std::make_shared<bool>(true);
    cancellables_.push_back(
        model.lastActionMessage.subscribe(guarded(alive, [this, skipFirst](const std::string&) {
            // Relies on subscribe() delivering the present value first: that call finds true, sets
            // false and returns, and later ones pass. The flag sits behind a shared pointer
            // because the lambda cannot change its own captures and copies of it must agree.
            if (std::exchange(*skipFirst, false)) {
                return;
            }
            messageMenuRebuild_.request();
        })));
    // The published value is ignored here and in the next subscription: the shared update reads
    // the active grid and the list together from the model when it runs. The subscriptions after
    // these pass their value straight on.
    cancellables_.push_back(model.activeGrid.subscribe(
        guarded(alive, [this](const std::optional<Grid>&) { paletteGridsUpdate_.request(); })));
    cancellables_.push_back(model.availableGrids.subscribe(
        guarded(alive, [this](const std::vector<Grid>&) { paletteGridsUpdate_.request(); })));
    cancellables_.push_back(model.hoverDwell.subscribe(
        guarded(alive, [this](double dwell) { hoverPalette_->setDwellInterval(dwell); })));
    cancellables_.push_back(model.hoverPaletteScale.subscribe(
        guarded(alive, [this](double scale) { hoverPalette_->setScale(scale); })));
    cancellables_.push_back(model.hoverTrigger.subscribe(guarded(
        alive, [this](AXTrafficLightButton trigger) { hoverPalette_->setTrigger(trigger); })));
    cancellables_.push_back(model.useSpaceBesideDock.subscribe(
        guarded(alive, [this](bool use) { gridPlacementOverlay_->setUseSpaceBesideDock(use); })));
}

std::optional<ScreenInfo> AppDelegate::screenNumbered(std::uint32_t screenNumber) const {
    // Searches the model's list and not the names kept for the menu, so the number of a display
    // that is gone gives nothing and the callers drop the move.
    for (auto& screen : model_->screens()) {
        if (screen.screenNumber == screenNumber) {
            return screen;
        }
    }
    return std::nullopt;
}

void AppDelegate::moveHoveredWindowToDisplay(const AXHoverTarget& target,
                                             std::uint32_t screenNumber) {
    if (const auto screen = screenNumbered(screenNumber)) {
        model_->moveHoveredWindow(target, *screen);
    }
}

// ---- The tray menu ---------------------------------------------------------

void AppDelegate::configureMenuBar() {
    // The item is created before rebuildMenu() presents the first menu in it. Without a tray item
    // the menu is still built.
    if (statusItem_) {
        statusItem_->create(
            guarded(lifetime_.watch(), [this](const MenuRow& row) { perform(row); }));
    }
    rebuildMenu();
}

MenuState AppDelegate::menuState() const {
    MenuState state;
    state.isAccessibilityTrusted = *model_->isAccessibilityTrusted;
    state.availableGrids = *model_->availableGrids;
    state.activeGrid = *model_->activeGrid;
    state.screens = menuScreens();
    return state;
}

std::vector<MenuScreen> AppDelegate::menuScreens() const {
    if (menuScreens_) {
        return *menuScreens_;
    }
    std::vector<MenuScreen> screens;
    for (const auto& screen : model_->screens()) {
        screens.push_back({screen.localizedName, screen.screenNumber});
    }
    // Reading the screens takes several round trips to the X server, and
    // every message rebuilds the menu: the names are kept until the screens
    // change, which only a watched display can tell.
    if (displayObserver_) {
        menuScreens_ = screens;
    }
    return screens;
}

void AppDelegate::rebuildMenu() {
    // Stored even when there is no tray item, so lastMenu() answers in that case too.
    lastMenu_ = buildMenu(menuState());
    if (statusItem_) {
        statusItem_->present(lastMenu_);
    }
}

// Rows carry numbers and ids, not screens or grids, and these are looked up again at the press. A
// row whose screen or grid has gone since the menu was built, or that lacks its value, therefore
// does nothing.
void AppDelegate::perform(const MenuRow& row) {
    AppModel& model = *model_;
    switch (row.action) {
    case MenuAction::none:
        break;
    case MenuAction::showAbout:
        showAbout();
        break;
    case MenuAction::checkForUpdates:
        checkForUpdates();
        break;
    case MenuAction::showPermissionWindow:
        showPermissionWindow();
        break;
    case MenuAction::moveLeftHalf:
        model.moveFocusedWindowLeftHalf();
        rebuildMenu();
        break;
    case MenuAction::dealWindows:
        model.deal();
        break;
    case MenuAction::sweepWindows:
        model.sweep(false);
        break;
    case MenuAction::arrangeFrontApplicationWindows:
        if (row.layout) {
            model.arrangeFocusedApplicationWindows(*row.layout);
        }
        break;
    case MenuAction::undoOperation:
        model.undo();
        break;
    case MenuAction::showCommandBar:
        showCommandBar();
        break;
    case MenuAction::showPopupController:
        showPopupController();
        break;
    case MenuAction::moveToDisplay:
        // The screen the row showed, if it is still connected.
        if (row.screenNumber) {
            if (const auto screen = screenNumbered(*row.screenNumber)) {
                model.moveFocusedWindow(*screen);
            }
        }
        break;
    case MenuAction::selectGrid:
        if (row.gridID) {
            for (const auto& grid : *model.availableGrids) {
                if (grid.id == *row.gridID) {
                    const Grid chosen = grid; // the list changes under the call
                    model.selectGrid(chosen);
                    rebuildMenu();
                    // Leaves the loop, not the switch. The search must stop here because
                    // selectGrid() may have replaced the list being walked.
                    break;
                }
            }
        }
        break;
    case MenuAction::showSettings:
        showSettings();
        break;
    case MenuAction::quit:
        if (quit_) {
            quit_();
        }
        break;
    }
}

void AppDelegate::showSettings() {
    const bool diagnostics = isOptionKeyHeld_ && isOptionKeyHeld_();
    // An open settings window is replaced, not raised, so the page follows the key held at this
    // request.
    if (settingsWindow_) {
        settingsWindow_->close();
        settingsWindow_->deleteLater();
        // deleteLater() leaves the old window alive until the event loop runs, so the pointer is
        // cleared by hand. Otherwise settingsWindow() would still return the closed window if no
        // new one can be made below.
        settingsWindow_.clear();
    }
    if (!makeSettingsView_) {
        return;
    }
    std::unique_ptr<QWidget> window =
        makeSettingsView_(*model_, diagnostics ? SettingsPage::diagnostics : SettingsPage::general);
    if (!window) {
        return;
    }
    window->setWindowTitle(QObject::tr("Marvolan Settings"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1080, 760);
    window->setMinimumSize(settingsWindowMinimumSize(available));
    // Each side is cut separately: on a free area of 1366 by 728 the window becomes 1080 by 728.
    // The minimum size is worked out from the same area, since a resize cannot go below it.
    window->resize(QSize(1080, 760).boundedTo(available));
    centreOnPrimaryScreen(*window);
    settingsWindow_ = window.release();
    bringForward(*settingsWindow_);
}

void AppDelegate::showAbout() {
    if (aboutBox_) {
        bringForward(*aboutBox_);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, QObject::tr("About Marvolan"),
                                QObject::tr("Marvolan ") + QStringLiteral(MARVOLAN_VERSION),
                                QMessageBox::Close);
    box->setObjectName(QStringLiteral("about"));
    box->setTextFormat(Qt::PlainText);
    // The name and version head the box, above the sentence.
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        // The label is found by the name Qt gives it internally. Should a Qt version name it
        // otherwise, the box merely keeps its plain heading.
        QFont font = heading->font();
        font.setBold(true);
        // A 10-point font becomes 13 points.
        font.setPointSizeF(font.pointSizeF() * 1.3);
        heading->setFont(font);
    }
    box->setInformativeText(QObject::tr("Window management that fits every display.") +
                            QObject::tr(" Build %1.").arg(QStringLiteral(MARVOLAN_BUILD)));
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: a modal box would run an event loop of its own.
    box->setModal(false);
    aboutBox_ = box;
    bringForward(*box);
}

void AppDelegate::checkForUpdates() {
    if (updater_) {
        updater_->checkForUpdates();
        return;
    }
    if (!updatesNotSetUp_) {
        auto* window = new UpdateWindow(MARVOLAN_VERSION);
        window->showNotSetUp();
        // Closing deletes the window and so empties the QPointer, and the next request builds a
        // new one. While it is open, further requests only raise it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        updatesNotSetUp_ = window;
    }
    bringForward(*updatesNotSetUp_);
}

void AppDelegate::showPermissionWindow() {
    if (permissionWindow_) {
        // The same window at the step where it was left.
        bringForward(*permissionWindow_);
        return;
    }
    if (!makeWelcomeWindow_) {
        return;
    }
    std::unique_ptr<QWidget> window = makeWelcomeWindow_(*model_, welcomeCallbacks());
    if (!window) {
        return;
    }
    // Closing only hides it: the guide keeps its step until it is finished.
    centreOnPrimaryScreen(*window);
    // Set only after the factory has returned, so a guide callback that runs while the window is
    // being built finds no window yet. That is why the callbacks test this pointer before they use
    // it.
    permissionWindow_ = window.release();
    bringForward(*permissionWindow_);
}

WelcomeGuide::Callbacks AppDelegate::welcomeCallbacks() {
    const auto alive = lifetime_.watch();
    WelcomeGuide::Callbacks callbacks;
    callbacks.onFinish = guarded(alive, [this] { finishOnboarding(); });
    callbacks.onEnterTry = guarded(alive, [this, alive] {
        // The guide stays in front of the practice windows, but below their
        // title bars: the step asks the user to rest on their buttons.
        const auto guideInFront = [this] {
            if (permissionWindow_) {
                permissionWindow_->raise();
                permissionWindow_->activateWindow();
            }
        };
        if (onboardingDemo_) {
            // Again once the manager has shown them: some (fluxbox) focus and
            // raise each new window as they map it, whatever it asks.
            onboardingDemo_->show(guarded(alive, guideInFront));
            if (permissionWindow_) {
                // Done after show(), so the practice windows exist when their geometry is asked
                // for. The guide then stands below their lowest title bar by the fixed gap.
                moveBelowTitleBars(*permissionWindow_, onboardingDemo_->contentGeometries(),
                                   kGuideGapBelowTitleBars);
            }
        }
        // Raises the guide at once, also when there are no practice windows; the callback given to
        // show() repeats it later.
        guideInFront();
    });
    callbacks.onLeaveTry = guarded(alive, [this] {
        if (onboardingDemo_) {
            onboardingDemo_->close();
        }
        // Back where the other steps stand.
        if (permissionWindow_) {
            centreOnPrimaryScreen(*permissionWindow_);
        }
    });
    return callbacks;
}

void AppDelegate::finishOnboarding() {
    // Stored before any window closes. At the next launch the guide then opens by itself only if
    // the permission is missing.
    model_->services().userDefaults->setValue(kOnboardingCompletedKey, true);
    if (onboardingDemo_) {
        onboardingDemo_->close();
    }
    if (QWidget* window = permissionWindow_.data()) {
        // Cleared before close(), so that showPermissionWindow() builds a new guide from here on
        // instead of raising the one about to be deleted, and a leave callback during the close
        // has no window to centre.
        permissionWindow_.clear();
        window->close();
        // Later: the finishing press is still being delivered inside it.
        window->deleteLater();
    }
    // No activation policy to switch: a tray program shows no dock icon.
}

// ---- Display settlement ----------------------------------------------------

void AppDelegate::observeDisplayChanges() {
    const auto alive = lifetime_.watch();
    if (displayObserver_) {
        displayObserver_->setHandler(guarded(alive, [this](const ScreenChange&) {
            // Dropped at once and again when the displays have settled: a menu rebuilt during the
            // delay would otherwise leave the names of a half-finished change in the cache.
            menuScreens_.reset();
            if (screensChanged_) {
                screensChanged_();
            }
            scheduleDisplaySettlement(false);
        }));
    }
    if (wakeObserver_) {
        wakeObserver_->setWakeHandler(guarded(alive, [this] { scheduleDisplaySettlement(true); }));
    }
}

void AppDelegate::scheduleDisplaySettlement(bool isWake) {
    // Each event starts the wait anew, so a burst leads to one settlement. With changes at 0, 1000
    // and 2000 ms and a delay of 2500 ms, it runs at about 4500 ms.
    cancelAndClear(displaySettleTask_);
    displaySettleTask_ = spawn(lifetime_, [this, isWake](TaskContext ctx) -> QCoro::Task<void> {
        // An interrupted sleep ends at the checks below.
        co_await model_->scheduler().sleep(kDisplaySettleDelay, ctx.token);
        // The delegate may have ended during the wait, so none of its members may be touched
        // before this test.
        if (!ctx.proceed()) {
            co_return;
        }
        if (screensChanged_) {
            screensChanged_();
        }
        // Both caches are emptied before the model handles the change and the menu is rebuilt, so
        // the two work from the displays as they are now.
        menuScreens_.reset();
        model_->handleDisplayConfigurationChange(isWake);
        rebuildMenu();
    });
}

// ---- The panels' shortcuts -------------------------------------------------

void AppDelegate::startCommandBarShortcut() {
    // Drops the old listener first. Plain assignment would register the new one while the old one
    // still listens, and starting again would briefly have two.
    commandBarTask_.reset();
    commandBarTask_ = model_->services().shortcuts->onKeyDown(
        ShortcutNames::commandBar(), guarded(lifetime_.watch(), [this] { showCommandBar(); }));
}

void AppDelegate::startPopupControllerShortcut() {
    popupControllerTask_.reset();
    popupControllerTask_ = model_->services().shortcuts->onKeyDown(
        ShortcutNames::popupController(),
        guarded(lifetime_.watch(), [this] { showPopupController(); }));
}

void AppDelegate::showCommandBar() {
    spawn(lifetime_, [this](TaskContext ctx) -> QCoro::Task<void> {
        // The frontmost application is the owner of the active window.
        const auto key = co_await model_->services().windowOperations->focusedWindowKey();
        // Without a focused window there is no application to open the bar for, so the request
        // ends silently.
        if (!ctx.proceed() || !key) {
            co_return;
        }
        const pid_t pid = key->processIdentifier;
        if (pid == ::getpid()) {
            co_return; // never over this application's own windows
        }
        // The process test above misses a second running copy of this program; the identifier
        // catches it. An application the workspace does not know passes, and the bar is shown for
        // its process.
        if (const auto application = model_->services().workspace->application(pid);
            application && application->bundleIdentifier == kApplicationIdentifier) {
            co_return;
        }
        commandBar_->show(pid);
    });
}

void AppDelegate::showPopupController() {
    std::optional<Grid> grid = *model_->activeGrid;
    if (!grid) {
        return;
    }
    // The grid active when asked, whatever becomes active meanwhile.
    spawn(lifetime_, [this, grid = std::move(*grid)](TaskContext ctx) -> QCoro::Task<void> {
        // The window is found before the pop-up appears, as the pop-up needs its frame and key. If
        // there is none, nothing opens.
        const auto snapshot = co_await model_->operatedWindow(ctx);
        if (!ctx.proceed() || !snapshot) {
            co_return;
        }
        const auto screens = model_->screens();
        if (screens.empty()) {
            co_return;
        }
        // The first screen is taken as the primary one, whose far edge is the axis for turning the
        // frame's vertical coordinate over. The test for an empty list must come before front().
        const double primaryMaxY = screens.front().frame.maxY();
        // The steps place the window the pop-up shows over, whichever window
        // the manager activates while it is open.
        popupWindow_ = snapshot->key;
        // Shown only after popupWindow_ is set, so the first command from the pop-up already finds
        // its window.
        popupController_->show(grid, ScreenCoordinates::flipped(snapshot->frame, primaryMaxY));
    });
}

// ---- Quitting --------------------------------------------------------------

void AppDelegate::applicationWillTerminate() {
    // A live task here means that a preference change is still waiting. It is cancelled and its
    // save made directly, because the task may get no further turn of the event loop. The
    // reference makes cancelAndClear() act on the model's own handle.
    TaskHandle& pending = model_->preferencesSaveTask;
    if (pending.isValid() && !pending.isFinished() && !pending.isCancelled()) {
        cancelAndClear(pending);
        model_->configuration.preferences = model_->currentSyncedPreferences();
        model_->persistConfiguration();
    }
    // Runs in either case and comes last, so it also covers a save just requested by
    // persistConfiguration().
    model_->flushConfigurationSave();
}

} // namespace marvolan
