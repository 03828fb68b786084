#pragma once

// The model's services for a bench on the private X session: the real
// screens, pointer and running applications, the given window operations and
// scheduler, and in-memory stand-ins for storage, shortcuts, login item,
// launcher, trust, notifications and the file viewer.
#include "model/AccessibilityAccess.h"
#include "model/ConfigurationStore.h"
#include "model/Services.h"
#include "platform/FileViewer.h"
#include "platform/SystemNotifications.h"
#include "platform/UnavailableAXPlatform.h"
#include "platform/fake/FakeAppLauncher.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakeShortcutRegistry.h"
#include "platform/fake/FakeSyncStore.h"
#include "platform/fake/FakeUserDefaults.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11Workspace.h"

#include <memory>

namespace marvolan {

struct DesktopServices {
    explicit DesktopServices(std::shared_ptr<XcbConnection> connection)
        : desktop(std::make_shared<X11Desktop>(connection))
        , displays(std::make_shared<X11DisplayService>(desktop))
        , pointer(connection, displays)
        , workspace(desktop) {}

    Services services(WindowOperations& windows, Scheduler& scheduler) {
        Services services;
        services.userDefaults = &defaults;
        services.syncStore = &sync;
        services.configurationStore = &store;
        services.shortcuts = &shortcuts;
        services.loginItem = &login;
        services.scheduler = &scheduler;
        services.displays = displays.get();
        services.pointer = &pointer;
        services.workspace = &workspace;
        services.windowOperations = &windows;
        services.launcher = &launcher;
        services.accessibility = &accessibility;
        services.systemNotifications = &notifications;
        services.fileViewer = &fileViewer;
        return services;
    }

    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<X11DisplayService> displays;
    X11PointerService pointer;
    X11Workspace workspace;
    FakeUserDefaults defaults;
    FakeSyncStore sync;
    FakeConfigurationStore store{sync};
    FakeShortcutRegistry shortcuts;
    FakeLoginItem login;
    FakeAppLauncher launcher;
    // Never trusted: the benches time the model's own work.
    AXAccessibilityAccess accessibility{std::make_shared<UnavailableAXPlatform>()};
    FakeSystemNotifications notifications;
    FakeFileViewer fileViewer;
};

} // namespace marvolan
