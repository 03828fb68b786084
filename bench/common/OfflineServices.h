#pragma once

// Every service the model requires, as in-memory stand-ins, for benches that
// time the model and its views without a desktop. The model is never trusted.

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

struct OfflineServices {
    explicit OfflineServices(std::vector<ScreenInfo> screens = {})
        : displays(std::move(screens), CoordinateSpace{}) {}

    FakeUserDefaults defaults;
    FakeSyncStore sync;
    FakeConfigurationStore store{sync};
    FakeShortcutRegistry shortcuts;
    FakeLoginItem loginItem;
    FakeScheduler scheduler;
    FakeDisplayService displays;
    FakePointerService pointer;
    FakeWorkspace workspace;
    AXWindowOperations windows{nullptr};
    FakeAppLauncher launcher;
    AXAccessibilityAccess accessibility{std::make_shared<UnavailableAXPlatform>()};
    FakeSystemNotifications notifications;
    FakeFileViewer fileViewer;

    Services services() {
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

} // namespace marvolan::bench
