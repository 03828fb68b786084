// The marvolan executable acting on other programs' windows in a private X
// session with a window manager (so it is trusted): the tray's Deal over
// terminals, the panels' global shortcuts typed with xdotool, and a wake from
// a stand-in logind on a private system bus restoring a window set.

#include "ShellProcesses.h"
#include "atspi/AccessibilityBus.h"
#include "platform/atspi/AtspiClient.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/res.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>

namespace marvolan::testing {
namespace {

TEST(TrustedShell, WithOnboardingDoneNoWindowOpensAndDealDealsThreeTerminals) {
    ASSERT_TRUE(completeOnboarding());
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (const char* name : {"DealOne", "DealTwo", "DealThree"}) {
        terminals.push_back(std::make_unique<Terminal>(QString::fromLatin1(name)));
        ASSERT_FALSE(terminals.back()->window().isEmpty());
    }
    const QRect start = terminals.front()->frame();
    Running shell;
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    const auto rows = shell.host.layout();
    EXPECT_EQ(topRows(rows).size(), 17u) << "trusted: no row asks for accessibility";
    EXPECT_FALSE(rowLabelled(rows, QStringLiteral("Enable Accessibility…")).has_value());

    // Deal works on the display under the pointer: the terminals' one.
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("700")}),
              0);
    shell.host.click(rowLabelled(rows, QStringLiteral("Deal windows"))->id);
    // Dealt: each terminal in a cell of its own, none left where it started.
    std::vector<QRect> frames;
    EXPECT_TRUE(waitUntil([&] {
        frames.clear();
        QSet<QPair<int, int>> corners;
        for (const auto& terminal : terminals) {
            frames.push_back(terminal->frame());
            corners.insert({frames.back().x(), frames.back().y()});
        }
        return corners.size() == 3 && std::none_of(frames.begin(), frames.end(), [&](auto& f) {
                   return f.topLeft() == start.topLeft();
               });
    })) << describe(frames)
        << shell.marvolan.standardError().toStdString();

    // Launched with the manager running and onboarding done: no welcome
    // window, which would have opened on the loop's first turn.
    EXPECT_EQ(visibleWindows(QStringLiteral("Welcome to Marvolan")), 0);
    EXPECT_TRUE(shell.marvolan.isRunning());
}

// The X server's clients that the process holds, as X-Resource tells them:
// each by the base of its resource ids.
std::vector<std::uint32_t> xConnectionsOf(qint64 pid) {
    const auto connection = XcbConnection::open();
    std::vector<std::uint32_t> held;
    if (!connection || !connection->hasXResource()) {
        return held;
    }
    xcb_connection_t* c = connection->raw();
    const ReplyPtr<xcb_res_query_clients_reply_t> clients(
        xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr));
    if (!clients) {
        return held;
    }
    const xcb_res_client_t* listed = xcb_res_query_clients_clients(clients.get());
    for (int i = 0; i < xcb_res_query_clients_clients_length(clients.get()); ++i) {
        // The server's own; a spec of client 0 would name every client.
        if (listed[i].resource_base == 0) {
            continue;
        }
        const xcb_res_client_id_spec_t spec{listed[i].resource_base,
                                            XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const ReplyPtr<xcb_res_query_client_ids_reply_t> ids(
            xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
        if (!ids) {
            continue;
        }
        for (auto id = xcb_res_query_client_ids_ids_iterator(ids.get()); id.rem > 0;
             xcb_res_client_id_value_next(&id)) {
            if (xcb_res_client_id_value_value_length(id.data) == 1 &&
                *xcb_res_client_id_value_value(id.data) == static_cast<std::uint32_t>(pid)) {
                held.push_back(listed[i].resource_base);
            }
        }
    }
    return held;
}

TEST(TrustedShell, TheProgramHoldsOneXConnectionPerPurposeAlsoAfterADeal) {
    ASSERT_TRUE(completeOnboarding());
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (const char* name : {"HeldOne", "HeldTwo"}) {
        terminals.push_back(std::make_unique<Terminal>(QString::fromLatin1(name)));
        ASSERT_FALSE(terminals.back()->window().isEmpty());
    }
    const QRect start = terminals.front()->frame();
    Running shell;
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    // Qt's, the main thread's, the workers', the workers' events and the
    // tray watcher's.
    EXPECT_EQ(xConnectionsOf(shell.marvolan.pid()).size(), 5u)
        << ::testing::PrintToString(xConnectionsOf(shell.marvolan.pid()));

    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("700")}),
              0);
    shell.host.click(rowLabelled(shell.host.layout(), QStringLiteral("Deal windows"))->id);
    EXPECT_TRUE(waitUntil([&] { return terminals.front()->frame().topLeft() != start.topLeft(); }))
        << shell.marvolan.standardError().toStdString();
    // The Deal's barriers and read-backs open nothing more.
    EXPECT_EQ(xConnectionsOf(shell.marvolan.pid()).size(), 5u)
        << ::testing::PrintToString(xConnectionsOf(shell.marvolan.pid()));
}

