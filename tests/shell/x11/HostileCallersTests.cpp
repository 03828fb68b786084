// The running program against hostile callers and surroundings: calls too
// large for Qt's D-Bus module, from this user and from another that it
// refuses; the test build's interface, which the installed program must not
// serve; the usage without a display; a lock folder of another user.

#include "ShellProcesses.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
