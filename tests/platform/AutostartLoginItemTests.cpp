/*
 * Checks starting the program at login through desktop entries, with a temporary directory in
 * place of the real autostart folders. An item is registered and unregistered, and the outcome is
 * read back both from its status and from the entry file on disk. The cases cover awkward
 * executable paths, an entry installed system-wide, and a user folder that cannot be created.
 */
#include "platform/freedesktop/AutostartLoginItem.h"
#include "platform/freedesktop/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace marvolan {
namespace {

// Gives nullopt when the file cannot be opened, so the callers' ASSERT_TRUE on the result also
// covers a missing entry.
std::optional<DesktopEntry> readEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parseDesktopEntry(file.readAll().toStdString(), "");
}

// Neither folder exists at first, so registering has to create the user's. The directory is
// deleted with this object, which must therefore outlive the items made from it.
struct Folders {
    QTemporaryDir root;
    QString user() const { return root.filePath(QStringLiteral("config/autostart")); }
    QString system() const { return root.filePath(QStringLiteral("xdg/autostart")); }
    AutostartLoginItem item(const QString& executable) const {
        return AutostartLoginItem(user(), {system()}, executable);
    }
};

// The path is written into Exec and split again, and must come back as exactly one argument.
// Spaces, quotes, backslashes, a dollar sign and backticks must survive, and %f must stay literal
// text and not act as a field code.
TEST(AutostartLoginItemTest, AnyExecutablePathStartsThatProgramAndNothingElse) {
    Folders folders;
    const QString strange[] = {
        QStringLiteral("/opt/My Apps/Marvolan \"beta\" 100%/marvolan"),
        QStringLiteral("/opt/a\\b/$HOME/`id`/%f/marvolan"),
        QStringLiteral("/opt/x;rm -rf ~/'quoted'/marvolan"),
    };
    for (const QString& executable : strange) {
        AutostartLoginItem item = folders.item(executable);
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
        item.registerItem();
        EXPECT_EQ(item.status(), LoginItemStatus::enabled);
        const auto entry = readEntry(item.entryPath());
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->type, "Application");
        EXPECT_EQ(splitExec(entry->exec),
                  std::optional<std::vector<std::string>>({executable.toStdString()}))
            << entry->exec;
        // With no system entry to mask, unregistering deletes the user's file altogether.
        item.unregisterItem();
        EXPECT_FALSE(QFile::exists(item.entryPath()));
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    }
}

TEST(AutostartLoginItemTest, OffMasksASystemEntryAndAHiddenEntryIsOff) {
    Folders folders;
    ASSERT_TRUE(QDir().mkpath(folders.system()));
    QFile system(folders.system() + QStringLiteral("/app.marvolan.Marvolan.desktop"));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("[Desktop Entry]\nType=Application\nName=Marvolan\nExec=marvolan\n");
    // Closing flushes the buffered text, so the entry is complete on disk before the item looks
    // for it.
    system.close();

    AutostartLoginItem item = folders.item(QStringLiteral("/usr/bin/marvolan"));
    item.registerItem();
    // Deleting the user's entry would let the system one take effect again, so a hidden entry has
    // to stay in its place. Registering once more must undo that.
    item.unregisterItem();
    const auto entry = readEntry(item.entryPath());
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->hidden);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST(AutostartLoginItemTest, AFolderThatCannotBeWrittenFailsWithASentenceAndChangesNothing) {
    Folders folders;
    // A file where the autostart folder belongs: no one, root included, can
    // make the folder or write into it.
    ASSERT_TRUE(QDir().mkpath(folders.root.filePath(QStringLiteral("config"))));
    // The parent folder exists already, so the only step that can fail is creating the autostart
    // folder itself.
    QFile blocker(folders.user());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AutostartLoginItem item = folders.item(QStringLiteral("/usr/bin/marvolan"));
    try {
        item.registerItem();
        FAIL() << "registered without a folder";
    } catch (const LoginItemError& error) {
        EXPECT_EQ(std::string(error.what()),
                  folders.user().toStdString() + " could not be created.");
    }
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Turning off an item that was never registered is no error, even with the folder blocked.
    EXPECT_NO_THROW(item.unregisterItem());
}

} // namespace
} // namespace marvolan
