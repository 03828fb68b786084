/*
 * Runs SettingsUserDefaults against real files, each in a temporary folder of its own, and checks
 * what is stored, when the file is replaced and how failures show. Opening a further instance on
 * the same path plays a restart or a second running application, and it proves that a value
 * reached the disk rather than one instance's memory. The last two tests need no file: one checks
 * the rule for syncing before a rename, the other the typed reads over a FakeUserDefaults.
 */
#include "platform/fake/FakeUserDefaults.h"
#include "platform/freedesktop/SettingsUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <linux/magic.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace marvolan {
namespace {

// The folder and everything in it is deleted with this object, so it is declared before the
// defaults that use it. The path lies in a subfolder that does not exist yet, which leaves its
// creation to the first write.
struct SettingsFile {
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("app/preferences.json")); }
};

TEST(SettingsUserDefaultsTest, EveryKindReadsBackAsItsKindAfterARestart) {
    SettingsFile file;
    // The length is given because the text holds a NUL: 7 bytes of JSON, the NUL and 4 more make
    // 12. Without it the string would end at the NUL.
    const std::string bytes("{\"a\":1}\0tail", 12);
    {
        SettingsUserDefaults defaults(file.path());
        EXPECT_TRUE(defaults.setValue("palette.dwell", 0.15));
        EXPECT_TRUE(defaults.setValue("palette.scale", 1.0)); // a whole double stays a double
        EXPECT_TRUE(defaults.setValue("configuration.iCloudSync", false));
        // This is 2^53 + 1, which a double cannot hold; stored as a JSON number read through a
        // double it would come back as 9007199254740992.
        EXPECT_TRUE(defaults.setValue("count", std::int64_t{9007199254740993}));
        EXPECT_TRUE(defaults.setValue("palette.trigger", std::string("zoom")));
        EXPECT_TRUE(defaults.setValue("operations.undo.v1", DefaultsData{bytes}));
    }
    // Each write was on disk when it returned: a new instance reads them all.
    SettingsUserDefaults restarted(file.path());
    EXPECT_EQ(restarted.value("palette.dwell"), std::optional<DefaultsValue>(0.15));
    EXPECT_EQ(restarted.value("palette.scale"), std::optional<DefaultsValue>(1.0));
    EXPECT_EQ(restarted.value("configuration.iCloudSync"), std::optional<DefaultsValue>(false));
    EXPECT_EQ(restarted.value("count"),
              std::optional<DefaultsValue>(std::int64_t{9007199254740993}));
    EXPECT_EQ(restarted.value("palette.trigger"),
              std::optional<DefaultsValue>(std::string("zoom")));
    EXPECT_EQ(restarted.dataValue("operations.undo.v1"), bytes);
    EXPECT_FALSE(restarted.value("missing").has_value());

    EXPECT_TRUE(restarted.removeValue("palette.dwell"));
    // Read by yet another instance, so the removal is seen in the file itself.
    EXPECT_FALSE(SettingsUserDefaults(file.path()).value("palette.dwell").has_value());
}

