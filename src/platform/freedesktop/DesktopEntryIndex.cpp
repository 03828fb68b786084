/*
 * Reads the desktop entry files below a list of applications folders into one list, and answers
 * lookups by id, window class or name from it. The first question triggers a scan that fills the
 * entries and a map from id to position, then sets up folder watches. A folder event only starts a
 * timer; when it runs out, the folders are scanned afresh and the change handler is called.
 * Earlier folders win over later ones, so the order given to the constructor decides which file
 * stands for an id.
 */
#include "platform/freedesktop/DesktopEntryIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdlib>

namespace marvolan {

namespace {

constexpr std::string_view kSuffix = ".desktop";
constexpr int kRebuildDelayMs = 200; // lets a package manager finish a burst of writes

// The length is passed along because a string_view need not end in a null byte.
QString qString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return QString::compare(qString(a), qString(b), Qt::CaseInsensitive) == 0;
}

// Nothing for a file that is too large, cannot be opened or does not parse; the caller treats
// these alike and leaves the id free for a later folder.
std::optional<DesktopEntry> readEntry(const QFileInfo& info, const std::string& locale) {
    if (!info.isFile() || info.size() > static_cast<qint64>(kMaxDesktopEntryBytes)) {
        return std::nullopt;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Read at most one byte past the limit: the size may have changed since.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxDesktopEntryBytes) + 1);
    return parseDesktopEntry(std::string_view(bytes.constData(), bytes.size()), locale);
}

// The state of one scan, shared by all folders so that ids and the file limit count across them.
// It fills the index's own containers through references and must not outlive the call that made
// it.
struct Scan {
    const std::string& locale;
    std::vector<InstalledDesktopEntry>& entries;
    std::unordered_map<std::string, std::size_t>& byId;
    std::size_t filesRead = 0;

    void folder(const QString& path, const std::string& idPrefix, int depth) {
        const QDir dir(path);
        const QFileInfoList children = dir.entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
        for (const QFileInfo& child : children) {
            // Each level of the recursion meets this check again, so reaching the limit ends the
            // whole walk and not just the current folder.
            if (filesRead >= DesktopEntryIndex::kMaxEntries) {
                return;
            }
            const std::string name = child.fileName().toStdString();
            if (child.isDir()) {
                // Linked folders are skipped: they are how a tree loops.
                if (!child.isSymLink() && depth < DesktopEntryIndex::kMaxDepth) {
                    folder(child.filePath(), idPrefix + name + "-", depth + 1);
                }
                continue;
            }
            if (!name.ends_with(kSuffix) || name.size() == kSuffix.size()) {
                continue;
            }
            const std::string id = idPrefix + name.substr(0, name.size() - kSuffix.size());
            // Two files of one folder can clash too: "a-b.desktop" and "a/b.desktop" both give
            // "a-b", and the one visited first stays.
            if (byId.contains(id)) {
                continue; // an earlier folder has this id
            }
            // Counted before the parse, so invalid files use up the limit as well.
            ++filesRead;
            if (auto entry = readEntry(child, locale)) {
                // The size before the push is the position the new entry will get. An invalid file
                // never claims its id, whereas a Hidden one does and so masks later folders.
                byId.emplace(id, entries.size());
                entries.push_back({id, child.filePath().toStdString(), std::move(*entry)});
            }
        }
    }
};

} // namespace

// The disk lookup for TryExec comes last, after the cheaper tests. NoDisplay plays no part, so an
// application kept out of menus can still be matched to its windows.
bool InstalledDesktopEntry::isLaunchable() const {
    return entry.type == "Application" && !entry.hidden && splitExec(entry.exec).has_value() &&
           isTryExecInstalled(entry.tryExec);
}

