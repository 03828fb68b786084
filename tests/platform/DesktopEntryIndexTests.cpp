/*
 * Tests DesktopEntryIndex on real .desktop files in a temporary tree: how paths become ids, which
 * file wins when two share an id, the lookups by id, window class and name, the delayed first read
 * and the rebuild after a change. Apart from the environment test, each one writes files, builds
 * an index over the system folder, mostly with the user folder ahead of it, and asks questions.
 * The order of folders matters, since the earlier one takes precedence. The change test also has
 * to run the event loop before it can see a rebuild.
 */
#include "platform/freedesktop/DesktopEntryIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace marvolan {
namespace {

using testing::ensureApplication;
using testing::processEventsUntil;

// Gives each test its own root. SetUp only works out the two paths; a folder comes into being when
// write puts a file there, so a test that never writes to user hands the index a folder that does
// not exist.
class DesktopEntryIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(root.isValid());
        user = root.filePath("user/applications").toStdString();
        system = root.filePath("system/applications").toStdString();
    }

    // Creates missing parent folders, so relativePath may name subfolders, and replaces an
    // existing file. A failed ASSERT leaves only this function: the test is marked as failed but
    // runs on. The QFile destructor flushes and closes the file, so the full text is on disk when
    // write returns.
    void write(const std::string& folder, const QString& relativePath, const std::string& text) {
        const QString path = QString::fromStdString(folder) + "/" + relativePath;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // Name and Exec both get the given name. The extra text is appended as it is after the last
    // line end, so further keys must bring their own line ends.
    static std::string application(const std::string& name, const std::string& extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + "\n" + extra;
    }

    QTemporaryDir root;
    std::string user;
    std::string system;
};

TEST_F(DesktopEntryIndexTest, IdsComeFromThePathBelowTheApplicationsFolder) {
    write(system, "org.example.Editor.desktop", application("editor"));
    write(system, "kde/konsole.desktop", application("konsole"));
    write(system, "a/b/deep.desktop", application("deep"));
    write(system, "notes.txt", "not an entry");
    write(system, "broken.desktop", "Name=no group\n");
    const DesktopEntryIndex index({user, system}, "");
    std::vector<std::string> ids;
    for (const auto& installed : index.entries()) {
        ids.push_back(installed.id);
    }
    // In a/b/deep.desktop the slashes become hyphens and the suffix goes, which gives a-b-deep.
    // The comparison also fixes the order of entries(), which is not the order of writing.
    // notes.txt lacks the suffix and broken.desktop lacks the group header, so neither appears.
    EXPECT_EQ(ids, (std::vector<std::string>{"a-b-deep", "kde-konsole", "org.example.Editor"}));
    ASSERT_TRUE(index.find("kde-konsole").has_value());
    EXPECT_EQ(index.find("kde-konsole")->entry.name, "konsole");
    // find takes an id with the .desktop suffix too, but the returned id is without it.
    EXPECT_EQ(index.find("org.example.Editor.desktop")->id, "org.example.Editor");
    EXPECT_FALSE(index.find("konsole").has_value());
    EXPECT_FALSE(index.find("org.example.editor").has_value()); // ids are exact
    EXPECT_FALSE(index.find("broken").has_value());
}

TEST_F(DesktopEntryIndexTest, EarlierFoldersWinAndHiddenMasks) {
    write(user, "editor.desktop", application("user-editor"));
    write(system, "editor.desktop", application("system-editor"));
    write(user, "viewer.desktop", "[Desktop Entry]\nType=Application\nName=viewer\nHidden=true\n");
    write(system, "viewer.desktop", application("viewer", "StartupWMClass=Viewer\n"));
    const DesktopEntryIndex index({user, system}, "");
    EXPECT_EQ(index.find("editor")->entry.exec, "user-editor");
    // The hidden entry in the user folder still claims the id, so find returns it and not the
    // system one. The lookups by class and name pass over it without falling back on the visible
    // system entry, although that has the class Viewer.
    const auto viewer = index.find("viewer");
    ASSERT_TRUE(viewer.has_value());
    EXPECT_TRUE(viewer->entry.hidden);
    EXPECT_FALSE(viewer->isLaunchable());
    EXPECT_FALSE(index.findByStartupWMClass("Viewer").has_value());
    EXPECT_FALSE(index.findByName("viewer").has_value());
}