QRect windowFrame(const QString& id) {
    const QString info = output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                            QStringLiteral("--shell"), id});
    const auto field = [&](const QString& name) {
        const auto at = info.indexOf(name + QLatin1Char('='));
        return at < 0 ? -1
                      : info.mid(at + name.size() + 1).section(QLatin1Char('\n'), 0, 0).toInt();
    };
    return QRect(field(QStringLiteral("X")), field(QStringLiteral("Y")),
                 field(QStringLiteral("WIDTH")), field(QStringLiteral("HEIGHT")));
}

void key(const QString& combination) {
    ASSERT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("key"), combination}), 0);
}

TEST(TrustedShell, PanelShortcutsOpenOverATerminalAndNothingOverOurOwnWindow) {
    Terminal terminal(QStringLiteral("ShortcutTerm"));
    ASSERT_FALSE(terminal.window().isEmpty());
    // Onboarding not done: the welcome window opens, a window of our own.
    Running shell;
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    const QString welcomeTitle = QStringLiteral("Welcome to Marvolan");
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(welcomeTitle) == 1; }));
    const QString barTitle = QStringLiteral("Marvolan Command Bar");

    terminal.activate();
    key(QStringLiteral("ctrl+alt+super+m"));
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(barTitle) == 1; }))
        << shell.marvolan.standardError().toStdString();
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(barTitle) == 0; }));

    terminal.activate();
    key(QStringLiteral("ctrl+alt+super+space"));
    QStringList panels;
    ASSERT_TRUE(waitUntil([&] { return (panels = unmanagedMarvolanWindows()).size() == 1; }))
        << shell.marvolan.standardError().toStdString();
    // Centred on the terminal, as far as the screen lets it be.
    const QRect panel = windowFrame(panels.front());
    const QRect term = terminal.frame();
    EXPECT_LE(std::abs(panel.center().x() - term.center().x()), 40)
        << panel.x() << "," << panel.y() << " over " << term.x() << "," << term.y();
    EXPECT_LE(std::abs(panel.center().y() - term.center().y()), 40);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return unmanagedMarvolanWindows().isEmpty(); }));

    // Over the welcome window no bar opens. A bar opened afterwards over the
    // terminal shows that the shortcut had been read meanwhile.
    const QString welcome = visibleWindowTitled(welcomeTitle);
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), welcome}),
              0);
    key(QStringLiteral("ctrl+alt+super+m"));
    QThread::msleep(1500);
    EXPECT_EQ(visibleWindows(barTitle), 0);
    terminal.activate();
    key(QStringLiteral("ctrl+alt+super+m"));
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(barTitle) == 1; }));
}

// How many objects of the process's accessible tree bear this name.
int accessibleNamed(qint64 processIdentifier, const std::string& wanted) {
    const AtspiClient client;
    const auto application = client.application(processIdentifier);
    if (!application.ok()) {
        return -1;
    }
    int count = 0;
    std::vector<AtspiObject> pending{application.value};
    for (int visited = 0; !pending.empty() && visited < 5000; ++visited) {
        const AtspiObject object = pending.back();
        pending.pop_back();
        const auto name = client.name(object);
        count += name.ok() && name.value == wanted;
        if (const auto children = client.children(object); children.ok()) {
            pending.insert(pending.end(), children.value.begin(), children.value.end());
        }
    }
    return count;
}

