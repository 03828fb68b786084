#include "shell/SingleInstance.h"

#include "core/MarvolanLog.h"
#include "shell/MarvolanService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace marvolan {

SingleInstance::~SingleInstance() {
    if (lockFile_ >= 0) {
        ::close(lockFile_);
    }
}

QString SingleInstance::lockFilePath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::tempPath() + QStringLiteral("/marvolan-%1").arg(::getuid());
        QDir().mkpath(folder);
    }
    return folder + QStringLiteral("/app.marvolan.Marvolan.lock");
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
    const QByteArray path = lockFilePath().toLocal8Bit();
    lockFile_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFile_ < 0) {
        MarvolanLog::error("The lock file " + path.toStdString() + " cannot be opened",
                           MarvolanLogCategory::layout);
        return Claim::owned;
    }
    if (::flock(lockFile_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(lockFile_);
        lockFile_ = -1;
        return Claim::runningElsewhere;
    }
    return Claim::owned;
}

namespace {

constexpr const char* kNoAnswer = "Marvolan is running but did not answer in time.";

// One call, repeated while the running instance has no object yet, within
// what is left of the limit.
std::optional<std::string> callRunning(QDBusConnection& bus, const QString& method,
                                       const QVariantList& arguments, QElapsedTimer& elapsed) {
    const QString service = QString::fromLatin1(MarvolanService::kServiceName);
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(MarvolanService::kObjectPath), service, method);
    call.setArguments(arguments);
    const auto limit = SingleInstance::kForwardLimit.count();
    for (;;) {
        const auto left = limit - elapsed.elapsed();
        if (left <= 0) {
            return std::string(kNoAnswer);
        }
        const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(left));
        if (reply.type() != QDBusMessage::ErrorMessage) {
            return std::nullopt;
        }
        if (reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.UnknownObject")) {
            if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout")) {
                return std::string(kNoAnswer);
            }
            return reply.errorMessage().toStdString();
        }
        QThread::msleep(25);
    }
}

} // namespace

std::optional<std::string> SingleInstance::forward(const CommandLine& line,
                                                   const std::string& directory) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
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
        if (auto error = callRunning(bus, method, arguments, elapsed)) {
            return error;
        }
    }
    if (!line.arguments.empty()) {
        QStringList opened;
        for (const auto& argument : absoluteArguments(line.arguments, directory)) {
            opened.push_back(QString::fromStdString(argument));
        }
        return callRunning(bus, QStringLiteral("Open"), {opened}, elapsed);
    }
    if (!line.command) {
        return callRunning(bus, QStringLiteral("Activate"), {}, elapsed);
    }
    return std::nullopt;
}

} // namespace marvolan
