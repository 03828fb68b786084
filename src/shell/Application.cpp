#include "shell/Application.h"

#include "core/MarvolanLog.h"
#include "overlays/DesktopHoverEnvironment.h"
#include "platform/freedesktop/LogindSleepSource.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11ScreenChangeSource.h"
#include "shell/AppDelegate.h"
#include "shell/PanelAdapters.h"
#include "shell/QuitSignals.h"
#include "shell/ShellWindows.h"
#include "shell/SingleInstance.h"
#include "shell/TrayMenu.h"
#include "widgets/ScreenMapper.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

#ifndef MARVOLAN_VERSION
#define MARVOLAN_VERSION ""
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

void quitSoon() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace

int runMarvolan(int argc, char** argv) {
    if (!choosePlatform()) {
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marvolan"));
    QApplication::setApplicationDisplayName(QStringLiteral("Marvolan"));
    QApplication::setApplicationVersion(QStringLiteral(MARVOLAN_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("marvolan.app"));
    // The model leaves out this program's own windows by this identifier.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.marvolan.Marvolan"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(TrayMenu::statusIcon());
    // A session manager must not bring Marvolan back by itself: autostart does.
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &app, [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    });

    SingleInstance instance;
    if (instance.claim() == SingleInstance::Claim::runningElsewhere) {
        std::fputs("Marvolan is already running.\n", stdout);
        return 0;
    }
    QuitSignals quitSignals(quitSoon);

    // The palette's desktop: the accessibility layer and the overlays agree on
    // the session's points. Kept alive longer than the delegate.
    const double scale = ScreenMapper::sessionScale();
    std::shared_ptr<X11AXPlatform> accessibility = X11AXPlatform::connect(scale);
    std::optional<DesktopHoverEnvironment> hoverDesktop;
    if (accessibility) {
        hoverDesktop = DesktopHoverEnvironment::make(accessibility, scale);
    }

    ShellParts parts;
    parts.model = std::make_unique<AppModel>();
    parts.hoverPalette = std::make_unique<HoverPaletteControl>(
        hoverDesktop ? std::make_unique<HoverPaletteController>(hoverDesktop->environment)
                     : nullptr);
    parts.gridPlacementOverlay = std::make_unique<AbsentPlacementOverlay>();
    parts.commandBar = std::make_unique<AbsentCommandBar>();
    parts.popupController = std::make_unique<AbsentPopup>();
    parts.onboardingDeal = [](const Grid&) { return false; };
    auto tray = std::make_unique<TrayMenu>();
    TrayMenu* trayMenu = tray.get();
    parts.statusMenu = std::move(tray);
    parts.screenChanges = X11ScreenChangeSource::open();
    parts.sleep = std::make_unique<LogindSleepSource>();
    DisplayService* displays = parts.model->services().displays;
    parts.screensChanged = [displays] {
        if (auto* x11 = dynamic_cast<X11DisplayService*>(displays)) {
            x11->dropCaches();
        }
    };
    parts.isOptionKeyHeld = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    };
    parts.makeSettingsView = makeInterimSettingsView;
    parts.makeWelcomeWindow = makeInterimWelcomeWindow;
    parts.quit = quitSoon;
    MarvolanActionRouter router;
    parts.router = &router;

    AppDelegate delegate(std::move(parts));
    instance.onActivate = [trayMenu] { trayMenu->reveal(); };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}

} // namespace marvolan
