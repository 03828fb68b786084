// The running program against hostile callers and surroundings: calls too
// large for Qt's D-Bus module, from this user and from another that it
// refuses; the test build's interface, which the installed program must not
// serve; the usage without a display; a lock folder of another user.

#include "ShellProcesses.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marvolan::testing {
namespace {

const QString kMarvolan = QStringLiteral(MARVOLAN_PROGRAM);
const QString kInstalledMarvolan = QStringLiteral(MARVOLAN_INSTALLED_PROGRAM);
const QString kBusCaller = QStringLiteral(MARVOLAN_TEST_BUS_CALLER_PROGRAM);
constexpr uid_t kNobody = 65534;

// A session bus of the test's own that lets another user connect, as a bus
// shared between users would; the test's programs use it from then on.
class SharedBus {
public:
    SharedBus() {
        if (!folder_.isValid()) {
            return;
        }
        // The other user must reach the socket.
        ::chmod(QFile::encodeName(folder_.path()).constData(), 0755);
        const QString configuration = folder_.filePath(QStringLiteral("bus.conf"));
        const QString socket = folder_.filePath(QStringLiteral("bus"));
        const QByteArray text =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=" +
            QFile::encodeName(socket) +
            "</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/>"
            "<allow own=\"*\"/></policy>"
            "<limit name=\"max_incoming_bytes\">1000000000</limit>"
            "<limit name=\"max_outgoing_bytes\">1000000000</limit>"
            "<limit name=\"max_message_size\">1000000000</limit></busconfig>\n";
        if (!writeFile(configuration, text)) {
            return;
        }
        daemon_ = std::make_unique<Started>(
            QStringLiteral("dbus-daemon"),
            QStringList{QStringLiteral("--config-file=") + configuration,
                        QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        const auto address = daemon_->readLine();
        if (!address || address->isEmpty()) {
            return;
        }
        ::chmod(QFile::encodeName(socket).constData(), 0777);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address->toUtf8());
        ready_ = true;
    }
    bool isReady() const { return ready_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<Started> daemon_;
    bool ready_ = false;
};

// What the caller printed: "reply" or "error <name>".
std::string callWithBytes(const QString& method, qint64 bytes, bool asAnotherUser) {
    QStringList arguments{kBusCaller, method, QStringLiteral("--bytes"), QString::number(bytes)};
    QString program = kBusCaller;
    if (asAnotherUser) {
        program = QStringLiteral("setpriv");
        arguments.prepend(QStringLiteral("--clear-groups"));
        arguments.prepend(QStringLiteral("--regid=%1").arg(kNobody));
        arguments.prepend(QStringLiteral("--reuid=%1").arg(kNobody));
    } else {
        arguments.removeFirst();
    }
    const Outcome outcome = runFully(program, arguments);
    // Only the answer: Qt may warn on standard error about the reply it got.
    return outcome.out.trimmed().toStdString();
}

bool answersPingAndDeal() {
    return gdbusCall(QStringLiteral("org.freedesktop.DBus.Peer.Ping")).status == 0 &&
           gdbusCall(QStringLiteral("app.marvolan.Marvolan.Deal")).status == 0;
}

TEST(HostileCallers, ACallOver63MiBNeverSilencesTheService) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "the refused caller runs as another user, which needs root";
    }
    SharedBus bus;
    ASSERT_TRUE(bus.isReady());
    ASSERT_TRUE(completeOnboarding());
    Started marvolan(kMarvolan);
    ASSERT_TRUE(answers()) << marvolan.standardError().toStdString();
    // Several times over: whether one call stops the reading depends on how
    // the threads meet.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(callWithBytes(QStringLiteral("ApplyLayout"), 67'000'000, false),
                  "error org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_TRUE(answersPingAndDeal()) << marvolan.standardError().toStdString();
        EXPECT_EQ(callWithBytes(QStringLiteral("ApplyLayout"), 67'000'000, true),
                  "error org.freedesktop.DBus.Error.AccessDenied");
        EXPECT_TRUE(answersPingAndDeal()) << marvolan.standardError().toStdString();
    }
    // A name within bounds still reaches the model.
    EXPECT_EQ(callWithBytes(QStringLiteral("ApplyLayout"), 4096, false), "reply");
    EXPECT_TRUE(lastActionMessage().startsWith(QStringLiteral("(<'No layout named “xxxx")));
    EXPECT_TRUE(marvolan.isRunning());
}

