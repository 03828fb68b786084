#include "shell/Application.h"

#include "core/MarvolanLog.h"
#include "core/ScreenCoordinates.h"
#include "model/Services.h"
#include "overlays/DesktopHoverEnvironment.h"
#include "overlays/HoverPaletteView.h"
#include "overlays/X11PopupKeyboard.h"
#include "overlays/X11WindowActivation.h"
#include "platform/DesktopAXPlatform.h"
#include "platform/KeptReadings.h"
#include "platform/atspi/AtspiPlatform.h"
#include "platform/freedesktop/FreedesktopNotifications.h"
#include "platform/freedesktop/LogindSleepSource.h"
#include "platform/freedesktop/PortalMotionPreference.h"
#include "platform/network/HttpsFeedFetcher.h"
#include "platform/x11/X11AXPlatform.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11ScreenChangeSource.h"
#include "settings/SettingsView.h"
#include "shell/AppDelegate.h"
#include "shell/BusReading.h"
#include "shell/CommandLine.h"
#include "shell/MarvolanService.h"
#include "shell/PanelAdapters.h"
#include "shell/QuitSignals.h"
#include "shell/SingleInstance.h"
#include "shell/TrayMenu.h"
#include "shell/WelcomeWindow.h"
#include "widgets/AppIcon.h"
#include "widgets/ScreenMapper.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QSessionManager>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <optional>

#ifndef MARVOLAN_VERSION
#define MARVOLAN_VERSION ""
#endif
#ifndef MARVOLAN_BUILD
#define MARVOLAN_BUILD "0"
#endif
#ifndef MARVOLAN_UPDATE_FEED
#define MARVOLAN_UPDATE_FEED ""
#endif

