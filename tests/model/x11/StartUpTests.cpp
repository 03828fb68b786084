// The whole start-up over the real services of a private X session, with the
// XDG folders in a temporary one: trust, the shortcut grabs, the desktop's
// notifications, launch at login and revealing the program.
#include "EventLoop.h"
#include "TestClients.h"

#include "ax/AXWorkerThread.h"
#include "ax/AwaitTask.h"
#include "core/MarvolanLog.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "model/Services.h"
#include "platform/AppLauncher.h"
#include "platform/SystemNotifications.h"
#include "platform/Workspace.h"
#include "platform/freedesktop/DesktopEntryIndex.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace marvolan {
namespace {

using namespace marvolan::testing;

int logged(const std::string& message) {
    int count = 0;
    for (const auto& entry : MarvolanLogStore::shared().entries()) {
        count += entry.message == message ? 1 : 0;
    }
    return count;
}

bool loggedStartingWith(const std::string& prefix) {
    for (const auto& entry : MarvolanLogStore::shared().entries()) {
        if (entry.message.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Waits, without the clock, until the model has seen every notification the
// desktop sent before: it rewrites the manager's check property, whose change
// reaches the model's notification connection after all earlier ones. The
// model subscribed before this, so it has handled each of them by the time
// this hears of the rewrite; the tasks it posted then run before a task this
// posts afterwards.
bool notificationsSettled(AppModel& model, XcbConnection& connection) {
    bool heard = false;
    const Subscription subscription =
        model.services().systemNotifications->onAccessibilityChanged([&] { heard = true; });
    const xcb_atom_t check = connection.atom("_NET_SUPPORTING_WM_CHECK");
    const auto value = connection.values32(connection.root(), "_NET_SUPPORTING_WM_CHECK", 1);
    xcb_change_property(connection.raw(), XCB_PROP_MODE_REPLACE, connection.root(), check,
                        XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(value.size()),
                        value.data());
    connection.flush();
    if (!processEventsUntil([&] { return heard; })) {
        return false;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    return processEventsUntil([&] { return ran; });
}

// The application's folders in a temporary one; the model over the real services.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        keepTheDesktopsSettings();
        for (const auto& [variable, sub] :
             {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
              std::pair{"MARVOLAN_SYNC_DIR", "sync"}}) {
            ::setenv(variable, folder.filePath(QString::fromUtf8(sub)).toUtf8().constData(), 1);
        }
        ::setenv("XDG_CONFIG_DIRS", folder.filePath(QStringLiteral("xdg")).toUtf8().constData(), 1);
    }
    // The desktop's settings (dconf, under the configuration folder) stay the
    // session's: the window manager reads its title-button layout there, and
    // the model must read the same one.
    void keepTheDesktopsSettings() {
        // The session's, as it stood before any test of this process moved it.
        static const QString config = qEnvironmentVariable(
            "XDG_CONFIG_HOME", QDir::home().filePath(QStringLiteral(".config")));
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("config"))));
        ASSERT_TRUE(QFile::link(QDir(config).filePath(QStringLiteral("dconf")),
                                folder.filePath(QStringLiteral("config/dconf"))));
    }
    void make() {
        model = std::make_unique<AppModel>();
        model->permissionGrantedHandler = [this] { ++handlerCalls; };
    }
    QTemporaryDir folder;
    std::unique_ptr<AppModel> model;
    int handlerCalls = 0;
};

TEST_F(StartUp, RealServicesStartTrustedPublishTheDisplayAndAnswerAShortcut) {
    make();
    model->start();
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_TRUE(*model->isAccessibilityTrusted);
    EXPECT_EQ(MarvolanLogStore::shared().entries().back().message,
              "Marvolan started; Accessibility trusted: true");
    EXPECT_TRUE(model->activeGrid->has_value());
    EXPECT_FALSE(model->availableGrids->empty());

    model->lastActionMessage = "";
    ASSERT_EQ(runProgram({"xdotool", "key", "ctrl+alt+super+z"}), 0);
    EXPECT_TRUE(processEventsUntil([&] { return *model->lastActionMessage == "Nothing to undo"; }));
    EXPECT_EQ(handlerCalls, 1);
}