// A thousand calls sent at once, then a Ping: the calls no longer each wait
// for a save of the whole document, so the Ping is answered soon after them.
// The bound is loose (a loaded machine); before, the Ping waited seconds.
TEST(HostileCallers, ABurstOfAThousandCallsDoesNotHoldUpAPing) {
    ASSERT_TRUE(completeOnboarding());
    Started marvolan(kMarvolan);
    ASSERT_TRUE(answers()) << marvolan.standardError().toStdString();
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("burst"));
    ASSERT_TRUE(bus.isConnected());
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 1000; ++i) {
        calls.push_back(bus.asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("NextGrid")),
            60000));
    }
    QElapsedTimer elapsed;
    elapsed.start();
    const QDBusMessage ping = bus.call(
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Peer"),
                                       QStringLiteral("Ping")),
        QDBus::Block, 60000);
    const qint64 pingMilliseconds = elapsed.elapsed();
    EXPECT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
    std::printf("Ping after 1,000 calls answered in %lld ms\n",
                static_cast<long long>(pingMilliseconds));
    EXPECT_LT(pingMilliseconds, 2500);
    for (QDBusPendingCall& call : calls) {
        call.waitForFinished();
        EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("burst"));
    EXPECT_TRUE(marvolan.isRunning());
}

// The grid rows of the tray menu as the host reads them, and which is checked.
struct GridRows {
    QStringList labels;
    int checked = -1;
};
GridRows gridRows(TrayHost& host) {
    GridRows rows;
    for (const auto& row : childrenOf(host.layout(), QStringLiteral("Grid for this display"))) {
        if (row.toggle == 1) {
            rows.checked = static_cast<int>(rows.labels.size());
        }
        rows.labels.push_back(row.label);
    }
    return rows;
}

// Thousands of URLs in one second start, through the real command line as a
// script hands them over: every one is carried out, the start says so, the
// menu's check stands where that many steps from the first grid leave it, and
// the program still answers. Before, the start gave up after 30 s with
// "did not answer in time" (status 1) while the program went on for longer.
TEST(HostileCallers, ASecondStartWithFiveThousandURLsCarriesThemOutAndSaysSo) {
    ASSERT_TRUE(completeOnboarding());
    // The grids cycled are those of the display under the pointer.
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400")}),
              0);
    // A desktop of many windows, as a user's is: a reading of the displays
    // asks the X server about each of them.
    Started windows(QStringLiteral(MARVOLAN_TEST_WINDOW_PROGRAM));
    for (int i = 0; i < 40; ++i) {
        windows.write(
            QStringLiteral("window busy%1 %2 %3 200 150").arg(i).arg(60 + 12 * i).arg(60 + 8 * i));
        ASSERT_TRUE(
            windows.readLine().value_or(QString()).startsWith(QStringLiteral("window busy")));
    }
    Running running;
    ASSERT_TRUE(running.ready) << running.marvolan.standardError().toStdString();
    GridRows before;
    ASSERT_TRUE(waitUntil([&] {
        before = gridRows(running.host);
        return before.checked >= 0 && before.labels.size() >= 2;
    }));
    constexpr int kURLs = 5000;
    const QStringList urls(kURLs, QStringLiteral("marvolan://grid/next"));
    QElapsedTimer elapsed;
    elapsed.start();
    // The limit only guards against a hang.
    const Outcome second = runFully(kMarvolan, urls, {}, {}, 100'000);
    std::printf("A second start with %d URLs ended after %lld ms\n", kURLs,
                static_cast<long long>(elapsed.elapsed()));
    EXPECT_EQ(second.status, 0) << second.error.toStdString();
    EXPECT_FALSE(second.error.contains(QStringLiteral("did not answer")))
        << second.error.toStdString();

    const QString expected =
        before.labels[static_cast<int>((before.checked + kURLs) % before.labels.size())];
    EXPECT_EQ(lastActionMessage(), QStringLiteral("(<'Grid: ") + expected + QStringLiteral("'>,)"));
    GridRows after;
    EXPECT_TRUE(waitUntil([&] {
        after = gridRows(running.host);
        return after.checked >= 0 && after.labels.value(after.checked) == expected;
    })) << "checked "
        << after.labels.value(after.checked).toStdString() << ", expected "
        << expected.toStdString();
    EXPECT_EQ(after.labels, before.labels);
    EXPECT_EQ(gdbusCall(QStringLiteral("org.freedesktop.DBus.Peer.Ping")).status, 0);
    EXPECT_TRUE(running.marvolan.isRunning()) << running.marvolan.standardError().toStdString();
}

