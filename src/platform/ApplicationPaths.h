#pragma once

// Where the application keeps its files, following the XDG base directories.

#include <QString>

#include <optional>

namespace marvolan::ApplicationPaths {

// The folder name shared by every location.
inline constexpr const char* kFolderName = "app.marvolan.Marvolan";

// $XDG_CONFIG_HOME/app.marvolan.Marvolan (~/.config/... when unset).
QString configurationFolder();
// $XDG_DATA_HOME/app.marvolan.Marvolan (~/.local/share/... when unset).
QString dataFolder();
// $MARVOLAN_SYNC_DIR when set and not empty, else dataFolder()/sync.
QString syncFolder();

// Renames a file that cannot be read to "<name>.unreadable-<UTC time>" (with
// a counter when taken), so that nothing saved later overwrites it and the
// user can still recover it. Gives the new file name, or nothing when the
// rename failed.
std::optional<QString> setUnreadableFileAside(const QString& path);

} // namespace marvolan::ApplicationPaths
