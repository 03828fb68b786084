#include "platform/freedesktop/FolderSyncStore.h"

#include "core/MarvolanLog.h"
#include "platform/ApplicationPaths.h"
#include "platform/StoredFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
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
    const QString path = pathFor(key);
    StoredFileRead read = readStoredFile(path, kMaximumValueBytes);
    if (read.status == StoredFileRead::Status::refused) {
        // Moved out of the way (on every computer, once the folder is
        // synced), so that the value can be written again.
        const auto aside = ApplicationPaths::setUnreadableFileAside(path);
        MarvolanLog::error("The sync folder's file " + path.toStdString() + " " + read.problem +
                               "; " +
                               (aside ? "kept as " + aside->toStdString()
                                      : std::string("it could not be moved aside")),
                           MarvolanLogCategory::layout);
        knownDigests_[key] = QByteArray();
        return std::nullopt;
    }
    if (!read.isReadable()) {
        return std::nullopt;
    }
    knownDigests_[key] = digest(read.bytes);
    return std::move(read.bytes);
}

bool FolderSyncStore::write(const std::string& key, const std::string& bytes) {
    if (!ensureFolder()) {
        lastWriteError_.clear();
        return false;
    }
    // The digest is known before the file appears, so the watcher never
    // takes this write for another computer's.
    const QByteArray previous = knownDigests_[key];
    knownDigests_[key] = digest(bytes);
    const QString path = pathFor(key);
    std::string error;
    if (!writer_.replace(path, QByteArray::fromStdString(bytes), error)) {
        knownDigests_[key] = previous;
        lastWriteError_ = path.toStdString() + ": " + error;
        MarvolanLog::error("The sync folder could not be written: " + lastWriteError_,
                           MarvolanLogCategory::layout);
        return false;
    }
    lastWriteError_.clear();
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

std::string FolderSyncStore::lastWriteError() const {
    // A folder that cannot be made or written is no account, not a failure.
    return unwritten_.empty() ? std::string() : lastWriteError_;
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
    const StoredFileRead read = readStoredFile(pathFor(key), kMaximumValueBytes);
    switch (read.status) {
    case StoredFileRead::Status::readable:
        return digest(read.bytes);
    case StoredFileRead::Status::refused:
        // Differs from every digest: the reading that follows sets it aside.
        return QByteArrayLiteral("refused");
    case StoredFileRead::Status::absent:
    case StoredFileRead::Status::failed:
        break;
    }
    return {};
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
