/*
 * Builds the application's folder paths and moves unreadable files out of the way. The paths are
 * only put together here, not created.
 */
#include "platform/ApplicationPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>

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
    // The override is returned as given, without the application's folder name or "sync" added.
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
    // lstat looks at the name itself, so a link whose target is gone still counts as taken. The
    // check matters because rename would silently replace an existing file of that name.
    const auto taken = [](const QString& name) {
        struct stat info {};
        return ::lstat(QFile::encodeName(name).constData(), &info) == 0;
    };
    QString target = base;
    // The plain stamped name is tried first, then the same name ending in "-2", "-3" and so on,
    // which separates files set aside within the same second.
    for (int attempt = 2; taken(target); ++attempt) {
        target = base + QLatin1Char('-') + QString::number(attempt);
    }
    // The name itself is moved, whatever it is (a link, a FIFO, a folder):
    // never what a link leads to, and never by copying the contents.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        return std::nullopt;
    }
    return QFileInfo(target).fileName();
}

} // namespace marvolan::ApplicationPaths
