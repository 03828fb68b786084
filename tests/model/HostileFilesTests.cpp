// Hostile things at the names of the files the program keeps: a FIFO, a link
// to a zero device, a device node, a file over the limit and a folder, each
// at every place the program reads. None may block, fill the memory or be
// written through; each is set aside (or ignored, where the file is not the
// program's own) and the log says why.

#include "core/MarvolanLog.h"
#include "platform/StoredFile.h"
#include "platform/freedesktop/AtomicFileWriter.h"
#include "platform/freedesktop/AutostartLoginItem.h"
#include "platform/freedesktop/DesktopEntry.h"
#include "platform/freedesktop/SettingsUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace marvolan {
namespace {

enum class Kind { fifo, linkToZero, deviceNode, oversized, folder };

const char* name(Kind kind) {
    switch (kind) {
    case Kind::fifo:
        return "FIFO";
    case Kind::linkToZero:
        return "link to a zero device";
    case Kind::deviceNode:
        return "device node";
    case Kind::oversized:
        return "oversized file";
    case Kind::folder:
        return "folder";
    }
    return "";
}

const Kind kKinds[] = {Kind::fifo, Kind::linkToZero, Kind::deviceNode, Kind::oversized,
                       Kind::folder};

bool makeDevice(const QString& path, unsigned minor) {
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// The file's type as the name holds it (links not followed).
mode_t typeAt(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

struct Scene {
    QTemporaryDir root;
    // A zero device of the test's own: what a link to /dev/zero reads, and
    // never the system's, should a write go through the link.
    QString zero() const { return root.filePath(QStringLiteral("zero")); }

    // Puts `kind` at `path`; false when the system does not allow it (device
    // nodes need root).
    bool place(Kind kind, const QString& path, std::size_t limit) {
        QDir().mkpath(QFileInfo(path).path());
        switch (kind) {
        case Kind::fifo:
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        case Kind::linkToZero:
            return (QFileInfo::exists(zero()) || makeDevice(zero(), 5)) &&
                   QFile::link(zero(), path);
        case Kind::deviceNode:
            return makeDevice(path, 5);
        case Kind::oversized: {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("{}") == 2 &&
                   file.resize(static_cast<qint64>(limit) + 1);
        }
        case Kind::folder:
            return QDir().mkpath(path);
        }
        return false;
    }
};

std::string logSince(std::size_t count) {
    const auto entries = MarvolanLogStore::shared().entries();
    std::string text;
    for (std::size_t i = count; i < entries.size(); ++i) {
        text += entries[i].message + "\n";
    }
    return text;
}

// One place the program reads: it is used as the program uses it, and tells
// whether the file is the program's own (then set aside) or another's (then
// only left alone).
struct Place {
    const char* what;
    QString relativePath;
    std::size_t limit;
    bool setsAside;
    // Reads, then writes once; true when the write went to a fresh file.
    std::function<bool(const QString& path)> use;
};

bool useSettings(const QString& path) {
    SettingsUserDefaults defaults(path);
    const bool empty = !defaults.value("palette.dwell").has_value();
    return empty && defaults.setValue("palette.dwell", 0.3) &&
           SettingsUserDefaults(path).doubleValue("palette.dwell") == 0.3;
}

std::vector<Place> places() {
    return {
        {"preferences", QStringLiteral("config/preferences.json"),
         SettingsUserDefaults::kMaximumFileBytes, true, useSettings},
        {"recorded shortcuts", QStringLiteral("config/shortcuts.json"),
         SettingsUserDefaults::kMaximumFileBytes, true, useSettings},
        {"autostart entry", QStringLiteral("autostart/app.marvolan.Marvolan.desktop"),
         kMaxDesktopEntryBytes, false,
         [](const QString& path) {
             AutostartLoginItem item(QFileInfo(path).path(), {}, QStringLiteral("/usr/bin/x"));
             return item.status() == LoginItemStatus::notRegistered;
         }},
    };
}

TEST(HostileFilesTest, NothingAtAStoredNameBlocksFillsTheMemoryOrIsWrittenThrough) {
    for (const Place& place : places()) {
        for (const Kind kind : kKinds) {
            SCOPED_TRACE(std::string(place.what) + ", " + name(kind));
            Scene scene;
            const QString path = scene.root.filePath(place.relativePath);
            if (!scene.place(kind, path, place.limit)) {
                GTEST_SKIP() << "device nodes need root: " << std::strerror(errno);
            }
            const mode_t placed = typeAt(path);
            const std::size_t logged = MarvolanLogStore::shared().entries().size();

            EXPECT_TRUE(place.use(path));

            // The zero device stays what it was.
            if (QFileInfo::exists(scene.zero())) {
                EXPECT_EQ(typeAt(scene.zero()), static_cast<mode_t>(S_IFCHR));
            }
            if (!place.setsAside) {
                EXPECT_EQ(typeAt(path), placed);
                continue;
            }
            // Set aside as it was, and a regular file written anew.
            const QStringList aside = QFileInfo(path).dir().entryList(
                {QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")},
                QDir::AllEntries | QDir::System | QDir::Hidden);
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(typeAt(QFileInfo(path).dir().filePath(aside.front())), placed);
            EXPECT_EQ(typeAt(path), static_cast<mode_t>(S_IFREG));
            const std::string log = logSince(logged);
            EXPECT_NE(log.find(kind == Kind::oversized ? "larger than" : "not a regular file"),
                      std::string::npos)
                << log;
        }
    }
}

// Made while the program runs: the write is refused and logged, and what the
// name holds is left alone.
TEST(HostileFilesTest, AThingPutAtTheNameWhileRunningIsNeverWrittenThrough) {
    for (const Kind kind : {Kind::fifo, Kind::linkToZero, Kind::deviceNode, Kind::folder}) {
        SCOPED_TRACE(name(kind));
        Scene scene;
        const QString path = scene.root.filePath(QStringLiteral("config/preferences.json"));
        SettingsUserDefaults defaults(path);
        ASSERT_TRUE(defaults.setValue("palette.dwell", 0.2));
        ASSERT_TRUE(QFile::remove(path));
        if (!scene.place(kind, path, 0)) {
            GTEST_SKIP() << "device nodes need root";
        }
        const mode_t placed = typeAt(path);
        const std::size_t logged = MarvolanLogStore::shared().entries().size();
        EXPECT_FALSE(defaults.setValue("palette.dwell", 0.4));
        EXPECT_EQ(typeAt(path), placed);
        if (QFileInfo::exists(scene.zero())) {
            EXPECT_EQ(typeAt(scene.zero()), static_cast<mode_t>(S_IFCHR));
        }
        EXPECT_NE(logSince(logged).find("preferences.json"), std::string::npos);
    }
}

// The writer itself: through a link only to a regular file.
TEST(HostileFilesTest, TheWriterReplacesOnlyARegularFileAtTheEndOfALink) {
    Scene scene;
    if (!makeDevice(scene.zero(), 5)) {
        GTEST_SKIP() << "device nodes need root";
    }
    const QString fifo = scene.root.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = scene.root.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString regular = scene.root.filePath(QStringLiteral("regular"));
    ASSERT_TRUE(QFile(regular).open(QIODevice::WriteOnly));
    const struct {
        QString target;
        bool written;
        const char* error;
    } cases[] = {
        {scene.zero(), false, "link to something other than a regular file"},
        {fifo, false, "link to something other than a regular file"},
        {folder, false, "link to something other than a regular file"},
        {scene.root.filePath(QStringLiteral("missing")), false, "leads to no file"},
        {regular, true, ""},
    };
    AtomicFileWriter writer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const QString link = scene.root.filePath(QStringLiteral("link"));
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(c.target, link));
        const mode_t before = typeAt(c.target);
        std::string error;
        EXPECT_EQ(writer.replace(link, "{}", error), c.written);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(typeAt(link), static_cast<mode_t>(S_IFLNK));
        EXPECT_EQ(typeAt(c.target), before);
    }
    std::string error;
    EXPECT_FALSE(writer.replace(fifo, "{}", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_EQ(typeAt(fifo), static_cast<mode_t>(S_IFIFO));
}

TEST(StoredFileTest, ReadsOnlyARegularFileWithinItsLimit) {
    Scene scene;
    const QString small = scene.root.filePath(QStringLiteral("small"));
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    EXPECT_EQ(readStoredFile(small, 5).bytes, "12345");
    EXPECT_EQ(readStoredFile(small, 5).status, StoredFileRead::Status::readable);
    const StoredFileRead over = readStoredFile(small, 4);
    EXPECT_EQ(over.status, StoredFileRead::Status::refused);
    EXPECT_EQ(over.problem, "could not be read: it is larger than 4 bytes");
    EXPECT_EQ(readStoredFile(scene.root.filePath(QStringLiteral("none")), 5).status,
              StoredFileRead::Status::absent);
    EXPECT_EQ(describeByteLimit(32 * 1024 * 1024), "32 MiB");
    EXPECT_EQ(describeByteLimit(900 * 1024), "900 KiB");
    EXPECT_EQ(describeByteLimit(1), "1 byte");
}

} // namespace
} // namespace marvolan