TEST(TrustedShell, AltWhileChoosingSettingsOpensHelpAndDiagnostics) {
    AccessibilityBus accessibility;
    ASSERT_TRUE(accessibility.isReady());
    ASSERT_TRUE(completeOnboarding());
    Running shell({QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")});
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();
    const auto settings = rowLabelled(shell.host.layout(), QStringLiteral("Settings…"));
    ASSERT_TRUE(settings.has_value());
    // Both pages have a row in the sidebar; the open one's title also heads
    // the page, so its name is there once more than the other's.
    const auto headed = [&shell](const std::string& page, const std::string& other) {
        return waitUntil([&] {
            const int named = accessibleNamed(shell.marvolan.pid(), page);
            return named > 0 && named == accessibleNamed(shell.marvolan.pid(), other) + 1;
        });
    };
    const std::string diagnostics = "Help & Diagnostics";
    const std::string general = "General";

    shell.host.click(settings->id);
    EXPECT_TRUE(headed(general, diagnostics)) << "without Alt";

    ASSERT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt")}),
              0);
    shell.host.click(settings->id);
    ASSERT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("alt")}), 0);
    EXPECT_TRUE(headed(diagnostics, general)) << "with Alt, a window in its place";
    // The new window's tree can be read before the manager has mapped it
    // (xfwm4 maps it later): one window, once the manager has shown it.
    EXPECT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("Marvolan Settings")) == 1; }));
}

// A bus daemon of the test's own stands in for the system bus; a connection
// on it owns logind's name.
class StandInSystemBus {
public:
    StandInSystemBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(30000)) {
            return;
        }
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(30000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~StandInSystemBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        daemon_.terminate();
        daemon_.waitForFinished(30000);
    }
    QString address() const { return address_; }
    QDBusConnection logind() {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("logind"));
        bus.registerService(QStringLiteral("org.freedesktop.login1"));
        return bus;
    }

private:
    QProcess daemon_;
    QString address_;
};

TEST(TrustedShell, OnlyLogindsWakeRestoresTheWindowSetFlaggedForIt) {
    StandInSystemBus system;
    ASSERT_FALSE(system.address().isEmpty());
    QDBusConnection logind = system.logind();
    ASSERT_TRUE(logind.isConnected());
    ASSERT_EQ(logind.interface()->serviceOwner(QStringLiteral("org.freedesktop.login1")).value(),
              logind.baseService());

    ASSERT_TRUE(completeOnboarding());
    // A set restored on wake only: the terminal to a frame of its own.
    ASSERT_TRUE(writeFile(configurationFolder() + QStringLiteral("/configuration.json"), R"({
  "layouts": [{
    "id": "5A1E0000-0000-4000-8000-000000000001", "name": "After sleep",
    "sourceDisplayClass": "standard", "sourceSpaceID": "current-visible-space",
    "entries": [{"appBundleID": "WakeTerm", "windowMatcher": {"any": {}},
                 "target": {"absoluteFrame": {"_0": [[400, 500], [500, 300]]}}}],
    "launchMissingApps": false, "ignoreMissingApps": true,
    "applyOnDisplayChange": false, "applyOnWake": true
  }]
})"));
    Terminal terminal(QStringLiteral("WakeTerm"));
    ASSERT_FALSE(terminal.window().isEmpty());
    const QRect start = terminal.frame();
    Running shell({QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + system.address()});
    ASSERT_TRUE(shell.ready) << shell.marvolan.standardError().toStdString();

    // The same signal from another sender: nothing, even after the settle delay.
    ASSERT_EQ(run(QStringLiteral("gdbus"),
                  {QStringLiteral("emit"), QStringLiteral("--address"), system.address(),
                   QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/login1"),
                   QStringLiteral("--signal"),
                   QStringLiteral("org.freedesktop.login1.Manager.PrepareForSleep"),
                   QStringLiteral("false")}),
              0);
    QThread::msleep(4000);
    EXPECT_EQ(terminal.frame().topLeft(), start.topLeft());

    QDBusMessage wake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("PrepareForSleep"));
    wake << false;
    ASSERT_TRUE(logind.send(wake));
    // Restored: the corner of the frame the user sees is where the set says.
    EXPECT_TRUE(waitUntil([&] {
        const QPoint now = visibleCorner(terminal.window());
        return std::abs(now.x() - 400) <= 1 && std::abs(now.y() - 500) <= 1;
    })) << visibleCorner(terminal.window()).x()
        << "," << visibleCorner(terminal.window()).y() << "\n"
        << shell.marvolan.standardError().toStdString();
}

} // namespace
} // namespace marvolan::testing
