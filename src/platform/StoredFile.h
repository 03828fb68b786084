#pragma once

// Reading the files the program keeps (preferences, shortcuts, the
// configuration, the sync folder's values, an imported file): only a regular
// file of at most a given size is read. Whatever else may sit at the name (a
// FIFO, a device, a link to /dev/zero, a folder) is refused before a byte is
// read, so that no such file can block the main thread or fill the memory.

#include <QString>

#include <cstddef>
#include <string>

namespace marvolan {

struct StoredFileRead {
    enum class Status {
        absent,   // nothing at the name (a link that leads nowhere too)
        readable, // `bytes` holds the whole file
        failed,   // the system refused to open or read it: `problem`
        refused,  // not a regular file, or over the limit: `problem`
    };
    Status status = Status::absent;
    std::string bytes;
    // Says what went wrong in words that follow "The file … ", such as "could
    // not be read: it is not a regular file".
    std::string problem;

    bool isReadable() const { return status == Status::readable; }
};

// The checks are made on the opened file, so it cannot be swapped for
// another between check and read; it is opened without blocking.
StoredFileRead readStoredFile(const QString& path, std::size_t limitBytes);

// "32 MiB", "900 KiB", "12 bytes": a limit as the problems above name it.
std::string describeByteLimit(std::size_t bytes);

} // namespace marvolan
