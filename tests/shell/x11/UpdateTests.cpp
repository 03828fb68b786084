// The update check of the marvolan executable against peers of the test's
// own on a private session: an HTTPS feed server on the loopback interface
// with a certificate made for this run, a notification server that prints
// what it is asked, and the test's tray host. "Check for Updates…" chosen
// through DBusMenu, the scheduled check's notification and badge, their
// withdrawal when the window closes, and hostile feeds that must leave the
// program quiet and responsive.

#include "ShellProcesses.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

const QString kMarvolan = QStringLiteral(MARVOLAN_PROGRAM);
const QString kFeedServer = QStringLiteral(MARVOLAN_TEST_FEED_SERVER_PROGRAM);
const QString kNotifications = QStringLiteral(MARVOLAN_TEST_NOTIFICATIONS_PROGRAM);
const QString kWindowTitle = QStringLiteral("Software Update");
const QString kNotification = QStringLiteral("A Marvolan update is ready|Open Marvolan to "
                                             "review version 9.9.");

// Two self-signed certificates for 127.0.0.1, made for this run: the
// server's, and another that the program may be told to trust instead.
struct Certificates {
    QTemporaryDir folder;
    bool made = false;
    QString path(const QString& name) const { return folder.filePath(name); }

    Certificates() {
        made = folder.isValid() && make(QStringLiteral("server")) && make(QStringLiteral("other"));
    }
    bool make(const QString& name) {
        return run(QStringLiteral("openssl"),
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                    path(name + QStringLiteral(".key")), QStringLiteral("-out"),
                    path(name + QStringLiteral(".pem"))}) == 0;
    }
};

// A helper program that prints one event per line; every line it printed is kept.
class EventSource {
public:
    EventSource(const QString& program, const QStringList& arguments)
        : process_(program, arguments) {}
    // The first line at or after the cursor that starts with `prefix`.
    std::optional<QString> waitFor(const QString& prefix, int limitMilliseconds = 30000) {
        for (;;) {
            for (; cursor_ < lines_.size(); ++cursor_) {
                if (lines_[cursor_].startsWith(prefix)) {
                    return lines_[cursor_++];
                }
            }
            auto line = process_.readLine(limitMilliseconds);
            if (!line) {
                return std::nullopt;
            }
            lines_.push_back(*line);
        }
    }
    // Every line printed so far, also those not yet waited for; waits at
    // most `quietMilliseconds` for each further one.
    const QStringList& drain(int quietMilliseconds) {
        while (auto line = process_.readLine(quietMilliseconds)) {
            lines_.push_back(*line);
        }
        return lines_;
    }
    QString standardError() { return process_.standardError(); }

private:
    Started process_;
    QStringList lines_;
    qsizetype cursor_ = 0;
};

int linesStartingWith(const QStringList& lines, const QString& prefix) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); }));
}