TEST_F(DesktopEntryIndexTest, FindsApplicationsByWindowClassAndName) {
    write(system, "org.gnome.Nautilus.desktop", application("nautilus"));
    write(system, "term.desktop", application("term", "StartupWMClass=XTerm-Like\n"));
    write(system, "term-exact.desktop", application("term2", "StartupWMClass=xterm-like\n"));
    write(system, "gimp.desktop", application("gimp-2.10", "StartupWMClass=gimp-2.10\n"));
    write(system, "named.desktop", "[Desktop Entry]\nType=Application\nName=Paint Shop\nExec=p\n");
    write(system, "link.desktop", "[Desktop Entry]\nType=Link\nName=Docs\nURL=https://x\n");
    write(system, "gone.desktop", application("gone", "TryExec=/nonexistent/program\n"));
    const DesktopEntryIndex index({system}, "");

    // An exact match beats one found earlier that differs in letter case.
    EXPECT_EQ(index.findByStartupWMClass("xterm-like")->id, "term-exact");
    EXPECT_EQ(index.findByStartupWMClass("XTerm-Like")->id, "term");
    // No entry has exactly this spelling, so the match that ignores letter case decides.
    EXPECT_EQ(index.findByStartupWMClass("Gimp-2.10")->id, "gimp");
    // Several entries here have no StartupWMClass; an empty question must not match them.
    EXPECT_FALSE(index.findByStartupWMClass("").has_value());
    // The Name of this entry is gimp-2.10, so the answer agrees with its id, apart from letter
    // case, and not with its full name.
    EXPECT_EQ(index.findByName("Gimp")->id, "gimp");
    EXPECT_EQ(index.findByName("Nautilus")->id, "org.gnome.Nautilus");
    EXPECT_EQ(index.findByName("paint shop")->id, "named");
    EXPECT_FALSE(index.findByName("Docs").has_value()); // not an application
    EXPECT_FALSE(index.findByName("gone").has_value()); // TryExec missing
    // Lookup by id does not filter: an entry whose TryExec is missing is still returned, as a
    // hidden one is.
    EXPECT_TRUE(index.find("gone").has_value());
}

// Made at start-up, the index reads nothing until it is asked; whichever
// question comes first finds what is installed.
TEST_F(DesktopEntryIndexTest, ReadsTheFoldersOnTheFirstQuestionOnly) {
    write(system, "org.example.Editor.desktop", application("editor", "StartupWMClass=Edit\n"));
    write(system, "viewer.desktop", application("viewer"));
    // Each question is put first to a fresh index, which shows that each of the four triggers the
    // read by itself. The label names the question in a failure message.
    const std::pair<const char*, std::function<bool(const DesktopEntryIndex&)>> firstQuestions[] = {
        {"find", [](const auto& index) { return index.find("viewer").has_value(); }},
        {"findByStartupWMClass",
         [](const auto& index) { return index.findByStartupWMClass("Edit").has_value(); }},
        {"findByName", [](const auto& index) { return index.findByName("Editor").has_value(); }},
        {"entries", [](const auto& index) { return index.entries().size() == 2; }},
    };
    for (const auto& [question, answered] : firstQuestions) {
        SCOPED_TRACE(question);
        const DesktopEntryIndex index({user, system}, "");
        EXPECT_EQ(index.filesRead(), 0u);
        EXPECT_TRUE(answered(index));
        // The count goes from 0 to 2, one for each file in the system folder; the user folder is
        // missing and adds nothing. The second question must leave it at 2.
        EXPECT_EQ(index.filesRead(), 2u);
        EXPECT_TRUE(index.find("org.example.Editor").has_value());
        EXPECT_EQ(index.filesRead(), 2u) << "read once";
    }
}

