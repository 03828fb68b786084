/*
 * Turns launch at login on and off through a small desktop entry file in the user's autostart
 * folder. standard() works out the folders from the environment; after that the object keeps no
 * state of its own, and status() reads the file anew each time. Registering and masking a system
 * entry both go through write(), which throws a LoginItemError on failure.
 */
#include "platform/freedesktop/AutostartLoginItem.h"

#include "platform/StoredFile.h"
#include "platform/freedesktop/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace marvolan {

namespace {

QString environmentFolder(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    // An unset, empty or relative value gives the fallback.
    return QDir::isAbsolutePath(value) ? value : fallback;
}

std::string failure(const QString& path, const char* what, const QString& reason) {
    return (path + QString::fromUtf8(what) + reason).toStdString();
}

} // namespace

AutostartLoginItem::AutostartLoginItem(QString userFolder, QStringList systemFolders,
                                       QString executable)
    : userFolder_(std::move(userFolder))
    , systemFolders_(std::move(systemFolders))
    , executable_(std::move(executable)) {}

AutostartLoginItem AutostartLoginItem::standard() {
    const QString configHome =
        environmentFolder("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    QStringList systemFolders;
    for (const QString& folder :
         qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")).split(u':')) {
        // Relative and empty parts are left out: "/etc/xdg:conf" gives only /etc/xdg/autostart.
        if (QDir::isAbsolutePath(folder)) {
            systemFolders << folder + QStringLiteral("/autostart");
        }
    }
    return AutostartLoginItem(configHome + QStringLiteral("/autostart"), systemFolders,
                              QCoreApplication::applicationFilePath());
}

QString AutostartLoginItem::entryPath() const {
    return userFolder_ + u'/' + QString::fromUtf8(kFileName);
}

LoginItemStatus AutostartLoginItem::status() const {
    const StoredFileRead file = readStoredFile(entryPath(), kMaxDesktopEntryBytes);
    if (!file.isReadable()) {
        return LoginItemStatus::notRegistered;
    }
    // The locale is empty because only the Hidden key matters here, not the name. An entry that
    // does not parse counts as not registered.
    const auto entry = parseDesktopEntry(file.bytes, "");
    return entry && !entry->hidden ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

void AutostartLoginItem::write(const std::string& text) const {
    if (!QDir().mkpath(userFolder_)) {
        throw LoginItemError(failure(userFolder_, " could not be created", QStringLiteral(".")));
    }
    // QSaveFile collects the text in a temporary file and puts it in place on commit(), so a
    // failed write leaves the previous entry as it was.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        throw LoginItemError(failure(entryPath(), " could not be written: ", file.errorString()));
    }
}

void AutostartLoginItem::registerItem() {
    // Checked before writing, so an unknown location leaves the present entry alone.
    if (!QFileInfo(executable_).isAbsolute()) {
        throw LoginItemError("The program's location is not known.");
    }
    // The path quoted and escaped by the entry rules, so that any path starts
    // this program and nothing else.
    write("[Desktop Entry]\n"
          "Type=Application\n"
          "Name=Marvolan\n"
          "Exec=" +
          execEntryValue({executable_.toStdString()}) +
          "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n");
}

void AutostartLoginItem::unregisterItem() {
    for (const QString& folder : systemFolders_) {
        // Removing the user's file would not be enough here, as the system's entry would then
        // apply again.
        if (QFileInfo::exists(folder + u'/' + QString::fromUtf8(kFileName))) {
            // The user's entry of the same name masks the system's.
            write("[Desktop Entry]\n"
                  "Type=Application\n"
                  "Name=Marvolan\n"
                  "Hidden=true\n");
            return;
        }
    }
    QFile file(entryPath());
    // A file that is already gone counts as success, so the call can be repeated.
    if (file.exists() && !file.remove()) {
        throw LoginItemError(failure(entryPath(), " could not be removed: ", file.errorString()));
    }
}

} // namespace marvolan
