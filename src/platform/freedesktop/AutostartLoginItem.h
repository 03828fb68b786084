#pragma once

#include "platform/LoginItem.h"

#include <QString>
#include <QStringList>

namespace marvolan {

// Launch at login as an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/app.marvolan.Marvolan.desktop, whose Exec starts
// this program by its absolute path. Enabled means the entry exists and is not
// Hidden. Turning it off removes the entry, or, where a system-wide autostart
// folder has an entry of the same name, overrides it with Hidden=true.
class AutostartLoginItem final : public LoginItem {
public:
    static constexpr const char* kFileName = "app.marvolan.Marvolan.desktop";

    // userFolder: the user's autostart folder; systemFolders: the system-wide
    // ones, most important first; executable: the program's absolute path.
    AutostartLoginItem(QString userFolder, QStringList systemFolders, QString executable);
    // The folders of the XDG base directories and the running program.
    static AutostartLoginItem standard();

    LoginItemStatus status() const override;
    void registerItem() override;
    void unregisterItem() override;

    QString entryPath() const;

private:
    void write(const std::string& text) const;

    QString userFolder_;
    QStringList systemFolders_;
    QString executable_;
};

} // namespace marvolan