TEST_F(StartUp, WithTheLocksOnAHeldDealShortcutDealsTheRealWindowsOnce) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    X11Desktop desktop(XcbConnection::open());
    TestWindowProgram program;
    program.open("a", "1350 80 500 400 class=editor,Editor", desktop);
    program.open("b", "1700 700 500 400 class=editor,Editor", desktop);
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "1900", "700"}), 0);
    make();
    model->start();
    ASSERT_TRUE(*model->isAccessibilityTrusted);
    ASSERT_EQ(runProgram({"xdotool", "key", "Num_Lock", "Caps_Lock"}), 0);

    ASSERT_EQ(runProgram({"xdotool", "keydown", "ctrl+alt+super+d"}), 0);
    ASSERT_TRUE(processEventsUntil([&] {
        return model->lastActionMessage->rfind("Dealt 2 windows", 0) == 0;
    })) << *model->lastActionMessage;
    ASSERT_TRUE(model->lastDealDate.has_value());
    const double dealt = model->lastDealDate->secondsSinceReferenceDate;
    // Held: the server repeats the key meanwhile. It repeats on its own clock
    // and tells nobody else, so the hold is a hold, not a wait for a result.
    processEventsUntil([] { return false; }, 1000);
    ASSERT_EQ(runProgram({"xdotool", "keyup", "ctrl+alt+super+d"}), 0);
    // The next shortcut's effect comes after every key event before it.
    ASSERT_GE(model->availableGrids->size(), 2u);
    ASSERT_TRUE(model->activeGrid->has_value());
    const auto grid = (*model->activeGrid)->id;
    ASSERT_EQ(runProgram({"xdotool", "key", "ctrl+alt+super+g"}), 0);
    ASSERT_TRUE(processEventsUntil([&] { return (*model->activeGrid)->id != grid; }));
    ASSERT_TRUE(model->lastDealDate.has_value());
    EXPECT_EQ(model->lastDealDate->secondsSinceReferenceDate, dealt); // not asked again
    EXPECT_EQ(model->undoStack.count(), 1u);
    EXPECT_EQ(model->undoStack.mutations.back().operation, "Deal");
}

// The screens and the running applications are kept between commands and
// read again only when the desktop's events tell of a change: a Deal pressed
// right after a panel appears, the monitors change or an application starts
// must deal into what the desktop is now. Each change is made just before the
// press, without letting the program run in between.
TEST_F(StartUp, ADealKeyRightAfterTheDesktopChangesDealsIntoItsNewState) {
    X11Desktop desktop(XcbConnection::open());
    TestWindowProgram program;
    const xcb_window_t first = program.open("a", "100 80 500 400 class=editor,Editor", desktop);
    const xcb_window_t second = program.open("b", "500 600 500 400 class=editor,Editor", desktop);
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "640", "300"}), 0);
    make();
    model->start();
    ASSERT_TRUE(*model->isAccessibilityTrusted);
    TestWindowProgram dock;
    TestWindowProgram viewer;
    xcb_window_t third = XCB_WINDOW_NONE;
    // LEFT's usable area as it must be after each change, in root pixels.
    const struct {
        const char* label;
        std::function<void()> change;
        double right, bottom;
        int windows;
    } steps[] = {
        {"as the session starts", [] {}, 1280, 1440, 2},
        {"a panel along the bottom of LEFT",
         [&] {
             const xcb_window_t panel =
                 dock.open("dock", "440 1392 400 48 type=dock strut=0,0,0,48 strutspan=0,1279",
                           desktop, false);
             ASSERT_TRUE(eventually([&] { return desktop.isViewable(panel); }));
         },
         1280, 1392, 2},
        // Narrower by less than half a cell: every window's centre stays on it.
        {"LEFT rebuilt narrower",
         [&] {
             ASSERT_EQ(runProgram({"xrandr", "--delmonitor", "RIGHT"}), 0);
             ASSERT_EQ(runProgram({"xrandr", "--delmonitor", "LEFT"}), 0);
             ASSERT_EQ(
                 runProgram({"xrandr", "--setmonitor", "*LEFT", "1200/317x1440/381+0+0", "screen"}),
                 0);
         },
         1200, 1392, 2},
        {"another application started",
         [&] { third = viewer.open("c", "700 100 400 300 class=viewer,Viewer", desktop); }, 1200,
         1392, 3},
    };
    for (const auto& step : steps) {
        step.change();
        // Only this step's Deal may answer: the previous one's message may
        // read the same (as many windows in as many milliseconds).
        model->lastActionMessage = std::string();
        ASSERT_EQ(runProgram({"xdotool", "key", "ctrl+alt+super+d"}), 0) << step.label;
        ASSERT_TRUE(processEventsUntil([&] {
            return model->lastActionMessage->rfind("Dealt ", 0) == 0;
        })) << step.label;
        EXPECT_EQ(model->lastActionMessage->rfind(
                      "Dealt " + std::to_string(step.windows) + " windows", 0),
                  0u)
            << step.label << ": " << *model->lastActionMessage;
        for (const xcb_window_t window : {first, second, third}) {
            if (window == XCB_WINDOW_NONE) {
                continue;
            }
            const auto frame = desktop.visibleFrame(window);
            ASSERT_TRUE(frame.has_value()) << step.label;
            EXPECT_LE(frame->maxY(), step.bottom) << step.label;
            EXPECT_LE(frame->maxX(), step.right) << step.label;
        }
    }
}

