#include "platform/ApplicationPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace marvolan::ApplicationPaths {

namespace {

QString inside(QStandardPaths::StandardLocation location) {
    return QDir(QStandardPaths::writableLocation(location)).filePath(QLatin1String(kFolderName));
}

} // namespace

QString configurationFolder() {
    return inside(QStandardPaths::GenericConfigLocation);
}

QString dataFolder() {
    return inside(QStandardPaths::GenericDataLocation);
}

QString syncFolder() {
    const QString overridden = qEnvironmentVariable("MARVOLAN_SYNC_DIR");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return QDir(dataFolder()).filePath(QStringLiteral("sync"));
}

std::optional<QString> setUnreadableFileAside(const QString& path) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    QString target = base;
    for (int attempt = 2; QFileInfo::exists(target); ++attempt) {
        target = base + QLatin1Char('-') + QString::number(attempt);
    }
    if (!QFile::rename(path, target)) {
        return std::nullopt;
    }
    return QFileInfo(target).fileName();
}

} // namespace marvolan::ApplicationPaths
