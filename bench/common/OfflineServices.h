#pragma once

// The model's services for benches, in memory.

#include "model/AccessibilityAccess.h"
#include "model/ConfigurationStore.h"
#include "model/Scheduler.h"
#include "model/Services.h"
#include "model/WindowOperations.h"
#include "platform/DisplayService.h"
#include "platform/FileViewer.h"
#include "platform/SystemNotifications.h"
#include "platform/UnavailableAXPlatform.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeAppLauncher.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePointerService.h"
#include "platform/fake/FakeShortcutRegistry.h"
#include "platform/fake/FakeSyncStore.h"
#include "platform/fake/FakeUserDefaults.h"

#include <memory>
#include <vector>

namespace marvolan::bench {

// The services no bench times, as in-memory stand-ins: storage, shortcuts,
// login item, launcher, trust (never granted: the benches time the model's
// own work), notifications and the file viewer.
struct StandInServices {
    FakeUserDefaults defaults;
    FakeSyncStore sync;
    FakeConfigurationStore store{sync};
    FakeShortcutRegistry shortcuts;
    FakeLoginItem loginItem;
    FakeAppLauncher launcher;
    AXAccessibilityAccess accessibility{std::make_shared<UnavailableAXPlatform>()};
    FakeSystemNotifications notifications;
    FakeFileViewer fileViewer;

    // Every service the model requires: the stand-ins and the given ones.
    Services services(Scheduler& scheduler, DisplayService& displays, PointerService& pointer,
                      Workspace& workspace, WindowOperations& windows) {
        Services services;
        services.userDefaults = &defaults;
        services.syncStore = &sync;
        services.configurationStore = &store;
        services.shortcuts = &shortcuts;
        services.loginItem = &loginItem;
        services.scheduler = &scheduler;
        services.displays = &displays;
        services.pointer = &pointer;
        services.workspace = &workspace;
        services.windowOperations = &windows;
        services.launcher = &launcher;
        services.accessibility = &accessibility;
        services.systemNotifications = &notifications;
        services.fileViewer = &fileViewer;
        return services;
    }
};

// Every service in memory, for benches that time the model and its views
// without a desktop.
struct OfflineServices : StandInServices {
    explicit OfflineServices(std::vector<ScreenInfo> screens = {})
        : displays(std::move(screens), CoordinateSpace{}) {}

    FakeScheduler scheduler;
    FakeDisplayService displays;
    FakePointerService pointer;
    FakeWorkspace workspace;
    AXWindowOperations windows{nullptr};

    Services services() {
        return StandInServices::services(scheduler, displays, pointer, workspace, windows);
    }
};

} // namespace marvolan::bench