std::vector<std::string> DesktopEntryIndex::standardApplicationFolders() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr ? std::string() : std::string(value);
    };
    std::vector<std::string> dataFolders;
    std::string dataHome = variable("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome.front() != '/') {
        dataHome = QDir::homePath().toStdString() + "/.local/share";
    }
    dataFolders.push_back(dataHome);
    std::string dataDirs = variable("XDG_DATA_DIRS");
    if (dataDirs.empty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    std::size_t start = 0;
    // A trailing colon gives one last empty part, which is skipped. After the final part start is
    // size + 1, which ends the loop.
    while (start <= dataDirs.size()) {
        std::size_t end = dataDirs.find(':', start);
        if (end == std::string::npos) {
            end = dataDirs.size();
        }
        const std::string folder = dataDirs.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            dataFolders.push_back(folder);
        }
        start = end + 1;
    }
    std::vector<std::string> folders;
    for (std::string folder : dataFolders) {
        // Trailing slashes go before the comparison, so "/usr/share/:/usr/share" yields
        // "/usr/share/applications" once, at its first position.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        folder += "/applications";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

// Touches no folder yet. The timer's callback holds this, which stays valid because the index
// cannot be copied and owns the timer. The handler runs after the rebuild, so it sees the new
// entries.
DesktopEntryIndex::DesktopEntryIndex(std::vector<std::string> folders, std::string locale)
    : folders_(std::move(folders))
    , locale_(std::move(locale)) {
    rebuildTimer_.setSingleShot(true);
    rebuildTimer_.setInterval(kRebuildDelayMs);
    QObject::connect(&rebuildTimer_, &QTimer::timeout, [this] {
        rebuild();
        if (changeHandler_) {
            changeHandler_();
        }
    });
}

// The reference stays good, but a rebuild replaces the contents: don't keep pointers to elements
// across a return to the event loop.
const std::vector<InstalledDesktopEntry>& DesktopEntryIndex::entries() const {
    ensureRead();
    return entries_;
}

void DesktopEntryIndex::ensureRead() const {
    if (!read_) {
        scan();
    }
}

// Does not call the change handler; only the timer's path does.
void DesktopEntryIndex::rebuild() {
    scan();
}

void DesktopEntryIndex::scan() const {
    read_ = true;
    entries_.clear();
    byId_.clear();
    Scan scan{locale_, entries_, byId_};
    for (const std::string& folder : folders_) {
        scan.folder(qString(folder), {}, 0);
    }
    filesRead_ += scan.filesRead;
    // Done after every scan, so that subfolders created since the last one are watched too.
    watch();
}

// Watches every applications folder and its subfolders, and the parent of a
// folder that does not exist yet, so that a first user entry is noticed too.
void DesktopEntryIndex::watch() const {
    watcher_.reset();
    // A scan made before the application object exists leaves the index unwatched until another
    // scan runs.
    if (QCoreApplication::instance() == nullptr) {
        return; // nothing would deliver the folder events
    }
    watcher_ = std::make_unique<QFileSystemWatcher>();
    QStringList paths;
    const auto addTree = [&](const QString& root) {
        QStringList pending{root};
        // Goes breadth first, so the shallow folders of a tree are kept when the limit is reached.
        // The count covers the trees added before this one as well.
        while (!pending.isEmpty() && static_cast<std::size_t>(paths.size()) < kMaxWatchedFolders) {
            const QString path = pending.takeFirst();
            paths.push_back(path);
            const QFileInfoList subfolders =
                QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
            for (const QFileInfo& subfolder : subfolders) {
                pending.push_back(subfolder.filePath());
            }
        }
    };
    for (const std::string& folder : folders_) {
        const QFileInfo info(qString(folder));
        if (info.isDir()) {
            addTree(info.filePath());
        } else if (QFileInfo(info.path()).isDir()) {
            paths.push_back(info.path());
        }
    }
    paths.removeDuplicates();
    if (!paths.isEmpty()) {
        watcher_->addPaths(paths);
    }
    // Each event restarts the countdown: events at 0, 150 and 300 ms lead to one rebuild at about
    // 500 ms. As the signals only start the timer, the rebuild that replaces the watcher does not
    // run inside the watcher's own signal.
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged,
                     [this] { rebuildTimer_.start(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged,
                     [this] { rebuildTimer_.start(); });
}

// Compares case-sensitively and returns a copy, which a later rebuild cannot change.
// "kde-konsole.desktop" and "kde-konsole" find the same entry.
std::optional<InstalledDesktopEntry> DesktopEntryIndex::find(std::string_view id) const {
    ensureRead();
    if (id.ends_with(kSuffix)) {
        id.remove_suffix(kSuffix.size());
    }
    const auto found = byId_.find(std::string(id));
    if (found == byId_.end()) {
        return std::nullopt;
    }
    return entries_[found->second];
}

std::optional<InstalledDesktopEntry>
DesktopEntryIndex::findByStartupWMClass(std::string_view wmClass) const {
    if (wmClass.empty()) {
        return std::nullopt;
    }
    // Two full passes, so an exact match in a late folder beats a loose one in an early folder.
    // Launchability is tested only on a match, since it may search the disk.
    for (const bool exact : {true, false}) {
        for (const InstalledDesktopEntry& installed : entries()) {
            const std::string& candidate = installed.entry.startupWMClass;
            const bool matches = exact
                                     ? candidate == wmClass
                                     : !candidate.empty() && equalIgnoringCase(candidate, wmClass);
            if (matches && installed.isLaunchable()) {
                return installed;
            }
        }
    }
    return std::nullopt;
}

std::optional<InstalledDesktopEntry> DesktopEntryIndex::findByName(std::string_view name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    const auto lastPart = [](std::string_view id) {
        const auto dot = id.rfind('.');
        return dot == std::string_view::npos ? id : id.substr(dot + 1);
    };
    // One pass over all entries per key, so any id match beats any Name match. For "nautilus",
    // "org.gnome.Nautilus" fails the first pass and matches in the second by its part after the
    // last dot.
    const std::function<std::string_view(const InstalledDesktopEntry&)> keys[] = {
        [](const InstalledDesktopEntry& e) { return std::string_view(e.id); },
        [&](const InstalledDesktopEntry& e) { return lastPart(e.id); },
        [](const InstalledDesktopEntry& e) { return std::string_view(e.entry.name); },
    };
    for (const auto& key : keys) {
        for (const InstalledDesktopEntry& installed : entries()) {
            const std::string_view candidate = key(installed);
            if (!candidate.empty() && equalIgnoringCase(candidate, name) &&
                installed.isLaunchable()) {
                return installed;
            }
        }
    }
    return std::nullopt;
}

} // namespace marvolan
