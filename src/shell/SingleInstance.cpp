/*
 * Decides whether this process may be the one that runs and, if not, passes its command line on. A
 * claim tries for the session-bus name first; when the bus is absent or gives no valid reply, it
 * falls back to an flock on a file, whose descriptor the object keeps until it is destroyed.
 * Forwarding turns the command, the files or a bare start into D-Bus calls, sent one after another
 * up to the first error. Both block the calling thread.
 */
#include "shell/SingleInstance.h"

#include "core/MarvolanLog.h"
#include "shell/MarvolanService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvolan {

SingleInstance::~SingleInstance() {
    if (lockFile_ >= 0) {
        ::close(lockFile_);
    }
}

QString SingleInstance::lockFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable that is set but names no existing folder counts as unset; user 1000 then gets
    // marvolan-1000 in the temporary folder.
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime;
    }
    return QDir::tempPath() + QStringLiteral("/marvolan-%1").arg(::getuid());
}

std::optional<std::string> SingleInstance::preparePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    const std::string name = path.toStdString();
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return "The folder " + name +
               " for the lock file could not be made: " + std::strerror(errno);
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path is refused as no folder even
    // when it points to one.
    if (::lstat(path.constData(), &info) != 0) {
        return "The folder " + name + " for the lock file cannot be read: " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return name + " is not a folder but is where the lock file belongs; remove it and "
                      "start Marvolan again.";
    }
    if (info.st_uid != ::getuid()) {
        return "The folder " + name +
               " belongs to another user, so it cannot hold Marvolan's lock file; remove it "
               "and start Marvolan again.";
    }
    // The mask takes in the set-id and sticky bits too: 0755 and 01700 both become 0700, while a
    // folder already at 0700 is left alone.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        return "The folder " + name + " could not be made private: " + std::strerror(errno);
    }
    return std::nullopt;
}

SingleInstance::Claim SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return claimWithLockFile();
    }
    // The object comes later, once the program can act on calls: a second
    // start that sees the name before then tries again.
    const auto reply = bus.interface()->registerService(
        QString::fromLatin1(MarvolanService::kServiceName),
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return Claim::owned;
    }
    if (!reply.isValid()) {
        // The bus refused to answer: a lock file still keeps one instance.
        return claimWithLockFile();
    }
    return Claim::runningElsewhere;
}

SingleInstance::Claim SingleInstance::claimWithLockFile() {
    const QString folder = lockFolder();
    // The runtime folder is taken as it is; the one in the temporary folder, where other users can
    // create entries too, must first pass the ownership and mode checks.
    if (folder != qEnvironmentVariable("XDG_RUNTIME_DIR")) {
        if (auto refused = preparePrivateFolder(folder)) {
            refusal_ = std::move(*refused);
            return Claim::refused;
        }
    }
    const QByteArray path =
        QFile::encodeName(folder + QStringLiteral("/app.marvolan.Marvolan.lock"));
    // The descriptor stays open because it carries the lock: the kernel drops the lock when the
    // process ends, even by a crash, so a file left behind blocks nobody. O_CLOEXEC keeps programs
    // started from here from inheriting it.
    lockFile_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFile_ < 0) {
        MarvolanLog::error("The lock file " + path.toStdString() + " cannot be opened",
                           MarvolanLogCategory::layout);
        return Claim::owned;
    }
    // Only EWOULDBLOCK tells of another holder; after any other failure the start goes ahead, as
    // it does when the file cannot be opened.
    if (::flock(lockFile_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(lockFile_);
        lockFile_ = -1;
        return Claim::runningElsewhere;
    }
    return Claim::owned;
}

namespace {

constexpr const char* kNoAnswer = "Marvolan is running but did not answer in time.";

// One call, repeated while the running instance has no object yet, until
// the limit counted from the first call of the start. Once the object
// answered, the limit no longer applies: the object stays until it quits.
std::optional<std::string> callRunning(QDBusConnection& bus, const QString& method,
                                       const QVariantList& arguments, QElapsedTimer& elapsed) {
    const QString service = QString::fromLatin1(MarvolanService::kServiceName);
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(MarvolanService::kObjectPath), service, method);
    call.setArguments(arguments);
    for (;;) {
        // A call that reaches the object is carried out, and its part of the
        // work is small enough to be answered well within the wait.
        const QDBusMessage reply =
            bus.call(call, QDBus::Block, static_cast<int>(SingleInstance::kAnswerLimit.count()));
        if (reply.type() != QDBusMessage::ErrorMessage) {
            return std::nullopt;
        }
        // UnknownObject means the call was not carried out, so repeating it is harmless. After a
        // timeout it may have been, and a repeat could act twice, so that and other errors end the
        // attempt.
        if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.UnknownObject")) {
            if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout")) {
                return std::string(kNoAnswer);
            }
            return reply.errorMessage().toStdString();
        }
        // The caller's timer spans all calls of one start: if the command gets through after 2000
        // ms, the calls after it can retry for the remaining 3000 ms only.
        if (elapsed.elapsed() >= SingleInstance::kForwardLimit.count()) {
            return std::string(kNoAnswer);
        }
        QThread::msleep(25);
    }
}

} // namespace

std::vector<QStringList> SingleInstance::argumentParts(const std::vector<std::string>& arguments,
                                                       std::size_t perPart) {
    std::vector<QStringList> parts;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A new part begins at each multiple of perPart: 600 arguments at 250 per part give 250,
        // 250 and 100. A perPart of 0 counts as 1, which avoids dividing by zero, and no arguments
        // give no parts.
        if (i % std::max<std::size_t>(perPart, 1) == 0) {
            parts.emplace_back();
        }
        parts.back().push_back(QString::fromStdString(arguments[i]));
    }
    return parts;
}

std::optional<std::string> SingleInstance::forward(const CommandLine& line,
                                                   const std::string& directory) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // With nothing to hand over, nothing is lost without a bus, so this counts as success.
        if (line.isEmpty()) {
            return std::nullopt;
        }
        return std::string(
            "Marvolan is running, but without a session bus it cannot be given commands.");
    }
    QElapsedTimer elapsed;
    elapsed.start();
    if (line.command) {
        QString method;
        QVariantList arguments;
        switch (*line.command) {
        case CommandLineCommand::deal:
            method = QStringLiteral("Deal");
            break;
        case CommandLineCommand::nextGrid:
            method = QStringLiteral("NextGrid");
            break;
        case CommandLineCommand::undo:
            method = QStringLiteral("Undo");
            break;
        case CommandLineCommand::applyLayout:
            method = QStringLiteral("ApplyLayout");
            arguments.push_back(QString::fromStdString(line.layoutName));
            break;
        }
        // A failed command returns before any file is sent.
        if (auto error = callRunning(bus, method, arguments, elapsed)) {
            return error;
        }
    }
    if (!line.arguments.empty()) {
        // Paths are made absolute on this side because the running instance has its own working
        // directory. A part that fails stops those after it, while the earlier ones stay carried
        // out.
        for (const QStringList& part :
             argumentParts(absoluteArguments(line.arguments, directory), kArgumentsPerCall)) {
            if (auto error = callRunning(bus, QStringLiteral("Open"), {part}, elapsed)) {
                return error;
            }
        }
        return std::nullopt;
    }
    if (!line.command) {
        return callRunning(bus, QStringLiteral("Activate"), {}, elapsed);
    }
    return std::nullopt;
}

} // namespace marvolan