TEST_F(DesktopEntryIndexTest, OversizedFilesAreSkipped) {
    // The filler alone is as long as the limit, so the keys before it push the file over. It forms
    // one comment line, which leaves size as the only reason to refuse the entry.
    write(system, "huge.desktop", application("huge", std::string(kMaxDesktopEntryBytes, '#')));
    write(system, "small.desktop", application("small"));
    const DesktopEntryIndex index({system}, "");
    EXPECT_FALSE(index.find("huge").has_value());
    EXPECT_TRUE(index.find("small").has_value());
}

TEST_F(DesktopEntryIndexTest, FoldersComeFromTheEnvironment) {
    // The environment belongs to the whole process, so the old values are put back at the end.
    // They are copied at once because setenv and unsetenv may invalidate what getenv returned;
    // afterwards the pointers serve only to tell whether a variable was set.
    const char* savedHome = std::getenv("XDG_DATA_HOME");
    const char* savedDirs = std::getenv("XDG_DATA_DIRS");
    const std::string home = savedHome ? savedHome : "";
    const std::string dirs = savedDirs ? savedDirs : "";
    setenv("XDG_DATA_HOME", "/data/home/", 1);
    // Of the five parts, the relative one, the empty one and the second /one are dropped, and
    // trailing slashes are removed. That leaves /one and /three, after the home folder.
    setenv("XDG_DATA_DIRS", "/one:relative/two::/three/:/one", 1);
    EXPECT_EQ(DesktopEntryIndex::standardApplicationFolders(),
              (std::vector<std::string>{"/data/home/applications", "/one/applications",
                                        "/three/applications"}));
    unsetenv("XDG_DATA_DIRS");
    // A relative home folder is treated like an unset one, so the default below the user's home
    // directory is expected.
    setenv("XDG_DATA_HOME", "relative", 1);
    const auto defaults = DesktopEntryIndex::standardApplicationFolders();
    EXPECT_EQ(defaults, (std::vector<std::string>{
                            QDir::homePath().toStdString() + "/.local/share/applications",
                            "/usr/local/share/applications", "/usr/share/applications"}));
    // The checks above are EXPECT, which do not leave the function on a mismatch, so these lines
    // are still reached.
    savedHome ? setenv("XDG_DATA_HOME", home.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    savedDirs ? setenv("XDG_DATA_DIRS", dirs.c_str(), 1) : unsetenv("XDG_DATA_DIRS");
}

// Runs the event loop until the index reports a rebuild.
bool waitForChange(DesktopEntryIndex& index) {
    bool changed = false;
    index.setChangeHandler([&] { changed = true; });
    processEventsUntil([&] { return changed; });
    // The handler refers to a local variable, so it must be removed before the function returns; a
    // later rebuild would otherwise write to a variable that is gone.
    index.setChangeHandler({});
    return changed;
}

TEST_F(DesktopEntryIndexTest, RebuildsWhenTheFoldersChange) {
    write(system, "first.desktop", application("first"));
    // Creates only the parent of the user's applications folder; the folder itself is still
    // missing when the index is built.
    ASSERT_TRUE(QDir().mkpath(root.filePath("user")));
    DesktopEntryIndex index({user, system}, "");
    // This first question makes the index read the folders. The changes below therefore meet an
    // index that is already filled.
    EXPECT_FALSE(index.find("mine").has_value());

    // The user's folder does not exist yet: creating it is noticed.
    write(user, "mine.desktop", application("mine"));
    ASSERT_TRUE(waitForChange(index));
    EXPECT_TRUE(index.find("mine").has_value());

    // Creates a new subfolder together with the file in it, so a change below the applications
    // folder must be noticed as well.
    write(system, "sub/second.desktop", application("second"));
    ASSERT_TRUE(waitForChange(index));
    EXPECT_TRUE(index.find("sub-second").has_value());

    ASSERT_TRUE(QFile::remove(QString::fromStdString(system) + "/first.desktop"));
    ASSERT_TRUE(waitForChange(index));
    EXPECT_FALSE(index.find("first").has_value());
}

} // namespace
} // namespace marvolan
