/*
 * Holds the fakes as members and hands the model a Services that points at them. A test sets up
 * the fakes, calls make, and then drives the model by changing them or by moving time with
 * advance. The pointers and the two callbacks refer to this one object, so it must stay in place
 * and outlive whatever uses its services.
 */
#pragma once

// Fakes for every service of the model, and a model over them.

#include "FakeAccessibilityAccess.h"
#include "FakeWindowOperations.h"
#include "ax/AwaitTask.h" // the test's application object and event loop
#include "model/AppModel.h"
#include "model/ConfigurationStore.h"
#include "model/Scheduler.h"
#include "model/Services.h"
#include "platform/DisplayService.h"
#include "platform/FileViewer.h"
#include "platform/SystemNotifications.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeAppLauncher.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePointerService.h"
#include "platform/fake/FakeShortcutRegistry.h"
#include "platform/fake/FakeSyncStore.h"
#include "platform/fake/FakeUserDefaults.h"

#include <cstdint>
#include <memory>

namespace marvolan::testing {

struct FakeServices {
    FakeUserDefaults userDefaults;
    FakeSyncStore syncStore;
    // Built on the sync store above, which therefore has to be declared first.
    FakeConfigurationStore configurationStore{syncStore};
    FakeShortcutRegistry shortcuts;
    FakeLoginItem loginItem;
    FakeScheduler scheduler;
    // No screens unless a test gives some: the display refresh then does nothing.
    FakeDisplayService displays{{}, CoordinateSpace{}};
    FakePointerService pointer;
    FakeWorkspace workspace;
    FakeWindowOperations windowOperations;
    FakeAppLauncher launcher;
    FakeAccessibilityAccess accessibility;
    FakeSystemNotifications systemNotifications;
    FakeFileViewer fileViewer;
    Date wallClock = Date{800'000'000};
    std::uint8_t nextUuid = 1;

    Services services() {
        Services services;
        services.userDefaults = &userDefaults;
        services.syncStore = &syncStore;
        services.configurationStore = &configurationStore;
        services.shortcuts = &shortcuts;
        services.loginItem = &loginItem;
        services.scheduler = &scheduler;
        services.displays = &displays;
        services.pointer = &pointer;
        services.workspace = &workspace;
        services.windowOperations = &windowOperations;
        services.launcher = &launcher;
        services.accessibility = &accessibility;
        services.systemNotifications = &systemNotifications;
        services.fileViewer = &fileViewer;
        services.clock = [this] { return wallClock; };
        // Ids are predictable: zero bytes except the last, which counts 1, 2, 3 and so on. The
        // counter is a single byte, so it covers 255 ids before it wraps.
        services.uuids = [this] {
            Uuid::Bytes bytes{};
            bytes[15] = nextUuid++;
            return Uuid(bytes);
        };
        return services;
    }

    // Moves the virtual and the wall clock together.
    void advance(std::chrono::nanoseconds duration) {
        // The wall clock moves first, so anything the scheduler runs while advancing already reads
        // the new time. An advance of 1500 ms adds 1.5 seconds.
        wallClock = wallClock.addingSeconds(std::chrono::duration<double>(duration).count());
        scheduler.advance(duration);
    }
};

// A model over fakes; `services` outlives `model`.
struct ModelFixture {
    // The order of the members matters: services is initialised from fakes, and the model,
    // declared last, is destroyed first.
    FakeServices fakes;
    Services services = fakes.services();
    std::unique_ptr<AppModel> model;

    // Calling this again builds the new model over the same fakes before the old one is destroyed,
    // so both exist for a moment and state in the fakes carries over.
    AppModel& make() {
        model = std::make_unique<AppModel>(services);
        return *model;
    }
};

} // namespace marvolan::testing
