#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace marvolan {

// Replaces files whole: the bytes go to a new file beside the target, which is
// then renamed over it, so a reader (or a start after a crash) finds either
// the old contents or the new ones, never a mix or a cut.
//
// When replace() returns, the new contents are in the kernel and under the
// file's name: a crash of the process from then on loses nothing. Forcing
// them to the disk (fsync of the file and of its folder, for the rename) is
// left to a thread of the writer's own, so that a caller on the main thread
// never waits for the disk. Only a crash of the whole machine within that
// moment can cost the latest contents; the file is then still whole where the
// file system commits the data of a file renamed over one with contents
// before the rename itself (ext4, btrfs). Elsewhere (XFS, network file
// systems, ...), and on those too for a file written the first time or over
// an empty one, such a crash could leave the name on an empty file, so there
// the new file is synced before the rename, on the caller's thread. The syncs
// run in the order the files were replaced; when several of one file wait,
// only the latest is synced, since the earlier ones are replaced already.
class AtomicFileWriter final {
public:
    // Whether a file system of the type (statfs's f_type) commits a renamed
    // file's data before the rename, which ext4 and btrfs do only when it
    // replaces a file with contents, or keeps nothing over a crash anyway.
    static bool renameFollowsData(unsigned long fileSystemType, bool replacesContents);

    AtomicFileWriter();
    // Waits until every file replaced so far is on the disk.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the missing folders, writes and renames; on failure the target
    // is left as it was and `error` tells why. A target that exists keeps its
    // permissions; a symbolic link stays one, and the regular file it leads
    // to is replaced. Anything but a regular file (a device, a FIFO, a
    // folder, a link to one of them or to nothing) is refused.
    bool replace(const QString& path, const QByteArray& bytes, std::string& error);
    // Until every file replaced so far is on the disk.
    void flush();

private:
    struct Written {
        int file = -1; // open on the new contents
        std::string path;
        std::string folder;
    };
    static void sync(std::deque<Written> batch);
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Written> waiting_;
    bool syncing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace marvolan