TEST(HostileCallers, TheInstalledProgramServesNoTestingInterface) {
    ASSERT_TRUE(completeOnboarding());
    Started marvolan(kInstalledMarvolan);
    ASSERT_TRUE(answers()) << marvolan.standardError().toStdString();
    // Answering means the object is there (its methods answer); only the
    // interface the tests read is missing.
    ASSERT_EQ(gdbusCall(QStringLiteral("app.marvolan.Marvolan.Undo")).status, 0);
    const Outcome introspection =
        runFully(QStringLiteral("gdbus"),
                 {QStringLiteral("introspect"), QStringLiteral("--session"),
                  QStringLiteral("--dest"), kService, QStringLiteral("--object-path"), kPath});
    ASSERT_EQ(introspection.status, 0);
    EXPECT_TRUE(introspection.out.contains(QStringLiteral("interface app.marvolan.Marvolan {")));
    EXPECT_FALSE(introspection.out.contains(QStringLiteral("app.marvolan.Marvolan.Testing")))
        << introspection.out.toStdString();
    EXPECT_NE(gdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                        {QStringLiteral("app.marvolan.Marvolan.Testing"),
                         QStringLiteral("LastActionMessage")})
                  .status,
              0);
}

TEST(HostileCallers, TheUsageNeedsNoDisplay) {
    const Outcome help = runFully(kInstalledMarvolan, {QStringLiteral("--help")}, {},
                                  {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                   QStringLiteral("QT_QPA_PLATFORM")});
    EXPECT_EQ(help.status, 0) << help.error.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: marvolan"))) << help.out.toStdString();
    EXPECT_TRUE(help.error.isEmpty()) << help.error.toStdString();
}

// Without a session bus and a runtime folder the lock lives in a folder of
// the temporary folder, which another user could have made first.
TEST(HostileCallers, ALockFolderOfAnotherUserIsRefusedWithAClearMessage) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "the folder is given to another user, which needs root";
    }
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString folder = temporary.filePath(QStringLiteral("marvolan-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray native = QFile::encodeName(folder);
    ASSERT_EQ(::chown(native.constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(native.constData(), 0777), 0);
    ASSERT_TRUE(completeOnboarding());
    const QStringList noBus{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") +
                                temporary.filePath(QStringLiteral("no-bus")),
                            QStringLiteral("XDG_RUNTIME_DIR"),
                            QStringLiteral("TMPDIR=") + temporary.path()};

    const Outcome refused = runFully(kMarvolan, {}, {}, noBus);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("belongs to another user")))
        << refused.error.toStdString();

    // The user's own folder, left open to others, is closed and used.
    ASSERT_EQ(::chown(native.constData(), ::getuid(), ::getgid()), 0);
    Started first(kMarvolan, {}, noBus);
    struct stat info {};
    ASSERT_TRUE(waitUntil([&] {
        return QFileInfo::exists(folder + QStringLiteral("/app.marvolan.Marvolan.lock"));
    })) << first.standardError().toStdString();
    ASSERT_EQ(::stat(native.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    const Outcome second = runFully(kMarvolan, {}, {}, noBus);
    EXPECT_EQ(second.status, 0) << second.error.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("Marvolan is already running.")));
    EXPECT_TRUE(first.isRunning());
}

} // namespace
} // namespace marvolan::testing
