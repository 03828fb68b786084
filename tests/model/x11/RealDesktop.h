/*
 * Builds an AppModel on X11 services, so that a test gives it a command and then asks the X server
 * what became of the windows. SetUp goes from the bottom up: a connection, the desktop over it,
 * the displays, pointer and workspace on that, the kept wrappers, and the model last. The model is
 * made from a Services struct of plain pointers, which starts as the fakes' set and has six
 * entries replaced. As that struct is a member, a test can put another service into it and call
 * restart() for a model that uses it.
 */
#pragma once

// The model over the real desktop services of a private X session (LEFT,
// primary at 0,0, and RIGHT at 1280,0, 1280x1440 each), with its
// configuration and user defaults in files of a temporary folder.
#include "ModelTestSupport.h"
#include "TestClients.h"

#include "model/WindowOperations.h"
#include "platform/DesktopAXPlatform.h"
#include "platform/KeptReadings.h"
#include "platform/freedesktop/SettingsUserDefaults.h"
#include "platform/x11/X11DesktopChanges.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11Workspace.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace marvolan::testing {

// A failed ASSERT returns from this function alone: the test is marked as failed, but its body
// runs on with the monitors as they were.
inline void xrandr(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xrandr");
    ASSERT_EQ(runProgram(arguments), 0);
}

class RealDesktop : public ::testing::Test {
protected:
    // A failed ASSERT leaves the members that follow it null, the model among them, so a derived
    // SetUp has to check HasFatalFailure() before it touches them.
    void SetUp() override {
        connection = XcbConnection::open();
        ASSERT_TRUE(connection) << "no X display";
        ASSERT_TRUE(folder.isValid());
        // Two connections sharing the struts' reading, as the application's.
        desktop = std::make_shared<X11Desktop>(connection, share);
        displays = std::make_shared<X11DisplayService>(desktop);
        pointer = std::make_unique<X11PointerService>(connection, displays);
        workspace = std::make_unique<X11Workspace>(desktop);
        // The model keeps the screens and the applications as the running
        // program does: read again once the events of a connection of the
        // main thread tell of a change.
        mainThread = XcbConnection::open();
        ASSERT_TRUE(mainThread);
        changes = X11DesktopChanges::over(mainThread, desktop);
        keptDisplays = std::make_unique<KeptDisplayService>(displays, changes->screens());
        // The shared_ptr is built over an empty owner: it points at the workspace and frees
        // nothing. The unique_ptr member stays the owner and has to outlive keptWorkspace.
        keptWorkspace = std::make_unique<KeptWorkspace>(
            std::shared_ptr<const Workspace>(std::shared_ptr<void>(), workspace.get()),
            changes->applications());
        windows = std::make_unique<AXWindowOperations>(DesktopAXPlatform::connect(share));
        store = std::make_unique<FileConfigurationStore>(folder.path(), fakes.syncStore);
        defaults = std::make_unique<SettingsUserDefaults>(defaultsPath());
        services = fakes.services();
        services.configurationStore = store.get();
        services.userDefaults = defaults.get();
        services.displays = keptDisplays.get();
        services.pointer = pointer.get();
        services.workspace = keptWorkspace.get();
        services.windowOperations = windows.get();
        model = std::make_unique<AppModel>(services);
    }
    // A new model over the same files, as after a restart.
    void restart() {
        // The old model goes before the defaults it points to are replaced. The other services,
        // the configuration store included, carry over as they are.
        model.reset();
        defaults = std::make_unique<SettingsUserDefaults>(defaultsPath());
        services.userDefaults = defaults.get();
        model = std::make_unique<AppModel>(services);
    }
    QString defaultsPath() const { return folder.filePath("preferences.json"); }
    // Takes root pixels. The service reports the pointer in screen coordinates, so the expected
    // point is converted through accessibility coordinates, with the space read again on each try.
    void pointAt(int x, int y) {
        ASSERT_EQ(runProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}), 0);
        ASSERT_TRUE(eventually([&] {
            const auto state = pointer->state();
            const auto space = displays->coordinateSpace();
            return state &&
                   state->location == space.accessibilityToScreen(
                                          space.rootToAccessibility(Point{double(x), double(y)}));
        }));
    }
    // The reference points into the model's own list, so use it before the model changes. An
    // unknown ratio throws, which ends the test as failed.
    const AspectRatioProfile& profile(const std::string& ratio) const {
        for (const AspectRatioProfile& p : *model->aspectRatioProfiles) {
            if (p.aspectRatio.id() == ratio) {
                return p;
            }
        }
        throw std::runtime_error("no profile " + ratio);
    }
    const Grid& named(const std::string& name) const {
        for (const Grid& grid : model->configuration.grids) {
            if (grid.name == name) {
                return grid;
            }
        }
        throw std::runtime_error("no grid " + name);
    }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::string savedDocument() const {
        QFile file(folder.filePath("configuration.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // Members are destroyed from the last to the first: the model goes before the services it
    // points to, and the folder stays until the stores over it are gone.
    FakeServices fakes;
    QTemporaryDir folder;
    std::shared_ptr<XcbConnection> connection;
    std::shared_ptr<X11DesktopShare> share = std::make_shared<X11DesktopShare>();
    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<X11DisplayService> displays;
    std::unique_ptr<X11PointerService> pointer;
    std::unique_ptr<X11Workspace> workspace;
    std::shared_ptr<XcbConnection> mainThread;
    std::shared_ptr<X11DesktopChanges> changes;
    std::unique_ptr<KeptDisplayService> keptDisplays;
    std::unique_ptr<KeptWorkspace> keptWorkspace;
    std::unique_ptr<AXWindowOperations> windows;
    std::unique_ptr<FileConfigurationStore> store;
    std::unique_ptr<SettingsUserDefaults> defaults;
    Services services;
    std::unique_ptr<AppModel> model;
};

} // namespace marvolan::testing
