/*
 * Checks a store that keeps values as files in a shared folder, using real files in a temporary
 * directory. A second store on the same folder, or a direct write to a file, plays the other
 * writer. Change notices arrive through the event loop, so the counts in the last test move only
 * while a helper runs it.
 */
#include "EventLoopWait.h"
#include "ax/AwaitTask.h" // the application object
#include "platform/freedesktop/FolderSyncStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace marvolan {
namespace {

using testing::runEventsFor;
using testing::runEventsUntil;

constexpr const char* kKey = "configuration.v1";

// QSaveFile writes a temporary file and renames it over the target on commit, so a watcher sees
// the file replaced, not modified. A failed assertion leaves only this helper, and the calling
// test goes on.
void writeByRename(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

// The sync folder is only named here, not created; the store has to make it. Declare this before
// the stores so that the directory outlasts them.
struct SharedFolder {
    QTemporaryDir root;
    QString path() const { return root.filePath(QStringLiteral("sync")); }
    QString file(const char* name) const {
        return QDir(path()).filePath(QString::fromLatin1(name));
    }
};

TEST(FolderSyncStoreTest, ValuesAreFilesPerKeyAndReadBack) {
    SharedFolder folder;
    FolderSyncStore store(folder.path());
    EXPECT_FALSE(store.data(kKey).has_value());
    store.setData(kKey, "{\"version\":1}");
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(store.data(kKey), "{\"version\":1}");
    EXPECT_EQ(FolderSyncStore(folder.path()).data(kKey), "{\"version\":1}");
    // A key cannot name a path outside the folder.
    store.setData("../escape", "x");
    // Taken as a path from the sync folder, the key would land in its parent, which is where this
    // looks.
    EXPECT_FALSE(QFile::exists(folder.root.filePath(QStringLiteral("escape"))));
    EXPECT_EQ(store.data("../escape"), "x");
}

TEST(FolderSyncStoreTest, AValueAboveTheLimitReadsAsAbsent) {
    SharedFolder folder;
    FolderSyncStore store(folder.path());
    // Exactly the limit is still accepted. The value one byte longer is written past the store, so
    // that reading has to refuse it.
    store.setData(kKey, std::string(SyncStore::kMaximumValueBytes, 'a'));
    EXPECT_TRUE(store.data(kKey).has_value());
    writeByRename(folder.file(kKey), QByteArray(SyncStore::kMaximumValueBytes + 1, 'a'));
    EXPECT_FALSE(store.data(kKey).has_value());
}

TEST(FolderSyncStoreTest, AFolderThatCannotBeMadeFailsSynchronize) {
    QTemporaryDir root;
    // A regular file stands where a parent folder is needed, so the folder below it cannot be
    // created whatever the user's rights.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FolderSyncStore store(root.filePath(QStringLiteral("file/sync")));
    store.setData(kKey, "x");
    // setData returns nothing, so the failed write shows only here and in the missing value.
    EXPECT_FALSE(store.synchronize());
    EXPECT_FALSE(store.data(kKey).has_value());
}

TEST(FolderSyncStoreTest, AnotherWritersChangesAreToldOnceItsOwnAndStrayFilesNever) {
    SharedFolder folder;
    FolderSyncStore mine(folder.path());
    FolderSyncStore theirs(folder.path());
    int told = 0;
    auto subscription = mine.observeExternalChanges([&] { ++told; });
    EXPECT_FALSE(mine.data(kKey).has_value()); // the key is of interest from now on

    mine.setData(kKey, "mine");
    // Stray files: a sync program's conflict copy and a temporary file.
    writeByRename(folder.file("configuration.v1.sync-conflict-20261216-1"), "other");
    writeByRename(folder.file(".syncthing.configuration.v1.tmp"), "other");
    runEventsFor(400);
    EXPECT_EQ(told, 0);

    theirs.setData(kKey, "theirs, first");
    ASSERT_TRUE(runEventsUntil([&] { return told == 1; }));
    EXPECT_EQ(mine.data(kKey), "theirs, first");

    // A second change after the rename replaced the watched file.
    theirs.setData(kKey, "theirs, second");
    ASSERT_TRUE(runEventsUntil([&] { return told == 2; }));

    // A burst of writes in place is one notification.
    for (int i = 0; i < 5; ++i) {
        // The file closes at the end of each pass, which flushes it. The event loop does not run
        // between the five writes, so their events are handled together afterwards.
        QFile inPlace(folder.file(kKey));
        ASSERT_TRUE(inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate));
        inPlace.write(QByteArray("burst ") + QByteArray::number(i));
    }
    ASSERT_TRUE(runEventsUntil([&] { return told == 3; }));
    // Time for a surplus notification to arrive; the wait above ends at the third and would miss a
    // fourth.
    runEventsFor(300);
    EXPECT_EQ(told, 3);
}

} // namespace
} // namespace marvolan
