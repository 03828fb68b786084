#include "platform/freedesktop/FolderSyncStore.h"

#include "core/MarvolanLog.h"
#include "platform/ApplicationPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QTimer>

namespace marvolan {

namespace {

// File-sync programs write a value in several steps (temporary file, rename,
// attributes); one notification after the burst is enough.
constexpr int kCoalescingMilliseconds = 100;

QByteArray digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray digest(const std::string& bytes) {
    return digest(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Keys become file names as they are when they are plain; anything else is
// percent-encoded so that no key can name a path outside the folder.
QString fileNameFor(const std::string& key) {
    const QByteArray encoded = QByteArray::fromStdString(key).toPercentEncoding("._-");
    if (encoded.isEmpty() || encoded == "." || encoded == "..") {
        return QStringLiteral("%") + QString::fromLatin1(encoded);
    }
    return QString::fromLatin1(encoded);
}

} // namespace

FolderSyncStore::FolderSyncStore(QString folder)
    : folder_(std::move(folder)) {}

FolderSyncStore::~FolderSyncStore() = default;

QString FolderSyncStore::standardFolder() {
    return ApplicationPaths::syncFolder();
}

QString FolderSyncStore::pathFor(const std::string& key) const {
    return QDir(folder_).filePath(fileNameFor(key));
}

bool FolderSyncStore::ensureFolder() const {
    if (!QDir().mkpath(folder_)) {
        return false;
    }
    const QFileInfo info(folder_);
    return info.isDir() && info.isWritable();
}

std::optional<std::string> FolderSyncStore::data(const std::string& key) const {
    // A key asked for is watched from now on, also while it has no value.
    knownDigests_.try_emplace(key);
    QFile file(pathFor(key));
    if (!file.exists() || file.size() > static_cast<qint64>(kMaximumValueBytes) ||
        !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Read one byte past the limit: the file may have grown since the check.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaximumValueBytes) + 1);
    if (file.error() != QFileDevice::NoError ||
        bytes.size() > static_cast<qsizetype>(kMaximumValueBytes)) {
        return std::nullopt;
    }
    knownDigests_[key] = digest(bytes);
    return bytes.toStdString();
}

bool FolderSyncStore::write(const std::string& key, const std::string& bytes) {
    if (!ensureFolder()) {
        return false;
    }
    QSaveFile file(pathFor(key));
    const auto size = static_cast<qint64>(bytes.size());
    // The digest is known before the file appears, so the watcher never
    // takes this write for another computer's.
    const QByteArray previous = knownDigests_[key];
    knownDigests_[key] = digest(bytes);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), size) != size ||
        !file.commit()) {
        knownDigests_[key] = previous;
        MarvolanLog::error("The sync folder could not be written: " +
                               file.errorString().toStdString(),
                           MarvolanLogCategory::layout);
        return false;
    }
    return true;
}

void FolderSyncStore::setData(const std::string& key, const std::string& bytes) {
    if (write(key, bytes)) {
        unwritten_.erase(key);
    } else {
        unwritten_[key] = bytes;
    }
    startWatching();
}

bool FolderSyncStore::synchronize() {
    if (!ensureFolder()) {
        return false;
    }
    for (auto it = unwritten_.begin(); it != unwritten_.end();) {
        it = write(it->first, it->second) ? unwritten_.erase(it) : std::next(it);
    }
    startWatching();
    return unwritten_.empty();
}

Subscription FolderSyncStore::observeExternalChanges(std::function<void()> observer) {
    auto subscription = externalChange_.subscribe(std::move(observer));
    startWatching();
    return subscription;
}

void FolderSyncStore::startWatching() {
    if (!externalChange_.hasReceivers()) {
        return;
    }
    if (!watcher_) {
        if (!ensureFolder()) {
            return; // tried again at the next write or synchronize()
        }
        watcher_ = std::make_unique<QFileSystemWatcher>();
        coalescing_ = std::make_unique<QTimer>();
        coalescing_->setSingleShot(true);
        coalescing_->setInterval(kCoalescingMilliseconds);
        QObject::connect(coalescing_.get(), &QTimer::timeout, coalescing_.get(),
                         [this] { checkForChanges(); });
        QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                         [this] { scheduleCheck(); });
        QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(),
                         [this] { scheduleCheck(); });
    }
    rewatch();
}

// A file replaced by a rename loses its watch; the folder's watch sees the
// rename, and the files are watched again after every check.
void FolderSyncStore::rewatch() {
    if (!watcher_) {
        return;
    }
    if (!watcher_->directories().contains(folder_)) {
        watcher_->addPath(folder_);
    }
    QStringList files;
    for (const auto& [key, known] : knownDigests_) {
        const QString path = pathFor(key);
        if (QFileInfo::exists(path) && !watcher_->files().contains(path)) {
            files << path;
        }
    }
    if (!files.isEmpty()) {
        watcher_->addPaths(files);
    }
}

void FolderSyncStore::scheduleCheck() {
    coalescing_->start();
}

QByteArray FolderSyncStore::currentDigest(const std::string& key) const {
    QFile file(pathFor(key));
    if (!file.exists() || file.size() > static_cast<qint64>(kMaximumValueBytes) ||
        !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return digest(file.read(static_cast<qint64>(kMaximumValueBytes) + 1));
}

void FolderSyncStore::checkForChanges() {
    bool changed = false;
    for (auto& [key, known] : knownDigests_) {
        const QByteArray now = currentDigest(key);
        if (now != known) {
            known = now;
            changed = true;
        }
    }
    rewatch();
    if (changed) {
        externalChange_.fire();
    }
}

} // namespace marvolan