TEST(SettingsUserDefaultsTest, OnlyAChangeRewritesTheFile) {
    SettingsFile file;
    SettingsUserDefaults defaults(file.path());
    // Tells whether the file was replaced: a new file written while the old one still exists
    // cannot share its inode number. Yields 0 when the file cannot be examined.
    const auto inode = [&] {
        struct stat info {};
        return ::stat(file.path().toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
    };
    ASSERT_TRUE(defaults.setValue("palette.dwell", 0.15));
    const auto written = inode();
    ASSERT_NE(written, 0u);
    // The same value again, or removing an absent key: the file stays.
    EXPECT_TRUE(defaults.setValue("palette.dwell", 0.15));
    EXPECT_TRUE(defaults.removeValue("missing"));
    EXPECT_EQ(inode(), written);
    // Another kind is another value.
    EXPECT_TRUE(defaults.setValue("palette.dwell", std::string("0.15")));
    // The text "0.15" prints like the number stored before, yet it counts as a change and replaces
    // the file.
    EXPECT_NE(inode(), written);
    EXPECT_EQ(SettingsUserDefaults(file.path()).value("palette.dwell"),
              std::optional<DefaultsValue>(std::string("0.15")));
}

TEST(SettingsUserDefaultsTest, AChangeMadeElsewhereIsReadAndWrittenOverOnlyWhereChanged) {
    SettingsFile file;
    SettingsUserDefaults first(file.path());
    ASSERT_TRUE(first.setValue("palette.dwell", 0.15));
    // Another start of the application, or a user's edit, changes the file.
    SettingsUserDefaults second(file.path());
    ASSERT_TRUE(second.setValue("palette.scale", 1.5));
    ASSERT_TRUE(second.setValue("palette.dwell", 0.4));
    // The first instance had written 0.15 itself, so it must look at the file again instead of
    // answering from what it remembers.
    EXPECT_EQ(first.doubleValue("palette.dwell"), 0.4);
    // The first one's change goes over the file as the second left it.
    ASSERT_TRUE(first.setValue("palette.trigger", std::string("zoom")));
    const SettingsUserDefaults later(file.path());
    // Had the first instance written out only its own view, the scale of 1.5 would be lost and the
    // dwell might be back at 0.15.
    EXPECT_EQ(later.doubleValue("palette.dwell"), 0.4);
    EXPECT_EQ(later.doubleValue("palette.scale"), 1.5);
    EXPECT_EQ(later.stringValue("palette.trigger"), "zoom");
    ASSERT_TRUE(second.removeValue("palette.trigger"));
    EXPECT_FALSE(first.value("palette.trigger").has_value());
}

TEST(SettingsUserDefaultsTest, AReplacedFileKeepsItsPermissionsAndLeavesNothingBeside) {
    SettingsFile file;
    {
        SettingsUserDefaults defaults(file.path());
        ASSERT_TRUE(defaults.setValue("palette.dwell", 0.15));
        // Done after the first write because the file must exist. Each of the twenty writes below
        // replaces the file, and a replacement created with default permissions would lose this
        // mode.
        ASSERT_EQ(::chmod(file.path().toLocal8Bit().constData(), 0600), 0);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(defaults.setValue("count", std::int64_t{i}));
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.path().toLocal8Bit().constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(QFileInfo(file.path()).path()).entryList(QDir::Files),
              QStringList{QStringLiteral("preferences.json")});
    EXPECT_EQ(SettingsUserDefaults(file.path()).value("count"),
              std::optional<DefaultsValue>(std::int64_t{19}));
}

TEST(SettingsUserDefaultsTest, ALinkedFileStaysLinkedAndItsTargetTakesTheWrites) {
    // Preferences kept with the user's other dotfiles and linked into place.
    SettingsFile file;
    const QString kept = file.folder.filePath(QStringLiteral("dotfiles/preferences.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).path()));
    // Both folders are made by hand, as neither QFile nor a link creates missing parents.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file.path()).path()));
    {
        SettingsUserDefaults defaults(kept);
        ASSERT_TRUE(defaults.setValue("palette.dwell", 0.15));
    }
    // The second argument is the link, the first what it points to.
    ASSERT_TRUE(QFile::link(kept, file.path()));
    {
        SettingsUserDefaults defaults(file.path());
        EXPECT_EQ(defaults.doubleValue("palette.dwell"), 0.15);
        ASSERT_TRUE(defaults.setValue("palette.dwell", 0.4));
    }
    // A rename onto the link's own path would put a plain file in its place and leave the target
    // with the old 0.15.
    EXPECT_TRUE(QFileInfo(file.path()).isSymLink());
    EXPECT_EQ(SettingsUserDefaults(kept).doubleValue("palette.dwell"), 0.4);
    EXPECT_EQ(QDir(QFileInfo(kept).path()).entryList(QDir::Files),
              QStringList{QStringLiteral("preferences.json")});
}

TEST(SettingsUserDefaultsTest, AMalformedFileIsKeptAsideAndTheDefaultsStartEmpty) {
    SettingsFile file;
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(file.path()).path());
    QFile broken(file.path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    // Closing flushes the text, so the defaults find it on disk.
    broken.close();
    SettingsUserDefaults defaults(file.path());
    EXPECT_FALSE(defaults.value("palette.dwell").has_value());
    EXPECT_TRUE(defaults.setValue("palette.dwell", 0.3));
    EXPECT_EQ(SettingsUserDefaults(file.path()).doubleValue("palette.dwell"), 0.3);
    // The suffix after the fixed part is left open; the test relies only on the pattern.
    const QStringList aside = QDir(QFileInfo(file.path()).path())
                                  .entryList({QStringLiteral("preferences.json.unreadable-*")});
    // One copy, although the file was opened, written and opened again.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(file.path()).dir().filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The text is preserved byte for byte, so a user can still repair it.
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
}

TEST(SettingsUserDefaultsTest, UnwritableFolderReportsTheFailure) {
    SettingsFile file;
    // With a plain file named "app", no path below it can be created, whatever the rights of the
    // user running the test.
    QFile blocker(file.folder.filePath(QStringLiteral("app")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    SettingsUserDefaults defaults(file.path());
    EXPECT_FALSE(defaults.setValue("palette.dwell", 0.2));
}

// A file replaced by rename on a file system that may commit the rename before
// the new file's data is synced first: a power cut must not leave the
// preferences empty. ext4 and btrfs order only a rename over a file with
// contents, not the first write of a file.
TEST(AtomicFileWriterTest, SyncsBeforeTheRenameUnlessTheFileSystemOrdersIt) {
    // Each row gives a file system type, whether the rename replaces a file with contents, and
    // whether the data is sure to be in order without a sync. On tmpfs it holds for both; XFS,
    // NFS, overlayfs and the unknown type 0 are not relied on even when contents are replaced.
    const struct {
        unsigned long type;
        bool replacesContents;
        bool ordered;
    } cases[] = {{EXT4_SUPER_MAGIC, true, true},
                 {EXT4_SUPER_MAGIC, false, false},
                 {BTRFS_SUPER_MAGIC, true, true},
                 {BTRFS_SUPER_MAGIC, false, false},
                 {TMPFS_MAGIC, true, true},
                 {TMPFS_MAGIC, false, true},
                 {XFS_SUPER_MAGIC, true, false},
                 {NFS_SUPER_MAGIC, true, false},
                 {OVERLAYFS_SUPER_MAGIC, true, false},
                 {0, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AtomicFileWriter::renameFollowsData(c.type, c.replacesContents), c.ordered)
            << std::hex << c.type << (c.replacesContents ? " over contents" : " first write");
    }
}

// What a stored value of one kind reads as through the typed reads.
TEST(UserDefaultsReadsTest, ConversionRules) {
    // The stored value is followed by what doubleValue, boolValue and boolRead make of it. An
    // empty optional means the strict read refuses the kind or value, while boolRead has an answer
    // for each.
    struct Case {
        DefaultsValue stored;
        std::optional<double> asDouble;
        std::optional<bool> asBool;
        bool lenientBool;
    };
    // The strict bool takes numbers equal to 0 or 1, so 2 and 0.25 give none, though boolRead
    // calls them true. Strings convert only through boolRead: leading blanks and letter case do
    // not matter in "  YES", "-007" counts through its 7 after the sign and zeros, and "000" has
    // no such digit. Data reads as false even when its content is "1".
    const Case cases[] = {
        {true, 1.0, true, true},
        {false, 0.0, false, false},
        {std::int64_t{1}, 1.0, true, true},
        {std::int64_t{2}, 2.0, std::nullopt, true},
        {0.25, 0.25, std::nullopt, true},
        {0.0, 0.0, false, false},
        {std::string("true"), std::nullopt, std::nullopt, true},
        {std::string("  YES"), std::nullopt, std::nullopt, true},
        {std::string("-007"), std::nullopt, std::nullopt, true},
        {std::string("no"), std::nullopt, std::nullopt, false},
        {std::string("000"), std::nullopt, std::nullopt, false},
        {DefaultsData{"1"}, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        FakeUserDefaults defaults;
        defaults.setValue("key", c.stored);
        // The loop variable refers to the array element itself, so the pointer difference is its
        // index.
        SCOPED_TRACE(::testing::Message() << "case index " << (&c - cases));
        EXPECT_EQ(defaults.doubleValue("key"), c.asDouble);
        EXPECT_EQ(defaults.boolValue("key"), c.asBool);
        EXPECT_EQ(defaults.boolRead("key"), c.lenientBool);
    }
    FakeUserDefaults empty;
    // An absent key is false to the lenient read and no value to the strict one.
    EXPECT_FALSE(empty.boolRead("key"));
    EXPECT_FALSE(empty.doubleValue("key").has_value());
}

} // namespace
} // namespace marvolan