QString activeWindowName() {
    return output(QStringLiteral("xdotool"),
                  {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
        .trimmed();
}

struct UpdateSession {
    Certificates certificates;
    std::unique_ptr<EventSource> feedServer;
    std::unique_ptr<EventSource> notifications;
    int port = 0;
    int starts = 0;

    explicit UpdateSession(bool markup = false, bool withNotificationServer = true) {
        if (!certificates.made) {
            return;
        }
        feedServer = std::make_unique<EventSource>(
            kFeedServer,
            QStringList{QStringLiteral("--cert"), certificates.path(QStringLiteral("server.pem")),
                        QStringLiteral("--key"), certificates.path(QStringLiteral("server.key"))});
        if (const auto listening = feedServer->waitFor(QStringLiteral("listening "))) {
            port = listening->mid(10).toInt();
        }
        if (!withNotificationServer) {
            return;
        }
        notifications = std::make_unique<EventSource>(
            kNotifications, markup ? QStringList{QStringLiteral("--markup")} : QStringList{});
        if (!notifications->waitFor(QStringLiteral("ready"))) {
            port = 0;
        }
    }
    bool isReady() const { return port > 0; }

    std::unique_ptr<Started> startMarvolan(const QString& path, int firstCheckMilliseconds,
                                           const QString& authority = QStringLiteral("server")) {
        // Preferences of its own: a check an earlier start made is not due again today.
        const QString configuration = certificates.path(QStringLiteral("config-%1").arg(++starts));
        return std::make_unique<Started>(
            kMarvolan, QStringList{},
            QStringList{
                QStringLiteral("XDG_CONFIG_HOME=") + configuration,
                QStringLiteral("MARVOLAN_UPDATE_FEED=https://127.0.0.1:%1%2").arg(port).arg(path),
                QStringLiteral("MARVOLAN_UPDATE_CA=") +
                    certificates.path(authority + QStringLiteral(".pem")),
                QStringLiteral("MARVOLAN_UPDATE_FIRST_CHECK_MS=%1").arg(firstCheckMilliseconds)});
    }
};

constexpr int kNoScheduledCheck = 3600 * 1000;

TEST(Update, CheckForUpdatesThroughTheMenuFrontsTheUpdateWindowWithoutBadgeOrNotification) {
    UpdateSession session;
    ASSERT_TRUE(session.isReady());
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    auto marvolan = session.startMarvolan(QStringLiteral("/feed.xml"), kNoScheduledCheck);
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan->standardError().toStdString();
    // The welcome window opens at the first start: it must not be the one fronted.
    ASSERT_TRUE(
        waitUntil([] { return visibleWindows(QStringLiteral("Welcome to Marvolan")) == 1; }));
    std::optional<TrayRow> row;
    ASSERT_TRUE(waitUntil([&] {
        row = rowLabelled(host.layout(), QStringLiteral("Check for Updates…"));
        return row.has_value();
    }));
    host.click(row->id);
    ASSERT_TRUE(session.feedServer->waitFor(QStringLiteral("request /feed.xml")))
        << marvolan->standardError().toStdString();
    ASSERT_TRUE(waitUntil([] { return visibleWindows(kWindowTitle) == 1; }));
    // Qt adds the program's name to the title.
    EXPECT_TRUE(waitUntil([] { return activeWindowName().startsWith(kWindowTitle); }))
        << activeWindowName().toStdString();
    // The user asked: the window says it all, no badge and no notification.
    EXPECT_EQ(host.tooltip(), QStringLiteral("Marvolan"));
    EXPECT_EQ(linesStartingWith(session.notifications->drain(2000), QStringLiteral("notify ")), 0);
    EXPECT_EQ(linesStartingWith(session.feedServer->drain(0), QStringLiteral("request ")), 1);
    EXPECT_TRUE(marvolan->isRunning());
}

class ScheduledUpdate : public ::testing::TestWithParam<bool> {};

TEST_P(ScheduledUpdate, NotifiesAndBadgesAndTheClosedWindowWithdrawsBoth) {
    UpdateSession session(GetParam());
    ASSERT_TRUE(session.isReady());
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    auto marvolan = session.startMarvolan(QStringLiteral("/redirect-https"), 0);
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan->standardError().toStdString();
    // One https redirect is followed.
    ASSERT_TRUE(session.feedServer->waitFor(QStringLiteral("request /redirect-https")));
    ASSERT_TRUE(session.feedServer->waitFor(QStringLiteral("request /feed.xml")));
    const auto notified = session.notifications->waitFor(QStringLiteral("notify "));
    ASSERT_TRUE(notified.has_value()) << marvolan->standardError().toStdString();
    // "notify <id> <replaces> <summary>|<body>": the same text with and
    // without markup, which it does not contain.
    const QStringList fields = notified->split(QLatin1Char(' '));
    const QString id = fields.value(1);
    EXPECT_EQ(fields.value(2), QStringLiteral("0"));
    EXPECT_EQ(notified->section(QLatin1Char(' '), 3), kNotification);
    EXPECT_TRUE(waitUntil([&] { return host.tooltip() == QStringLiteral("Update"); }));
    ASSERT_TRUE(waitUntil([] { return visibleWindows(kWindowTitle) == 1; }));

    // Another client claims the notification was closed: only the server's
    // word counts, so the program still closes it at the end. The menu's
    // round trip lets the program read the forged signal first.
    ASSERT_EQ(run(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                   QStringLiteral("/org/freedesktop/Notifications"),
                   QStringLiteral("org.freedesktop.Notifications.NotificationClosed"),
                   QStringLiteral("uint32:") + id, QStringLiteral("uint32:2")}),
              0);
    EXPECT_TRUE(rowLabelled(host.layout(), QStringLiteral("Deal windows")).has_value());

    // Closed through the window manager: the end of the update session.
    ASSERT_EQ(run(QStringLiteral("wmctrl"), {QStringLiteral("-c"), kWindowTitle}), 0);
    const auto closed = session.notifications->waitFor(QStringLiteral("close "));
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(*closed, QStringLiteral("close ") + id);
    EXPECT_TRUE(waitUntil([&] { return host.tooltip() == QStringLiteral("Marvolan"); }));
    EXPECT_TRUE(waitUntil([] { return visibleWindows(kWindowTitle) == 0; }));
    EXPECT_TRUE(marvolan->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Update, ScheduledUpdate, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? std::string("BodyMarkup")
                                               : std::string("PlainBody");
                         });

TEST(Update, WithoutANotificationServerOnlyTheBadgeShows) {
    UpdateSession session(false, false);
    ASSERT_TRUE(session.isReady());
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    auto marvolan = session.startMarvolan(QStringLiteral("/feed.xml"), 0);
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan->standardError().toStdString();
    ASSERT_TRUE(session.feedServer->waitFor(QStringLiteral("request /feed.xml")));
    EXPECT_TRUE(waitUntil([&] { return host.tooltip() == QStringLiteral("Update"); }));
    ASSERT_TRUE(waitUntil([] { return visibleWindows(kWindowTitle) == 1; }));
    ASSERT_EQ(run(QStringLiteral("wmctrl"), {QStringLiteral("-c"), kWindowTitle}), 0);
    EXPECT_TRUE(waitUntil([&] { return host.tooltip() == QStringLiteral("Marvolan"); }));
    EXPECT_TRUE(marvolan->isRunning());
}

// Runs one hostile feed: the server's events that end the exchange, then
// the program answers its menu, shows no badge and posts no notification.
void expectQuietAndResponsive(UpdateSession& session, const QString& path,
                              const QStringList& events, const QString& authority) {
    SCOPED_TRACE(path.toStdString() + " trusting " + authority.toStdString());
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    auto marvolan = session.startMarvolan(path, 0, authority);
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan->standardError().toStdString();
    for (const QString& event : events) {
        ASSERT_TRUE(session.feedServer->waitFor(event).has_value())
            << event.toStdString() << " among\n"
            << session.feedServer->drain(0).join(QLatin1Char('\n')).toStdString() << "\n"
            << marvolan->standardError().toStdString();
    }
    // Responsive: the menu is read from the program's main thread.
    EXPECT_TRUE(rowLabelled(host.layout(), QStringLiteral("Deal windows")).has_value());
    EXPECT_EQ(linesStartingWith(session.notifications->drain(1000), QStringLiteral("notify ")), 0);
    EXPECT_EQ(host.tooltip(), QStringLiteral("Marvolan"));
    EXPECT_EQ(visibleWindows(kWindowTitle), 0);
    EXPECT_TRUE(marvolan->isRunning()) << marvolan->standardError().toStdString();
}

TEST(Update, HostileFeedsLeaveTheProgramQuietAndResponsive) {
    UpdateSession session;
    ASSERT_TRUE(session.isReady());
    struct Case {
        QString path;
        QStringList events;
        QString authority = QStringLiteral("server");
    };
    const std::vector<Case> cases{
        // Read up to the cap, then the connection is dropped.
        {QStringLiteral("/endless"),
         {QStringLiteral("request /endless"), QStringLiteral("closed /endless")}},
        {QStringLiteral("/redirect-http"), {QStringLiteral("request /redirect-http")}},
        {QStringLiteral("/dtd.xml"), {QStringLiteral("request /dtd.xml")}},
        {QStringLiteral("/markup.xml"), {QStringLiteral("request /markup.xml")}},
        // A certificate the program does not trust: no request is sent.
        {QStringLiteral("/feed.xml"),
         {QStringLiteral("closed-before-tls")},
         QStringLiteral("other")},
    };
    for (const auto& c : cases) {
        expectQuietAndResponsive(session, c.path, c.events, c.authority);
    }
    // The plain http address of the redirect was never asked for, nor the
    // feed behind the untrusted certificate.
    const QStringList requests = session.feedServer->drain(0);
    EXPECT_EQ(linesStartingWith(requests, QStringLiteral("request /feed.xml")), 0);
}

// Three redirects are followed, the last one to a relative address; the
// update is found behind them.
TEST(Update, AFeedThreeRedirectsAwayIsFound) {
    UpdateSession session;
    ASSERT_TRUE(session.isReady());
    auto marvolan = session.startMarvolan(QStringLiteral("/hop-3"), 0);
    for (const char* request :
         {"request /hop-3", "request /hop-2", "request /hop-1", "request /feed.xml"}) {
        ASSERT_TRUE(session.feedServer->waitFor(QString::fromLatin1(request)))
            << request << "\n"
            << marvolan->standardError().toStdString();
    }
    EXPECT_TRUE(session.notifications->waitFor(QStringLiteral("notify ")).has_value())
        << testingProperty(QStringLiteral("LastLogMessage")).toStdString();
    EXPECT_TRUE(marvolan->isRunning());
}

// A fourth redirect, a loop and a body that does not decompress each end the
// check with a log line that says why.
TEST(Update, TooManyRedirectsALoopAndABrokenCompressionAreLoggedWithTheirReason) {
    UpdateSession session;
    ASSERT_TRUE(session.isReady());
    const struct {
        QString path;
        QString logged;
    } cases[] = {
        {QStringLiteral("/hop-4"),
         QStringLiteral("The update feed redirected more than three times.")},
        {QStringLiteral("/loop"),
         QStringLiteral("The update feed redirected more than three times.")},
        {QStringLiteral("/bad-gzip"),
         QStringLiteral("sent compressed as “gzip”, could not be decompressed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto marvolan = session.startMarvolan(c.path, 0);
        ASSERT_TRUE(answers()) << marvolan->standardError().toStdString();
        EXPECT_TRUE(waitUntil([&] {
            return testingProperty(QStringLiteral("LastLogMessage")).contains(c.logged);
        })) << testingProperty(QStringLiteral("LastLogMessage")).toStdString();
        EXPECT_EQ(visibleWindows(kWindowTitle), 0);
        EXPECT_TRUE(marvolan->isRunning());
        marvolan.reset();
        ASSERT_TRUE(waitUntil([] {
            return !gdbusCall(QStringLiteral("org.freedesktop.DBus.NameHasOwner"), {kService})
                        .out.contains(QStringLiteral("true"));
        }));
    }
    // The loop was asked for once and then three times again, no more.
    EXPECT_EQ(linesStartingWith(session.feedServer->drain(500), QStringLiteral("request /loop")),
              4);
}

TEST(Update, AStalledFeedEndsAfterItsTimeLimitWhileTheProgramStaysResponsive) {
    UpdateSession session;
    ASSERT_TRUE(session.isReady());
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    auto marvolan = session.startMarvolan(QStringLiteral("/stall"), 0);
    ASSERT_TRUE(host.waitForItem().has_value());
    ASSERT_TRUE(session.feedServer->waitFor(QStringLiteral("request /stall")));
    // While the server holds the request, the menu still answers.
    EXPECT_TRUE(rowLabelled(host.layout(), QStringLiteral("Deal windows")).has_value());
    // The program gives up on its own (15 s), long before the server would (60 s).
    ASSERT_TRUE(session.feedServer->waitFor(QStringLiteral("closed /stall"), 45000));
    EXPECT_TRUE(rowLabelled(host.layout(), QStringLiteral("Deal windows")).has_value());
    EXPECT_EQ(linesStartingWith(session.notifications->drain(1000), QStringLiteral("notify ")), 0);
    EXPECT_EQ(host.tooltip(), QStringLiteral("Marvolan"));
    EXPECT_TRUE(marvolan->isRunning());
}

} // namespace
} // namespace marvolan::testing
