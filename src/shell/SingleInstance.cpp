#include "shell/SingleInstance.h"

#include "core/MarvolanLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace marvolan {

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {}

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
    const QString service = QString::fromLatin1(kServiceName);
    const QString path = QString::fromLatin1(kObjectPath);
    // Exported before the name is taken, so a second start that sees the
    // name can always reach the object.
    bus.registerObject(path, this, QDBusConnection::ExportAllSlots);
    const auto reply =
        bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return Claim::owned;
    }
    bus.unregisterObject(path);
    if (!reply.isValid()) {
        // The bus refused to answer: a lock file still keeps one instance.
        return claimWithLockFile();
    }
    const QDBusMessage activate =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Activate"));
    bus.call(activate, QDBus::Block, 2000);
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

void SingleInstance::Activate() {
    if (onActivate) {
        onActivate();
    }
}

} // namespace marvolan
