#pragma once

// Everything the application model needs from outside, as one struct of
// interfaces: `AppModel(const Services&)` takes them (tests hand in fakes), and
// `AppModel()` builds the real ones with RealServices.
//
// Adding a service: declare its interface in src/platform (or src/model when
// only the model uses it), add a pointer here, build the real one in
// RealServices (Services.cpp) and the fake in the tests' FakeServices.

#include "core/Date.h"
#include "core/Uuid.h"
#include "platform/TitleButtonLayout.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

class AppLauncher;
class AccessibilityAccess;
class ConfigurationStore;
class DesktopEntryIndex;
class DisplayService;
class FileViewer;
class LoginItem;
class PointerService;
class Scheduler;
class ShortcutRegistry;
class SyncStore;
class SystemNotifications;
class UserDefaults;
class WindowOperations;
class Workspace;
class XcbConnection;

struct Services {
    UserDefaults* userDefaults = nullptr;
    SyncStore* syncStore = nullptr;
    ConfigurationStore* configurationStore = nullptr;
    ShortcutRegistry* shortcuts = nullptr;
    LoginItem* loginItem = nullptr;
    Scheduler* scheduler = nullptr;
    DisplayService* displays = nullptr;
    PointerService* pointer = nullptr;
    Workspace* workspace = nullptr;
    WindowOperations* windowOperations = nullptr;
    AppLauncher* launcher = nullptr; // starts the applications a window set names
    AccessibilityAccess* accessibility = nullptr;
    SystemNotifications* systemNotifications = nullptr;
    FileViewer* fileViewer = nullptr;
    Clock clock = systemClock();                 // wall clock: dates stored in documents
    UuidGenerator uuids = randomUuidGenerator(); // identifiers of new records
    // Where the running window manager draws its title-bar buttons; nothing
    // while that is not known (no display, or none asked for).
    std::function<std::optional<TitleButtonLayout>()> titleButtonLayout;

    // Throws std::invalid_argument naming the first service missing.
    void requireComplete() const;
};

// The services of the running application, owned.
class RealServices {
public:
    RealServices();
    ~RealServices();
    RealServices(const RealServices&) = delete;
    RealServices& operator=(const RealServices&) = delete;

    Services& services() { return services_; }

    // The X connections the services opened, each named by what it serves:
    // how a bench counts the model's X traffic. Empty without a display.
    struct XConnection {
        std::string name;
        std::shared_ptr<XcbConnection> connection;
    };
    const std::vector<XConnection>& xConnections() const { return xConnections_; }
    // The installed applications, as the launcher and the running
    // applications' names see them: how a test tells whether start-up read them.
    const DesktopEntryIndex& desktopEntries() const { return *desktopEntries_; }

private:
    std::shared_ptr<XcbConnection> openX(std::string name);

    std::vector<XConnection> xConnections_;
    std::shared_ptr<const DesktopEntryIndex> desktopEntries_;
    std::unique_ptr<UserDefaults> userDefaults_;
    std::unique_ptr<SyncStore> syncStore_;
    std::unique_ptr<ConfigurationStore> configurationStore_;
    std::unique_ptr<UserDefaults> shortcutStorage_;
    std::unique_ptr<ShortcutRegistry> shortcuts_;
    std::unique_ptr<LoginItem> loginItem_;
    std::unique_ptr<Scheduler> scheduler_;
    std::shared_ptr<DisplayService> displays_;
    std::unique_ptr<PointerService> pointer_;
    std::unique_ptr<Workspace> workspace_;
    std::unique_ptr<WindowOperations> windowOperations_;
    std::unique_ptr<AppLauncher> launcher_;
    std::unique_ptr<AccessibilityAccess> accessibility_;
    std::unique_ptr<SystemNotifications> systemNotifications_;
    std::unique_ptr<FileViewer> fileViewer_;
    Services services_;
};

} // namespace marvolan
