// The desktop notification client against a real notification server on a
// bus of the test's own: what the server can do is asked once, and asked
// again of a server that takes the name over.

#include "platform/freedesktop/FreedesktopNotifications.h"

#include "PrivateBusTest.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>

#include <signal.h>

namespace marvolan::testing {
namespace {

// The test notification server, which prints each call it takes on a line.
class NotificationServer {
public:
    NotificationServer(const QString& busAddress, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(MARVOLAN_TEST_NOTIFICATIONS_PROGRAM), arguments);
    }
    ~NotificationServer() {
        process_.kill();
        process_.waitForFinished();
    }

    // The next call taken, read while the event loop runs so that the
    // client's own calls and answers go on meanwhile: "notify" lines as the
    // summary and body shown, any other line as it is.
    std::string next() {
        processEventsUntil(
            [this] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
        if (!process_.canReadLine()) {
            return "(nothing)";
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        return (line.startsWith(QStringLiteral("notify ")) ? line.section(QLatin1Char(' '), 3)
                                                           : line)
            .toStdString();
    }

private:
    QProcess process_;
};

class NotificationsTest : public PrivateBusTest {};

TEST_F(NotificationsTest, EachServerIsAskedOnceWhetherItReadsMarkup) {
    NotificationServer first(address, {QStringLiteral("--markup")});
    ASSERT_EQ(first.next(), "ready");
    FreedesktopNotifications notifications(connect(QStringLiteral("client")),
                                           QStringLiteral("Marvolan"), QStringLiteral("marvolan"));
    notifications.post("update", "Update", "a <b>");
    EXPECT_EQ(first.next(), "capabilities");
    EXPECT_EQ(first.next(), "Update|a &lt;b&gt;");
    // Further posts go straight out, as the same server reads them.
    notifications.post("other", "Other", "c & d");
    notifications.post("update", "Update", "e");
    EXPECT_EQ(first.next(), "Other|c &amp; d");
    EXPECT_EQ(first.next(), "Update|e");

    // Another server takes the name over: it may read bodies otherwise, so
    // it is asked as soon as it has the name.
    NotificationServer second(address, {QStringLiteral("--replace")});
    ASSERT_EQ(second.next(), "ready");
    EXPECT_EQ(second.next(), "capabilities");
    notifications.post("update", "Update", "a <b>");
    notifications.post("other", "Other", "c & d");
    EXPECT_EQ(second.next(), "Update|a <b>");
    EXPECT_EQ(second.next(), "Other|c & d");
}

// A bus that starts the test notification server on demand, printing to a
// file, as a desktop starts its notification server at the first call.
class OnDemandNotificationsTest : public PrivateBusTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("services")));
        write(QStringLiteral("services/org.freedesktop.Notifications.service"),
              QStringLiteral("[D-BUS Service]\nName=org.freedesktop.Notifications\n"
                             "Exec=/bin/sh -c 'exec \"%1\" --markup > \"%2\"'\n")
                  .arg(QStringLiteral(MARVOLAN_TEST_NOTIFICATIONS_PROGRAM), log()));
        write(QStringLiteral("bus.conf"),
              QStringLiteral("<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                             "<auth>EXTERNAL</auth><servicedir>%1/services</servicedir>"
                             "<policy context=\"default\"><allow send_destination=\"*\"/>"
                             "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n")
                  .arg(folder.path()));
        configuration =
            QStringLiteral("--config-file=") + folder.filePath(QStringLiteral("bus.conf"));
        PrivateBusTest::SetUp();
    }

    void TearDown() override {
        // The server the bus started ends with the test.
        const QDBusReply<uint> server =
            connect(QStringLiteral("teardown"))
                .interface()
                ->servicePid(QStringLiteral("org.freedesktop.Notifications"));
        if (server.isValid()) {
            ::kill(static_cast<pid_t>(server.value()), SIGTERM);
        }
        PrivateBusTest::TearDown();
    }

    QString log() const { return folder.filePath(QStringLiteral("server.log")); }

    void write(const QString& name, const QString& text) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // The lines the started server printed, once `last` is among them.
    QStringList linesUpTo(const QString& last) {
        QStringList lines;
        processEventsUntil([&] {
            QFile file(log());
            lines = file.open(QIODevice::ReadOnly)
                        ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                        : QStringList{};
            return lines.contains(last);
        });
        return lines;
    }

    QTemporaryDir folder;
};

TEST_F(OnDemandNotificationsTest, TheFirstPostReachesTheServerItStarts) {
    FreedesktopNotifications notifications(connect(QStringLiteral("client")),
                                           QStringLiteral("Marvolan"), QStringLiteral("marvolan"));
    notifications.post("update", "Update", "a <b>");
    const QStringList lines = linesUpTo(QStringLiteral("notify 1 0 Update|a &lt;b&gt;"));
    EXPECT_TRUE(lines.contains(QStringLiteral("notify 1 0 Update|a &lt;b&gt;")))
        << lines.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace marvolan::testing
