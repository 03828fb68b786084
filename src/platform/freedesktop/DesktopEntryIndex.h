#pragma once

#include "platform/freedesktop/DesktopEntry.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marvolan {

// One installed desktop entry with its desktop-file id: the path below the
// applications folder with "/" turned into "-" and without ".desktop"
// (applications/kde/konsole.desktop is "kde-konsole"), the form applications
// announce in _GTK_APPLICATION_ID and Marvolan uses as an application's
// identifier.
struct InstalledDesktopEntry {
    std::string id;
    std::string filePath;
    DesktopEntry entry;
    // An application entry that stands: not deleted by Hidden, and its TryExec
    // program installed.
    bool isLaunchable() const;
    friend bool operator==(const InstalledDesktopEntry&, const InstalledDesktopEntry&) = default;
};

// The desktop entries of the applications folders, earlier folders first: for
// one id only the first folder's file counts, so a Hidden entry of the user's
// masks the system's. The folders are first read on the first question, not
// when the index is made: a desktop has hundreds of entries, and start-up has
// better things to do before its tray icon shows. From then on it is rebuilt
// shortly after any of the folders changes (once an application object
// exists to deliver the events). Used on the main thread only.
class DesktopEntryIndex final {
public:
    // Bounds on what one scan reads, so a huge or looping folder tree cannot
    // stall the program: files, folder depth below each applications folder,
    // and watched folders.
    static constexpr std::size_t kMaxEntries = 10000;
    static constexpr int kMaxDepth = 6;
    static constexpr std::size_t kMaxWatchedFolders = 256;

    // $XDG_DATA_HOME/applications (default ~/.local/share), then the
    // applications folder of each $XDG_DATA_DIRS entry (default
    // /usr/local/share:/usr/share); relative entries are ignored, as the
    // standard asks.
    static std::vector<std::string> standardApplicationFolders();

    explicit DesktopEntryIndex(std::vector<std::string> folders = standardApplicationFolders(),
                               std::string locale = currentMessagesLocale());
    DesktopEntryIndex(const DesktopEntryIndex&) = delete;
    DesktopEntryIndex& operator=(const DesktopEntryIndex&) = delete;

    // Every id once, in folder order; invalid files are left out.
    const std::vector<InstalledDesktopEntry>& entries() const;

    // The entry of exactly this id (a trailing ".desktop" is accepted), hidden
    // or not: the caller decides what a deleted entry means.
    std::optional<InstalledDesktopEntry> find(std::string_view id) const;
    // The first launchable application whose StartupWMClass is this class:
    // an exact match first, else one that differs only in ASCII letter case.
    std::optional<InstalledDesktopEntry> findByStartupWMClass(std::string_view wmClass) const;
    // The first launchable application whose id, the id's last dotted part
    // (org.gnome.Nautilus for "Nautilus") or Name equals the name, ignoring
    // letter case, in that order: how a WM_CLASS without StartupWMClass is
    // matched to its entry.
    std::optional<InstalledDesktopEntry> findByName(std::string_view name) const;

    // Reads the folders again now.
    void rebuild();
    // Called after each rebuild that followed a change on disk.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    // The desktop files read so far, over every scan: what an index that has
    // not been asked anything yet has cost.
    std::size_t filesRead() const { return filesRead_; }

private:
    // The first question reads the folders; later ones find them read.
    void ensureRead() const;
    void scan() const;
    void watch() const;

    std::vector<std::string> folders_;
    std::string locale_;
    // What the scan found; filled on the first question, hence mutable.
    mutable bool read_ = false;
    mutable std::size_t filesRead_ = 0;
    mutable std::vector<InstalledDesktopEntry> entries_;
    mutable std::unordered_map<std::string, std::size_t> byId_;
    mutable std::unique_ptr<QFileSystemWatcher> watcher_;
    mutable QTimer rebuildTimer_;
    std::function<void()> changeHandler_;
};

} // namespace marvolan