namespace marvolan {

namespace {

bool hasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// X11 whenever a display exists, XWayland too: Marvolan manages X11 windows.
// A platform the user chose is left alone; without any display, only a
// message explains.
bool choosePlatform() {
    if (hasEnvironment("QT_QPA_PLATFORM")) {
        return true;
    }
    if (hasEnvironment("DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }
    if (hasEnvironment("WAYLAND_DISPLAY")) {
        return true; // the welcome window explains that X11 is needed
    }
    std::fputs("Marvolan needs an X11 display, and none is set (DISPLAY is empty).\n", stderr);
    return false;
}

// The update check, when a feed is configured: the build's own address, or
// MARVOLAN_UPDATE_FEED; MARVOLAN_UPDATE_CA names the only authorities trusted
// for it and MARVOLAN_UPDATE_FIRST_CHECK_MS the wait before the first
// scheduled check.
std::optional<UpdaterParts> updaterParts() {
    QString feed = qEnvironmentVariable("MARVOLAN_UPDATE_FEED");
    if (feed.isEmpty()) {
        feed = QStringLiteral(MARVOLAN_UPDATE_FEED);
    }
    if (feed.isEmpty()) {
        return std::nullopt;
    }
    UpdaterParts parts;
    parts.feed = QUrl(feed, QUrl::StrictMode);
    parts.currentBuild = QStringLiteral(MARVOLAN_BUILD).toULongLong();
    parts.currentVersion = MARVOLAN_VERSION;
    QList<QSslCertificate> authorities;
    if (const QString ca = qEnvironmentVariable("MARVOLAN_UPDATE_CA"); !ca.isEmpty()) {
        authorities = HttpsFeedFetcher::authoritiesFromFile(ca);
        if (authorities.isEmpty()) {
            std::fputs("MARVOLAN_UPDATE_CA names no PEM certificate: no update checks.\n", stderr);
            return std::nullopt;
        }
    }
    parts.fetcher = std::make_unique<HttpsFeedFetcher>(std::move(authorities));
    parts.notifications = std::make_unique<FreedesktopNotifications>(
        QDBusConnection::sessionBus(), QStringLiteral("Marvolan"),
        QStringLiteral("app.marvolan.Marvolan"));
    bool valid = false;
    const int delay = qEnvironmentVariableIntValue("MARVOLAN_UPDATE_FIRST_CHECK_MS", &valid);
    if (valid && delay >= 0) {
        parts.firstCheckDelay = std::chrono::milliseconds(delay);
    }
    parts.openLink = [](const QUrl& link) { QDesktopServices::openUrl(link); };
    return parts;
}

void quitSoon() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// Whether the command line, as given, asks for the usage only.
bool asksForHelp(int argc, char** argv) {
    if (argc < 2) {
        return false;
    }
    const auto parsed = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    const auto* line = std::get_if<CommandLine>(&parsed);
    return line && line->help;
}

// The command line less the program's name and the options Qt took.
std::vector<std::string> programArguments() {
    const QStringList all = QCoreApplication::arguments();
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < all.size(); ++i) {
        arguments.push_back(all[i].toStdString());
    }
    return arguments;
}

// A start's own command and files, handled like a second start's.
void performCommandLine(MarvolanService& service, const CommandLine& line) {
    if (line.command) {
        switch (*line.command) {
        case CommandLineCommand::deal:
            service.Deal();
            break;
        case CommandLineCommand::nextGrid:
            service.NextGrid();
            break;
        case CommandLineCommand::undo:
            service.Undo();
            break;
        case CommandLineCommand::applyLayout:
            if (line.layoutName.empty()) {
                std::fprintf(stderr, "marvolan: %s\n", MarvolanService::kLayoutNameRequiredText);
            }
            service.ApplyLayout(QString::fromStdString(line.layoutName));
            break;
        }
    }
    if (!line.arguments.empty()) {
        QStringList opened;
        for (const auto& argument :
             absoluteArguments(line.arguments, QDir::currentPath().toStdString())) {
            opened.push_back(QString::fromStdString(argument));
        }
        service.Open(opened);
    }
}

// The practice windows' decorations as the manager states them in
// _NET_FRAME_EXTENTS, in Qt's logical pixels.
OnboardingDemoWindowController::DecorationSource
practiceDecorations(std::shared_ptr<X11AXPlatform> platform) {
    if (!platform) {
        return {};
    }
    return [platform = std::move(platform)](const QWidget& window) -> std::optional<QMargins> {
        const FrameExtents extents =
            platform->desktop().frameExtents(static_cast<xcb_window_t>(window.winId()));
        const double ratio = window.devicePixelRatioF();
        const auto points = [ratio](double pixels) {
            return static_cast<int>(std::lround(pixels / ratio));
        };
        return QMargins(points(extents.left), points(extents.top), points(extents.right),
                        points(extents.bottom));
    };
}

} // namespace

int runMarvolan(int argc, char** argv, const LaunchExtras& extras) {
    // The usage needs no display. Other options wait for Qt to take its own
    // (-display, -platform, ...) before they are read.
    if (asksForHelp(argc, argv)) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (!choosePlatform()) {
        return 1;
    }
    QApplication app(argc, argv);
    // No display name: Qt would append it to every window title, and the
    // titles are the windows' own (the practice windows read as other
    // applications).
    QApplication::setApplicationName(QStringLiteral("Marvolan"));
    QApplication::setApplicationVersion(QStringLiteral(MARVOLAN_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("marvolan.app"));
    // The model leaves out this program's own windows by this identifier.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.marvolan.Marvolan"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The icon the tray, every window and the installed theme share.
    QApplication::setWindowIcon(AppIcon::icon());
    // A session manager must not bring Marvolan back by itself: autostart does.
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &app, [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    });

    const auto parsed = CommandLine::parse(programArguments());
    if (const auto* error = std::get_if<CommandLine::Error>(&parsed)) {
        std::fprintf(stderr, "marvolan: %s\n%s", error->message.c_str(), CommandLine::usage());
        return 2;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }

    if (QDBusConnection bus = QDBusConnection::sessionBus();
        bus.isConnected() && !keepReadingLargeMessages(bus)) {
        MarvolanLog::error("The session bus connection keeps its size limit for received calls",
                           MarvolanLogCategory::layout);
    }
    // Before anything else is built: a second start only hands over.
    SingleInstance instance;
    const SingleInstance::Claim claim = instance.claim();
    if (claim == SingleInstance::Claim::refused) {
        std::fprintf(stderr, "marvolan: %s\n", instance.refusal().c_str());
        return 1;
    }
    if (claim == SingleInstance::Claim::runningElsewhere) {
        if (const auto error = instance.forward(line, QDir::currentPath().toStdString())) {
            std::fprintf(stderr, "marvolan: %s\n", error->c_str());
            return 1;
        }
        if (line.isEmpty()) {
            std::fputs("Marvolan is already running.\n", stdout);
        }
        return 0;
    }
    QuitSignals quitSignals(quitSoon);

    ShellParts parts;
    parts.model = std::make_unique<AppModel>();
    // The panels' desktop: the accessibility layer and the overlays agree on
    // the session's points. Kept alive longer than the delegate, which owns
    // the controllers that use them.
    const double scale = ScreenMapper::sessionScale();
    // On the model's connections: the panels' requests and events on the
    // main thread's, their hit tests on the workers'.
    RealServices& real = *parts.model->ownedServices();
    std::shared_ptr<X11AXPlatform> accessibility;
    if (auto workers = real.workersConnection()) {
        accessibility = X11AXPlatform::over(std::move(workers), scale, real.desktopShare());
    }
    std::optional<DesktopHoverEnvironment> desktop;
    if (accessibility && real.mainThreadConnection()) {
        // The palette names applications as the model does; the model
        // outlives the palette.
        const std::shared_ptr<Workspace> workspace(std::shared_ptr<void>(),
                                                   parts.model->services().workspace);
        desktop = DesktopHoverEnvironment::make(accessibility, scale, workspace,
                                                real.mainThreadConnection());
    }
    std::unique_ptr<HoverPalettePanel> palettePanel;
    if (desktop) {
        palettePanel = std::make_unique<HoverPalettePanel>(desktop->capture, desktop->capture);
        parts.hoverPalette =
            std::make_unique<HoverPaletteControl>(std::make_unique<HoverPaletteController>(
                desktop->environment,
                palettePanel->presenter([&desktop] { return desktop->mapper(); })));
        parts.gridPlacementOverlay = std::make_unique<GridPlacementOverlayControl>(
            std::make_unique<GridPlacementOverlayController>(
                desktop->placementEnvironment(accessibility)));
        // Its keys go to the shortcut registry first while it holds the
        // keyboard; the registry lives as long as the model.
        parts.popupController = std::make_unique<KeyboardPopupControl>(
            std::make_unique<PopupController>(
                PopupEnvironment{desktop->displays, X11PopupKeyboard::create(), desktop->events,
                                 desktop->capture, desktop->capture}),
            *parts.model->services().shortcuts);
        // Windows from the desktop's connection, menus over the accessibility
        // bus, reached on the first search only.
        CommandBarEnvironment bar;
        bar.displays = desktop->displays;
        bar.pointer = desktop->environment.pointer;
        bar.activation = X11WindowActivation::create();
        bar.useMenuReader(std::make_shared<DesktopAXPlatform>(
            accessibility, std::make_shared<AtspiPlatform>(), &AtspiPlatform::serves));
        parts.commandBar =
            std::make_unique<MenuCommandBarControl>(std::make_unique<CommandBarController>(bar));
    } else {
        parts.hoverPalette = std::make_unique<HoverPaletteControl>(nullptr);
        parts.gridPlacementOverlay = std::make_unique<AbsentPlacementOverlay>();
        parts.commandBar = std::make_unique<AbsentCommandBar>();
        parts.popupController = std::make_unique<AbsentPopup>();
    }
    parts.onboardingDemo = std::make_unique<OnboardingDemoWindowController>(
        [model = parts.model.get()]() -> std::optional<OnboardingDemoWindowController::Screen> {
            const std::vector<ScreenInfo> screens = model->screens();
            if (screens.empty()) {
                return std::nullopt;
            }
            const double primaryMaxY = screens.front().frame.maxY();
            const ScreenMapper mapper(model->services().displays->coordinateSpace());
            OnboardingDemoWindowController::Screen screen;
            screen.visibleFrame =
                ScreenCoordinates::flipped(screens.front().visibleFrame, primaryMaxY);
            screen.toQt = [mapper, primaryMaxY](const Rect& topLeft) {
                const auto placed = mapper.place(ScreenCoordinates::flipped(topLeft, primaryMaxY),
                                                 ScreenMapper::qtScreens());
                return placed ? placed->logical : QRect();
            };
            return screen;
        },
        practiceDecorations(accessibility));
    auto tray = std::make_unique<TrayMenu>();
    TrayMenu* trayMenu = tray.get();
    parts.statusMenu = std::move(tray);
    if (auto mainThread = real.mainThreadConnection()) {
        parts.screenChanges = X11ScreenChangeSource::over(std::move(mainThread));
    }
    parts.sleep = std::make_unique<LogindSleepSource>();
    DisplayService* displays = parts.model->services().displays;
    parts.screensChanged = [displays] {
        // A notice may come before the server's configuration stamps move.
        if (const auto* kept = dynamic_cast<const KeptDisplayService*>(displays)) {
            kept->forget();
            if (const auto* x11 = dynamic_cast<const X11DisplayService*>(&kept->source())) {
                x11->dropCaches();
            }
        }
    };
    parts.isOptionKeyHeld = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    };
    parts.makeSettingsView = [](AppModel& model, SettingsPage page) -> std::unique_ptr<QWidget> {
        return std::make_unique<SettingsView>(model, page == SettingsPage::diagnostics
                                                         ? SettingsTab::diagnostics
                                                         : SettingsTab::general);
    };
    const auto motion = std::make_shared<const PortalMotionPreference>();
    parts.makeWelcomeWindow = [motion](AppModel& model, WelcomeGuide::Callbacks callbacks) {
        return std::make_unique<WelcomeWindow>(model, motion, std::move(callbacks));
    };
    parts.quit = quitSoon;
    MarvolanActionRouter router;
    parts.router = &router;
    MarvolanService service(router, std::make_unique<BusPeerCredentials>());
    parts.routerReady = [&service] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && !service.exportOn(bus)) {
            MarvolanLog::error("The D-Bus object " + std::string(MarvolanService::kObjectPath) +
                                   " could not be exported",
                               MarvolanLogCategory::layout);
        }
    };
    parts.updater = updaterParts();

    AppDelegate delegate(std::move(parts));
    service.onActivate = [trayMenu] { trayMenu->reveal(); };
    service.onOpen = [&delegate](const std::vector<std::string>& arguments) {
        delegate.open(arguments);
    };
    if (extras.extendService) {
        extras.extendService(service, delegate.model());
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    if (!line.isEmpty()) {
        QTimer::singleShot(0, &app, [&service, &line] { performCommandLine(service, line); });
    }
    // Start-up parses and builds more than it keeps: the freed heap goes back
    // to the system once the first windows stand, not at the process's end.
    QTimer::singleShot(std::chrono::seconds(2), &app, [] { ::malloc_trim(0); });
    const int status = QApplication::exec();
    QDBusConnection::sessionBus().unregisterObject(
        QString::fromLatin1(MarvolanService::kObjectPath));
    return status;
}

} // namespace marvolan
