/*
 * Tests the two steps of DesktopEntryLauncher: application() resolves an identifier through an
 * index over a temporary folder, and launch() starts the result as a process. For the launch, a
 * small shell script records the arguments it receives in a file, which the test then compares
 * with what it put into the entry. A successful launch gives an empty error, a failed one a
 * message.
 */
#include "platform/freedesktop/DesktopEntryLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

class DesktopEntryLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        // The launched program: prints each argument on a line of the file
        // named by its first argument.
        script = root.filePath("record-arguments");
        // The script writes to a .part file and renames it at the end, so the output file appears
        // only when it is complete and a waiting test can read it at once. The shift keeps the
        // output path out of the recorded arguments.
        write(script, "#!/bin/sh\nout=\"$1\"; shift\nfor a; do printf '%s\\n' \"$a\"; done "
                      "> \"$out.part\" && mv \"$out.part\" \"$out\"\n");
        // The script is started by its path, so it needs the execute permission.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString folder() const { return root.filePath("applications"); }
    static void write(const QString& path, const std::string& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    // Supplies the group header and the type; keys holds the remaining lines, each with its line
    // end.
    void entry(const QString& id, const std::string& keys) {
        write(folder() + "/" + id + ".desktop", "[Desktop Entry]\nType=Application\n" + keys);
    }
    DesktopEntryLauncher launcher() const {
        return DesktopEntryLauncher(
            std::make_shared<DesktopEntryIndex>(std::vector{folder().toStdString()}, ""));
    }

    QTemporaryDir root;
    QString script;
};

TEST_F(DesktopEntryLauncherTest, OnlyInstalledEntriesResolve) {
    entry("org.example.Tool", "Name=Tool\nExec=tool --x \"a b\" %U\n");
    entry("classed", "Name=Classed\nExec=classed\nStartupWMClass=ClassedWindow\n");
    entry("deleted", "Name=Deleted\nExec=deleted\nHidden=true\n");
    entry("absent", "Name=Absent\nExec=absent\nTryExec=/nonexistent/absent\n");
    // The quote is never closed, so this Exec cannot be split and the entry must not resolve.
    entry("badexec", "Name=Bad\nExec=bad \"open\n");
    const DesktopEntryLauncher resolver = launcher();

    const auto tool = resolver.application("org.example.Tool");
    ASSERT_TRUE(tool.has_value());
    // The quoted \"a b\" stays one argument and the field code %U leaves none behind.
    EXPECT_EQ(*tool, (LaunchableApplication{"org.example.Tool", "Tool", "tool", {"--x", "a b"}}));
    // A window class resolves too, but the result carries the entry's id.
    EXPECT_EQ(resolver.application("ClassedWindow")->identifier, "classed");

    // The first three are installed but not launchable. Most of the others are not plain ids:
    // paths, a scheme, a leading dot, a backslash or a line end must be refused, even where the
    // path leads to the existing Tool entry.
    for (const char* identifier :
         {"deleted", "absent", "badexec", "unknown", "", "../applications/org.example.Tool",
          "/usr/bin/tool", "org.example.Tool/", "file:org.example.Tool", ".hidden", "a\\b",
          "org.example.Tool\n"}) {
        EXPECT_FALSE(resolver.application(identifier).has_value()) << identifier;
    }
}

TEST_F(DesktopEntryLauncherTest, StartsTheProgramWithExactlyItsArgumentsAndNoShell) {
    const QString output = root.filePath("arguments.txt");
    // The first string is the program, the second the output path, and the other five are
    // recorded. A shell would expand $HOME, run `id` and redirect the output, so their unchanged
    // return shows that none took part.
    const std::vector<std::string> arguments = {
        script.toStdString(), output.toStdString(), "blank and ;semicolon", "$HOME", "`id`", "50%",
        "> redirected"};
    // execEntryValue does the quoting and doubles the percent sign of 50%; resolving undoes both.
    // The %F must add no argument.
    entry("recorder", "Name=Recorder\nExec=" + execEntryValue(arguments) + " %F\n");
    DesktopEntryLauncher starter = launcher();
    const auto application = starter.application("recorder");
    ASSERT_TRUE(application.has_value());
    EXPECT_EQ(starter.launch(*application), std::nullopt);

    QElapsedTimer timer; // a loose bound against a hang, not a measurement
    timer.start();
    // An empty error from launch does not mean that the script has finished, so the test polls for
    // its output.
    while (!QFile::exists(output) && timer.elapsed() < 20000) {
        QThread::msleep(10);
    }
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "blank and ;semicolon\n$HOME\n`id`\n50%\n> redirected\n");
}

TEST_F(DesktopEntryLauncherTest, AProgramThatCannotStartIsReported) {
    DesktopEntryLauncher starter = launcher();
    // Made by hand and not resolved, so that launch itself meets the missing program.
    const LaunchableApplication missing{"missing", "Missing", "/nonexistent/program", {}};
    const LaunchError error = starter.launch(missing);
    ASSERT_TRUE(error.has_value());
    // Only the start of the message is fixed; the reason after the colon is left open.
    EXPECT_TRUE(error->starts_with("“Missing” could not be started: ")) << *error;
}

} // namespace
} // namespace marvolan