// The installed applications are read when first needed, not while the
// services are made: both their users still find them.
TEST_F(StartUp, TheServicesReadTheInstalledApplicationsWhenFirstAsked) {
    const QString applications = folder.filePath(QStringLiteral("data/applications"));
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/org.example.Editor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Example Editor\nExec=true\n"
                "StartupWMClass=editor\n");
    entry.close();
    ::setenv("XDG_DATA_DIRS", folder.filePath(QStringLiteral("system")).toUtf8().constData(), 1);

    RealServices real;
    EXPECT_EQ(real.desktopEntries().filesRead(), 0u);
    X11Desktop desktop(XcbConnection::open());
    TestWindowProgram program;
    program.open("a", "100 100 300 200 class=editor,Editor", desktop);
    bool named = false;
    for (const RunningApplication& application : real.services().workspace->runningApplications()) {
        named = named || (application.processIdentifier == program.pid() &&
                          application.bundleIdentifier == "org.example.Editor" &&
                          application.localizedName == "Example Editor");
    }
    EXPECT_TRUE(named);
    const auto launchable = real.services().launcher->application("org.example.Editor");
    ASSERT_TRUE(launchable.has_value());
    EXPECT_EQ(launchable->name, "Example Editor");
    EXPECT_EQ(real.desktopEntries().filesRead(), 1u);
}

TEST_F(StartUp, WithoutADisplayItStartsUntrusted) {
    ::unsetenv("DISPLAY");
    make();
    model->start();
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_FALSE(*model->isAccessibilityTrusted);
    EXPECT_EQ(*model->lastActionMessage, "Window control is not enabled");
    EXPECT_EQ(MarvolanLogStore::shared().entries().back().message,
              "Marvolan started; Accessibility trusted: false");
    model->deal(); // asks for trust instead of failing
    EXPECT_EQ(handlerCalls, 1);
}

