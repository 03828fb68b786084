/*
 * Checks how a configuration is chosen on load and where it goes on save, given a local file and a
 * synced cloud copy. The table of load cases and the save outcomes run on in-memory fakes, which
 * can count writes and be made to fail. Size limits, unreadable files and skipped writes run on
 * the real folder stores inside temporary directories. Documents are told apart by their
 * modification date and by the id of a single app rule. The log is shared by the tests, so they
 * look at its last entry or compare its length before and after.
 */
#include "core/MarvolanLog.h"
#include "model/ConfigurationStore.h"
#include "platform/fake/FakeSyncStore.h"
#include "platform/freedesktop/FolderSyncStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace marvolan {
namespace {

// Starts from the defaults and adds one rule, whose id records where the copy came from. The
// default document has no rules, so a loaded document with this rule cannot be mistaken for the
// defaults.
MarvolanConfiguration documentAt(double modifiedAt, std::string ruleID = "org.example.Rule") {
    MarvolanConfiguration document = ConfigurationStore::defaultDocument();
    AppRule rule;
    rule.bundleID = std::move(ruleID);
    document.appRules.push_back(rule);
    document.modifiedAt = Date{modifiedAt};
    return document;
}

// The order of the members matters: the store is built from the sync store, so that one must be
// constructed first and destroyed last.
struct FakeStores {
    FakeSyncStore sync;
    FakeConfigurationStore store{sync};
};

TEST(ConfigurationStoreLoadTest, WhichCopyWins) {
    enum class Winner { local, cloud, defaults };
    // An empty local or cloud value means that copy does not exist. The cloud side holds raw bytes
    // rather than a document, so a case can also supply text that does not decode.
    struct Case {
        const char* name;
        std::optional<double> local;
        std::optional<std::string> cloud; // encoded bytes
        bool syncEnabled;
        Winner loaded;
        bool writtenLocally;
    };
    // The distant past is the date the default document carries, so a local copy with this stamp
    // counts as never changed by the user.
    const double never = Date::distantPast().secondsSinceReferenceDate;
    const std::string cloudAt100 = ConfigurationStore::encode(documentAt(100, "cloud"));
    // Dated 500, later than the other copies in the table, so its rejection can only be due to the
    // version number.
    MarvolanConfiguration version2 = documentAt(500, "cloud");
    version2.version = 2;
    // Normally the later date wins and a tie goes to the local copy: 100 against 100 stays local,
    // 50 against 100 takes the cloud. A never-changed local copy reverses the tie, so a cloud copy
    // with the same distant date wins.
    const Case cases[] = {
        {"equal dates: local wins", 100, cloudAt100, true, Winner::local, false},
        {"later cloud copy wins", 50, cloudAt100, true, Winner::cloud, true},
        {"no local file: valid cloud copy", std::nullopt, cloudAt100, true, Winner::cloud, true},
        {"no local file: cloud copy of version 2", std::nullopt,
         ConfigurationStore::encode(version2), true, Winner::defaults, false},
        {"undecodable cloud copy", 50, std::string("{"), true, Winner::local, false},
        {"sync off ignores the cloud", 50, cloudAt100, false, Winner::local, false},
        {"nothing anywhere", std::nullopt, std::nullopt, true, Winner::defaults, false},
        // A local copy the user never changed yields to any other copy,
        // however old its stamp.
        {"never-changed local copy: a copy as old wins", never,
         ConfigurationStore::encode(documentAt(never, "cloud")), true, Winner::cloud, true},
        {"never-changed local copy and no cloud copy", never, std::nullopt, true, Winner::local,
         false},
        {"never-changed local copy, sync off", never, cloudAt100, false, Winner::local, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New stores for each case, so the write count starts at zero and no copy leaks from one
        // row into the next.
        FakeStores stores;
        if (c.local) {
            // Placed directly in the fake rather than saved, so this setup does not add to the
            // write count checked at the end.
            stores.store.local = ConfigurationStore::encode(documentAt(*c.local, "local"));
        }
        if (c.cloud) {
            stores.sync.changeFromOutside(ConfigurationStore::kCloudKey, *c.cloud);
        }
        const auto loaded = stores.store.load(c.syncEnabled);
        switch (c.loaded) {
        case Winner::local:
            EXPECT_EQ(loaded.modifiedAt, Date{*c.local});
            // Stops before front() is called on an empty list. The rule id is what decides the
            // case of equal dates, where the date check would pass for either copy.
            ASSERT_EQ(loaded.appRules.size(), 1u);
            EXPECT_EQ(loaded.appRules.front().bundleID, "local");
            break;
        case Winner::cloud:
            // Comparing the encoded bytes covers the whole document, not just its date and rule.
            EXPECT_EQ(ConfigurationStore::encode(loaded), *c.cloud);
            break;
        case Winner::defaults:
            EXPECT_EQ(loaded.modifiedAt, Date::distantPast());
            EXPECT_TRUE(loaded.appRules.empty());
            break;
        }
        // A winning cloud copy is written to the local side once during the load. Keeping the
        // local copy or falling back to the defaults writes nothing.
        EXPECT_EQ(stores.store.localWrites, c.writtenLocally ? 1 : 0);
    }
}

TEST(ConfigurationStoreSaveTest, OutcomesAndTheCloudLimit) {
    FakeStores stores;
    const auto document = documentAt(1);
    // The upload result reports the number of encoded bytes, so the expected length is taken from
    // the same encoder.
    const auto length = static_cast<std::int64_t>(ConfigurationStore::encode(document).size());
    EXPECT_EQ(stores.store.save(document, false), ConfigurationStore::SaveResult::localOnly());
    EXPECT_TRUE(stores.sync.values().empty());
    EXPECT_EQ(stores.store.save(document, true), ConfigurationStore::SaveResult::uploaded(length));
    EXPECT_EQ(stores.sync.values().at(ConfigurationStore::kCloudKey), *stores.store.local);

    stores.sync.setAvailable(false);
    // With sync wanted but the cloud unavailable, the save reports that the upload is unconfirmed
    // rather than calling it local only.
    EXPECT_EQ(stores.store.save(document, true), ConfigurationStore::SaveResult::unconfirmed());
    // Made available again so that the failing local write is the only cause of the next
    // unconfirmed result.
    stores.sync.setAvailable(true);

    stores.store.failWrites = true;
    // Earlier saves have already written to the cloud, so the count is taken here and compared
    // instead of being expected to be zero.
    const int cloudWrites = stores.sync.writes();
    EXPECT_EQ(stores.store.save(document, true), ConfigurationStore::SaveResult::unconfirmed());
    EXPECT_EQ(stores.sync.writes(), cloudWrites); // the cloud is not written after a failed save
    const auto entries = MarvolanLogStore::shared().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message, "Error: Configuration could not be saved: The disk is full");
}

// A document whose encoding is exactly `bytes` long.
MarvolanConfiguration documentOfSize(std::size_t bytes) {
    // The base size already includes the one-letter id, hence the + 1 below. If the base were 300
    // bytes, a target of 900,000 would need an id of 899,701 letters, each taking one byte when
    // encoded. The target must not be below the base, because the subtraction is unsigned and
    // would wrap.
    MarvolanConfiguration document = documentAt(1, "a");
    const std::size_t base = ConfigurationStore::encode(document).size();
    document.appRules.front().bundleID = std::string(bytes - base + 1, 'a');
    return document;
}

TEST(ConfigurationStoreSaveTest, ExactlyTheLimitIsUploadedOneByteMoreStaysLocal) {
    QTemporaryDir folders;
    FolderSyncStore sync(folders.filePath(QStringLiteral("sync")));
    FileConfigurationStore store(folders.filePath(QStringLiteral("config")), sync);
    const auto atLimit = documentOfSize(ConfigurationStore::kCloudLimitBytes);
    // Checks the helper first, so that a wrong size here is not mistaken for a fault in the
    // store's limit.
    ASSERT_EQ(ConfigurationStore::encode(atLimit).size(), ConfigurationStore::kCloudLimitBytes);
    EXPECT_EQ(store.save(atLimit, true), ConfigurationStore::SaveResult::uploaded(900'000));
    const auto uploaded = sync.data(ConfigurationStore::kCloudKey);
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_EQ(uploaded->size(), 900'000u);

    const auto overLimit = documentOfSize(ConfigurationStore::kCloudLimitBytes + 1);
    EXPECT_EQ(store.save(overLimit, true), ConfigurationStore::SaveResult::oversized(900'001));
    EXPECT_EQ(sync.data(ConfigurationStore::kCloudKey), uploaded); // untouched
    QFile local(store.localPath());
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    // The size limit applies to the cloud alone; the oversized document is still saved locally in
    // full.
    EXPECT_EQ(local.size(), 900'001);
}

TEST(ConfigurationStoreLoadTest, UnreadableLocalFileIsKeptAsideByteForByteAndNeverOverwritten) {
    QTemporaryDir folders;
    FolderSyncStore sync(folders.filePath(QStringLiteral("sync")));
    const QString configFolder = folders.filePath(QStringLiteral("config"));
    FileConfigurationStore store(configFolder, sync);
    // Nothing has been saved yet, so the folder has to exist before the test can put its own file
    // there.
    QDir().mkpath(configFolder);
    // Cut off in the middle of a rule, with the brackets left open, so it cannot be parsed as
    // JSON.
    const QByteArray corrupt("{\"appRules\": [ {\"bundleID\": \"org.example.Lost\"");
    {
        // The inner scope closes the file, which flushes the buffered bytes to disk before the
        // store reads them.
        QFile file(store.localPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(corrupt);
    }
    const auto loaded = store.load(false);
    EXPECT_EQ(loaded.modifiedAt, Date::distantPast());
    // The unreadable file is renamed rather than copied, so its old name is free for the next
    // save.
    EXPECT_FALSE(QFile::exists(store.localPath()));
    const QStringList aside =
        QDir(configFolder).entryList({QStringLiteral("configuration.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    const auto entries = MarvolanLogStore::shared().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().category, MarvolanLogCategory::layout);
    // The log entry names the file that was set aside, so the user can find it.
    EXPECT_NE(entries.back().message.find(aside.front().toStdString()), std::string::npos);

    // This save creates a new configuration file under the usual name, and the kept file must come
    // through it unchanged.
    store.save(documentAt(5), false);
    QFile kept(QDir(configFolder).filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), corrupt);
}

// The file's identity: a save replaces the file with a new one.
ino_t fileIdentity(const QString& path) {
    struct stat status {};
    // Zero stands for a file that could not be examined; the caller rules it out before comparing.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

TEST(ConfigurationStoreSaveTest, TheSameDocumentIsNotWrittenAgain) {
    QTemporaryDir folders;
    FolderSyncStore sync(folders.filePath(QStringLiteral("sync")));
    FileConfigurationStore store(folders.filePath(QStringLiteral("config")), sync);
    store.save(documentAt(5), false);
    const ino_t first = fileIdentity(store.localPath());
    ASSERT_NE(first, 0u);
    store.save(documentAt(5), false);
    // Equal contents would not reveal a rewrite, but the inode number does, as a replacement file
    // gets a different one.
    EXPECT_EQ(fileIdentity(store.localPath()), first) << "left alone";
    store.save(documentAt(6), false);
    EXPECT_NE(fileIdentity(store.localPath()), first) << "a changed document is written";
    EXPECT_EQ(store.load(false).modifiedAt, Date{6});
}

TEST(ConfigurationStoreLoadTest, MissingLocalFileIsSilent) {
    QTemporaryDir folders;
    FolderSyncStore sync(folders.filePath(QStringLiteral("sync")));
    FileConfigurationStore store(folders.filePath(QStringLiteral("config")), sync);
    const auto before = MarvolanLogStore::shared().entries().size();
    // Sync is on but the sync folder holds nothing, so the load ends with the defaults. Neither a
    // log entry nor a file in the configuration folder may result from this ordinary first start.
    store.load(true);
    EXPECT_EQ(MarvolanLogStore::shared().entries().size(), before);
    EXPECT_TRUE(QDir(folders.filePath(QStringLiteral("config"))).isEmpty());
}

} // namespace
} // namespace marvolan
