#include "platform/ApplicationPaths.h"

#include <QDir>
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

} // namespace marvolan::ApplicationPaths