TEST_F(StartUp, TheWindowManagersEndAndReturnAreSeenAtOnce) {
    make();
    model->start();
    ASSERT_TRUE(*model->isAccessibilityTrusted);
    const auto connection = XcbConnection::open();
    X11Desktop desktop(connection);
    ASSERT_TRUE(stopWindowManager(desktop));
    // Long before the 60 s pace would see it.
    EXPECT_TRUE(processEventsUntil(
        [&] { return *model->lastActionMessage == "Window control is not enabled"; }, 10000));

    const int calls = handlerCalls;
    SilentManager manager({"_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW"});
    EXPECT_TRUE(processEventsUntil(
        [&] { return *model->lastActionMessage == "Window control is enabled"; }, 10000));
    ASSERT_TRUE(notificationsSettled(*model, *connection)); // whatever follows the change
    EXPECT_EQ(handlerCalls, calls + 1);
    EXPECT_EQ(logged("Accessibility trust changed: true") +
                  logged("Accessibility trust changed after system notification: true"),
              1);
}

TEST_F(StartUp, OnlyTheFrontmostModeActsOnAnActivation) {
    make();
    model->start();
    const auto connection = XcbConnection::open();
    X11Desktop desktop(connection);
    TestWindowProgram program;
    const xcb_window_t first = program.open("a", "100 100 300 200", desktop);
    const xcb_window_t second = program.open("b", "500 100 300 200", desktop);
    const std::string attempt = "Error: Could not disable AXEnhancedUserInterface";

    model->enhancedUIMode = EnhancedUIMode::disableEnable;
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", std::to_string(first)}), 0);
    ASSERT_TRUE(notificationsSettled(*model, *connection));
    // Had the activation been acted on, its attempt would have been under way
    // before a settle as long as the model's, started now, ends; and its worker
    // would have ended only after writing the attempt down.
    auto settled = std::make_shared<bool>(false);
    model->spawn([settled, this](TaskContext ctx) -> QCoro::Task<void> {
        co_await model->scheduler().sleep(AppModel::kActivationSettle, ctx.token);
        *settled = true;
    });
    ASSERT_TRUE(
        processEventsUntil([&] { return *settled && WorkerThreads::instance().running() == 0; }));
    EXPECT_FALSE(loggedStartingWith(attempt));

    model->enhancedUIMode = EnhancedUIMode::frontmostDisable;
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", std::to_string(second)}), 0);
    EXPECT_TRUE(processEventsUntil([&] { return loggedStartingWith(attempt); }));
}

TEST_F(StartUp, LaunchAtLoginWritesTheAutostartEntryAndTakesItAway) {
    make();
    const QString entry =
        folder.filePath(QStringLiteral("config/autostart/app.marvolan.Marvolan.desktop"));
    EXPECT_FALSE(*model->launchAtLoginEnabled);
    model->setLaunchAtLogin(true);
    EXPECT_TRUE(*model->launchAtLoginEnabled);
    EXPECT_TRUE(QFile::exists(entry));
    model->setLaunchAtLogin(false);
    EXPECT_FALSE(*model->launchAtLoginEnabled);
    EXPECT_FALSE(QFile::exists(entry));

    // A file where the folder belongs.
    ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("config/autostart"))).removeRecursively());
    QFile blocker(folder.filePath(QStringLiteral("config/autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    model->setLaunchAtLogin(true);
    EXPECT_FALSE(*model->launchAtLoginEnabled);
    EXPECT_EQ(model->lastActionMessage->rfind("Launch at login could not be changed: ", 0), 0u)
        << *model->lastActionMessage;
}

// A file manager on the session bus that only records what it is asked to show.
class FileManagerStandIn final : public QDBusVirtualObject {
public:
    QStringList shown;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("ShowItems") && !message.arguments().isEmpty()) {
            shown += message.arguments().front().toStringList();
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }
};

TEST_F(StartUp, RevealAsksTheFileManagerForTheProgram) {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    ASSERT_TRUE(bus.isConnected()) << "no session bus";
    FileManagerStandIn standIn;
    ASSERT_TRUE(
        bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    make();
    model->revealRunningApplication();
    ASSERT_TRUE(processEventsUntil([&] { return !standIn.shown.isEmpty(); }));
    EXPECT_EQ(standIn.shown,
              QStringList{QUrl::fromLocalFile(QCoreApplication::applicationFilePath())
                              .toString(QUrl::FullyEncoded)});
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

} // namespace
} // namespace marvolan
