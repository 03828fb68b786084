/*
 * Writes new contents to a temporary file, renames it over the target and leaves the sync to a
 * worker thread. replace() runs on the caller's thread up to the rename, then queues the still
 * open file under lock_. run() takes the whole queue at once and hands it to sync() with the lock
 * released, while flush() waits until both the queue and the batch in progress are done. The
 * destructor lets the worker drain the queue before joining it.
 */
#include "platform/freedesktop/AtomicFileWriter.h"

#include "core/MarvolanLog.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <system_error>
#include <unistd.h>

namespace marvolan {

namespace {

std::string describe(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

bool writeAll(int file, const QByteArray& bytes) {
    const char* data = bytes.constData();
    auto left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(file, data, left);
        // A signal can interrupt the call before a byte is written; that is no failure, so the
        // same range is tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // write() may take only part: with 10 bytes left and 4 written, the next round starts 4
        // bytes on with 6 left.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// A new file beside the target, created here and by no one else.
int createBeside(const std::string& path, std::string& created) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        created = path + ".tmp-" + std::to_string(random() % 1'000'000'000ULL);
        // O_EXCL makes the call fail with EEXIST when the name is taken, even by a link, so a file
        // of someone else is never opened; the loop then draws another number.
        const int file = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0 || errno != EEXIST) {
            return file;
        }
    }
    errno = EEXIST;
    return -1;
}

void syncFolder(const std::string& folder) {
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return;
    }
    if (::fsync(directory) != 0) {
        MarvolanLog::error(describe("Folder " + folder + " could not be synced to disk", errno),
                           MarvolanLogCategory::layout);
    }
    ::close(directory);
}

// The file a link at `path` leads to (a chain is followed as far as the system
// follows one), so that a file kept elsewhere and linked in stays linked:
// renaming over the link itself would put a plain file in its place.
QFileInfo followedLinks(const QString& path) {
    constexpr int kMaxLinks = 40;
    QFileInfo info(path);
    // A ring of links leaves this loop after 40 steps, still on a link; stat() in refusedTarget()
    // then fails and the target is refused.
    for (int link = 0; link < kMaxLinks && info.isSymLink(); ++link) {
        info = QFileInfo(info.symLinkTarget());
    }
    return info;
}

// Only a regular file is replaced, directly or through links: a device, a
// FIFO or a folder at the name (or at a link's end) is left alone, and a link
// that leads nowhere is not followed to make a file where it points.
std::optional<std::string> refusedTarget(const QString& path, const QFileInfo& target) {
    // Asked of the path as given, because `target` has its links resolved already.
    const bool linked = QFileInfo(path).isSymLink();
    struct stat info {};
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &info) != 0) {
        if (linked) {
            return std::string("it is a link that leads to no file");
        }
        return std::nullopt; // written anew
    }
    if (!S_ISREG(info.st_mode)) {
        return std::string(linked ? "it is a link to something other than a regular file"
                                  : "it is not a regular file");
    }
    return std::nullopt;
}

} // namespace

bool AtomicFileWriter::renameFollowsData(unsigned long fileSystemType, bool replacesContents) {
    switch (fileSystemType) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case BTRFS_SUPER_MAGIC:
        // On ext4, rewriting a file with contents gives true and replace() skips its own fsync; a
        // first write, or one over an empty file, gives false and is synced before the rename.
        return replacesContents;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return true;
    default:
        return false;
    }
}

AtomicFileWriter::AtomicFileWriter() = default;

AtomicFileWriter::~AtomicFileWriter() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so the worker cannot check its condition just before the change and
        // then sleep through the notification.
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    sync(std::move(waiting_)); // left when no worker could be started
}

bool AtomicFileWriter::replace(const QString& path, const QByteArray& bytes, std::string& error) {
    const QFileInfo info = followedLinks(path);
    if (const auto refused = refusedTarget(path, info)) {
        error = *refused;
        return false;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        error = "its folder could not be created";
        return false;
    }
    const std::string target = QFile::encodeName(info.absoluteFilePath()).toStdString();
    std::string created;
    const int file = createBeside(target, created);
    if (file < 0) {
        error = describe("a new file beside it could not be created", errno);
        return false;
    }
    const auto fail = [&](const std::string& what) {
        // The message is built first, since close() and unlink() may change errno.
        error = describe(what, errno);
        ::close(file);
        ::unlink(created.c_str());
        return false;
    };
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // The mask drops the file type bits from the mode: 0100644 becomes 0644. fchmod() is not
    // subject to the umask, unlike the mode given to open().
    if (exists && ::fchmod(file, existing.st_mode & 07777) != 0) {
        return fail("its permissions could not be kept");
    }
    if (!writeAll(file, bytes)) {
        return fail("it could not be written");
    }
    struct statfs fileSystem {};
    // When the type of the file system cannot be read, the file is synced here as well.
    if ((::fstatfs(file, &fileSystem) != 0 ||
         !renameFollowsData(static_cast<unsigned long>(fileSystem.f_type),
                            exists && existing.st_size > 0)) &&
        ::fsync(file) != 0) {
        return fail("it could not be written to the disk");
    }
    // Both names are in one folder, so the rename stays within a file system and swaps the file in
    // a single step.
    if (::rename(created.c_str(), target.c_str()) != 0) {
        return fail("it could not be replaced");
    }
    // The descriptor stays valid across the rename and now belongs to the queue; sync() closes it.
    Written written{file, target, QFile::encodeName(info.absolutePath()).toStdString()};
    std::unique_lock guard(lock_);
    waiting_.push_back(std::move(written));
    // The worker starts with the first replaced file. It needs lock_, which is held here, so it
    // begins only after the unlock below.
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // Without a thread the caller syncs, as a plain write would.
            auto batch = std::move(waiting_);
            waiting_.clear();
            guard.unlock();
            sync(std::move(batch));
            return true;
        }
    }
    guard.unlock();
    wake_.notify_one();
    return true;
}

void AtomicFileWriter::flush() {
    std::unique_lock guard(lock_);
    // An empty queue alone is not enough: run() empties it before the batch has reached the disk.
    idle_.wait(guard, [this] { return waiting_.empty() && !syncing_; });
}

void AtomicFileWriter::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return; // stopping, nothing left
        }
        auto batch = std::move(waiting_);
        waiting_.clear();
        syncing_ = true;
        // Released during the slow syncs, so that replace() can go on queueing files.
        guard.unlock();
        sync(std::move(batch));
        guard.lock();
        syncing_ = false;
        idle_.notify_all();
    }
}

void AtomicFileWriter::sync(std::deque<Written> batch) {
    std::set<std::string> folders;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Written& written = batch[i];
        bool replacedAgain = false;
        for (std::size_t later = i + 1; later < batch.size(); ++later) {
            // With A, B, A waiting, the first A is only closed, while B and the second A are
            // synced.
            replacedAgain = replacedAgain || batch[later].path == written.path;
        }
        if (!replacedAgain && ::fsync(written.file) != 0) {
            MarvolanLog::error(
                describe("File " + written.path + " could not be synced to disk", errno),
                MarvolanLogCategory::layout);
        }
        ::close(written.file);
        if (!replacedAgain) {
            folders.insert(written.folder);
        }
    }
    // Folders come after their files, and each one once, however many files of the batch it holds.
    for (const std::string& folder : folders) {
        syncFolder(folder);
    }
}

} // namespace marvolan
