#include "model/Services.h"

#include "model/AccessibilityAccess.h"
#include "model/ConfigurationStore.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "platform/ApplicationPaths.h"
#include "platform/DesktopAXPlatform.h"
#include "platform/ExpiringValue.h"
#include "platform/KeptReadings.h"
#include "platform/StoredShortcutRegistry.h"
#include "platform/SystemNotifications.h"
#include "platform/UnavailableAXPlatform.h"
#include "platform/fake/FakePointerService.h"
#include "platform/freedesktop/AutostartLoginItem.h"
#include "platform/freedesktop/DesktopEntryLauncher.h"
#include "platform/freedesktop/DesktopEntryNaming.h"
#include "platform/freedesktop/FileManagerViewer.h"
#include "platform/freedesktop/FolderSyncStore.h"
#include "platform/freedesktop/SettingsUserDefaults.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11DesktopChanges.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11ShortcutRegistry.h"
#include "platform/x11/X11SystemNotifications.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XcbEventStream.h"

#include <stdexcept>

namespace marvolan {

void Services::requireComplete() const {
    const std::pair<const void*, const char*> required[] = {
        {userDefaults, "userDefaults"},
        {syncStore, "syncStore"},
        {configurationStore, "configurationStore"},
        {shortcuts, "shortcuts"},
        {loginItem, "loginItem"},
        {scheduler, "scheduler"},
        {displays, "displays"},
        {pointer, "pointer"},
        {workspace, "workspace"},
        {windowOperations, "windowOperations"},
        {launcher, "launcher"},
        {accessibility, "accessibility"},
        {systemNotifications, "systemNotifications"},
        {fileViewer, "fileViewer"},
    };
    for (const auto& [service, name] : required) {
        if (!service) {
            throw std::invalid_argument(std::string("The model needs the service ") + name);
        }
    }
    if (!clock || !uuids) {
        throw std::invalid_argument("The model needs a clock and an identifier generator");
    }
}

RealServices::RealServices()
    : userDefaults_(
          std::make_unique<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath()))
    , syncStore_(std::make_unique<FolderSyncStore>(FolderSyncStore::standardFolder()))
    , configurationStore_(std::make_unique<FileConfigurationStore>(
          ApplicationPaths::configurationFolder(), *syncStore_))
    // Recorded shortcuts are kept apart from the model's preferences.
    , shortcutStorage_(std::make_unique<SettingsUserDefaults>(
          ApplicationPaths::configurationFolder() + QStringLiteral("/shortcuts.json")))
    , loginItem_(std::make_unique<AutostartLoginItem>(AutostartLoginItem::standard()))
    , scheduler_(std::make_unique<QtScheduler>()) {
    // The X connections by purpose: the main thread's requests and readers
    // of events (key grabs, the desktop's notifications, the pointer), and
    // the workers' requests, whose events one reader of their own takes
    // (XcbConnection::events()). Without a display no key and no
    // notification arrives.
    mainThread_ = openX("main thread");
    X11ShortcutRegistry* x11Shortcuts = nullptr;
    workers_ = openX("workers");
    if (workers_) {
        if (auto events = workers_->events()) {
            xConnections_.push_back(
                {"workers' events", std::shared_ptr<XcbConnection>(events, &events->connection())});
        }
    }
    if (mainThread_) {
        auto shortcuts = std::make_unique<X11ShortcutRegistry>(*shortcutStorage_, mainThread_);
        x11Shortcuts = shortcuts.get();
        shortcuts_ = std::move(shortcuts);
        systemNotifications_ = std::make_unique<X11SystemNotifications>(mainThread_);
    } else {
        shortcuts_ = std::make_unique<StoredShortcutRegistry>(*shortcutStorage_);
        systemNotifications_ = std::make_unique<FakeSystemNotifications>();
    }
    services_.userDefaults = userDefaults_.get();
    services_.syncStore = syncStore_.get();
    services_.configurationStore = configurationStore_.get();
    services_.shortcuts = shortcuts_.get();
    services_.loginItem = loginItem_.get();
    services_.scheduler = scheduler_.get();
    // Without a reachable display there are no screens, pointer or
    // applications to know of; the model then does nothing with them.
    // One index of the installed applications names running ones and finds
    // the ones to start; it reads the folders when first asked.
    auto desktopEntries = std::make_shared<const DesktopEntryIndex>();
    desktopEntries_ = desktopEntries;
    launcher_ = std::make_unique<DesktopEntryLauncher>(desktopEntries);
    // The screens' usable areas and the Dock, read by the two desktops
    // below, share a reading of the struts taken at once.
    share_ = std::make_shared<X11DesktopShare>();
    std::shared_ptr<ChangeCount> dockChanges;
    if (workers_ && mainThread_) {
        auto desktop = std::make_shared<X11Desktop>(workers_, share_);
        // The screens and the running applications are read again only once
        // the main thread's events tell of a change: a command then finds
        // them without waiting on the server.
        auto changes = X11DesktopChanges::over(mainThread_, desktop);
        displays_ = std::make_shared<KeptDisplayService>(
            std::make_shared<X11DisplayService>(desktop), changes->screens());
        // The screens' count covers the struts' holders and their frames,
        // which the Dock is read from.
        dockChanges = changes->screens();
        pointer_ = std::make_unique<X11PointerService>(mainThread_, displays_);
        if (x11Shortcuts) {
            x11Shortcuts->locatePressesWith([displays = displays_](std::int16_t rootX,
                                                                   std::int16_t rootY) {
                return X11PointerService::screenLocation(displays->coordinateSpace(), rootX, rootY);
            });
        }
        workspace_ = std::make_unique<KeptWorkspace>(
            std::make_shared<X11Workspace>(desktop, desktopEntryNamer(desktopEntries)),
            changes->applications());
        // Read from the manager's files or settings: a few seconds old is new
        // enough for the settings page that asks at each refresh.
        auto layout = std::make_shared<ExpiringValue<TitleButtonLayout>>(std::chrono::seconds(5));
        services_.titleButtonLayout = [layout, desktop]() -> std::optional<TitleButtonLayout> {
            return layout->get([&] { return desktop->titleButtonLayout(); });
        };
    } else {
        displays_ =
            std::make_shared<FakeDisplayService>(std::vector<ScreenInfo>{}, CoordinateSpace{});
        pointer_ = std::make_unique<FakePointerService>();
        workspace_ = std::make_unique<FakeWorkspace>();
    }
    // Without a display the model works over a platform that is never
    // trusted, so it starts and says what is missing instead of failing.
    std::shared_ptr<AXPlatform> accessibilityPlatform;
    if (workers_) {
        accessibilityPlatform = DesktopAXPlatform::over(workers_, share_);
    } else {
        accessibilityPlatform = std::make_shared<UnavailableAXPlatform>();
    }
    auto windowOperations = std::make_unique<AXWindowOperations>(accessibilityPlatform);
    if (dockChanges) {
        windowOperations->keepDockFrameWhile(std::move(dockChanges));
    }
    windowOperations_ = std::move(windowOperations);
    accessibility_ = std::make_unique<AXAccessibilityAccess>(accessibilityPlatform);
    fileViewer_ = std::make_unique<FileManagerViewer>();
    services_.displays = displays_.get();
    services_.pointer = pointer_.get();
    services_.workspace = workspace_.get();
    services_.windowOperations = windowOperations_.get();
    services_.launcher = launcher_.get();
    services_.accessibility = accessibility_.get();
    services_.systemNotifications = systemNotifications_.get();
    services_.fileViewer = fileViewer_.get();
}

RealServices::~RealServices() = default;

std::shared_ptr<XcbConnection> RealServices::openX(std::string name) {
    auto connection = XcbConnection::open();
    if (connection) {
        xConnections_.push_back({std::move(name), connection});
    }
    return connection;
}

} // namespace marvolan
