/*
 * Reads a whole file into memory up to a byte limit and reports the outcome as a status with a
 * text. refusal() judges the file twice, first by its name and then by the opened descriptor, and
 * the read loop counts the bytes against the limit once more. A result that is not readable
 * carries no bytes.
 */
#include "platform/StoredFile.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace marvolan {

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

StoredFileRead failure(StoredFileRead::Status status, std::string problem) {
    StoredFileRead read;
    read.status = status;
    read.problem = std::move(problem);
    return read;
}

// Only ENOENT counts as absent; a folder without access rights, for example, is a failure. The
// error comes in as a value, so the string work here cannot overwrite it.
StoredFileRead systemFailure(const char* what, int error) {
    return failure(error == ENOENT ? StoredFileRead::Status::absent
                                   : StoredFileRead::Status::failed,
                   std::string(what) + ": " + std::strerror(error));
}

// Nothing when the file may be read; else why not.
std::optional<StoredFileRead> refusal(const struct stat& info, std::size_t limitBytes) {
    if (!S_ISREG(info.st_mode)) {
        return failure(StoredFileRead::Status::refused,
                       "could not be read: it is not a regular file");
    }
    // A file of exactly the limit passes. The cast avoids comparing a signed size with an unsigned
    // limit.
    if (static_cast<std::uint64_t>(info.st_size) > limitBytes) {
        return failure(StoredFileRead::Status::refused,
                       "could not be read: it is larger than " + describeByteLimit(limitBytes));
    }
    return std::nullopt;
}

} // namespace

// A larger unit is used only when it divides evenly, so the text is exact: 921600 gives "900 KiB",
// but 1536 gives "1536 bytes".
std::string describeByteLimit(std::size_t bytes) {
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return std::to_string(bytes / kKiB) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

StoredFileRead readStoredFile(const QString& path, std::size_t limitBytes) {
    const QByteArray native = QFile::encodeName(path);
    // Asked first by name, so that a device is not even opened.
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        return systemFailure("could not be opened", errno);
    }
    if (auto refused = refusal(info, limitBytes)) {
        return std::move(*refused);
    }
    // Without O_NONBLOCK, a FIFO put at the name since the check would hold this call until a
    // writer came.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return systemFailure("could not be opened", errno);
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The name may lead to another file by now, so the opened one is measured again and its size
    // replaces the first.
    if (::fstat(fd, &info) != 0) {
        return systemFailure("could not be read", errno);
    }
    if (auto refused = refusal(info, limitBytes)) {
        return std::move(*refused);
    }
    StoredFileRead read;
    read.status = StoredFileRead::Status::readable;
    read.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemFailure("could not be read", errno);
        }
        if (count == 0) {
            return read;
        }
        read.bytes.append(buffer, static_cast<std::size_t>(count));
        // The file may have grown since it was measured.
        if (read.bytes.size() > limitBytes) {
            // The check follows the append, so at most one buffer, 64 KiB, is held beyond the
            // limit. The new result drops what was read.
            return failure(StoredFileRead::Status::refused,
                           "could not be read: it is larger than " + describeByteLimit(limitBytes));
        }
    }
}

} // namespace marvolan
