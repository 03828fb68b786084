// Running applications on the private session: xterm, test windows that
// announce desktop-file ids, a dock-only process and this test's own window.
#include "TestClients.h"
#include "platform/freedesktop/DesktopEntryNaming.h"
#include "platform/x11/X11Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace marvolan;
using namespace marvolan::testing;

namespace {

class Applications : public ::testing::Test {
protected:
    void SetUp() override {
        connection = XcbConnection::open();
        ASSERT_TRUE(connection) << "no X display";
        desktop = std::make_shared<X11Desktop>(connection);
    }
    std::optional<RunningApplication> find(const Workspace& workspace, pid_t pid) {
        std::optional<RunningApplication> result;
        eventually([&] { return (result = workspace.application(pid)).has_value(); });
        return result;
    }
    std::shared_ptr<XcbConnection> connection;
    std::shared_ptr<X11Desktop> desktop;
};

// A managed window of this test process itself.
xcb_window_t openOwnWindow(XcbConnection& connection, X11Desktop& desktop) {
    xcb_connection_t* c = connection.raw();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), 50, 50, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection.screen()->root_visual, 0, nullptr);
    const std::string wmClass = std::string("x11_tests") + '\0' + "X11_tests" + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    xcb_map_window(c, window);
    connection.flush();
    eventually([&] { return isManaged(desktop, window); });
    return window;
}

} // namespace

TEST_F(Applications, NamesEachProcessByWhatItsWindowsAnnounce) {
    XTermProgram xterm("60x10+40+40");
    TestWindowProgram gtk, kde, plain, dockOnly;
    gtk.open("g", "300 100 300 200 gtkid=org.example.Editor class=editor,Editor", *desktop);
    kde.open("k", "350 150 300 200 kdefile=org.kde.konsole.desktop class=konsole,konsole",
             *desktop);
    plain.open("p", "400 200 300 200 class=plainapp,PlainApp", *desktop);
    dockOnly.open("d", "0 1400 1280 40 type=dock strut=0,0,0,40", *desktop, false);
    const xcb_window_t own = openOwnWindow(*connection, *desktop);
    ASSERT_NE(xterm.window(*desktop), XCB_WINDOW_NONE);

    X11Workspace workspace(desktop);
    struct Case {
        pid_t pid;
        RunningApplication expected;
    };
    const Case cases[] = {
        {xterm.pid(), {xterm.pid(), "XTerm", "XTerm", true}},
        {gtk.pid(), {gtk.pid(), "org.example.Editor", "Editor", true}},
        {kde.pid(), {kde.pid(), "org.kde.konsole", "konsole", true}},
        {plain.pid(), {plain.pid(), "PlainApp", "PlainApp", true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(workspace, c.pid), c.expected) << c.expected.bundleIdentifier;
    }
    // A dock is listed by the manager where it manages docks, but never as regular.
    if (const auto dock = workspace.application(dockOnly.pid())) {
        EXPECT_FALSE(dock->isRegular);
        EXPECT_EQ(dock->bundleIdentifier, "MarvolanTestWindow");
    }
    EXPECT_FALSE(workspace.application(getpid()));
    for (const RunningApplication& application : workspace.runningApplications()) {
        EXPECT_NE(application.processIdentifier, getpid());
    }
    xcb_destroy_window(connection->raw(), own);
    connection->flush();
}

TEST_F(Applications, AnApplicationWindowSpeaksForItsProcessBeforeItsDock) {
    TestWindowProgram program;
    program.open("panel", "0 0 1280 30 type=dock strut=0,0,30,0 class=panel,Panel", *desktop,
                 false);
    program.open("main", "300 300 300 200 gtkid=org.example.Main class=main,Main", *desktop);
    X11Workspace workspace(desktop);
    const auto application = find(workspace, program.pid());
    ASSERT_TRUE(application);
    EXPECT_EQ(application->bundleIdentifier, "org.example.Main");
    EXPECT_TRUE(application->isRegular);
}

namespace {

void writeEntry(const QString& folder, const QString& file, const std::string& text) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile out(folder + "/" + file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace

TEST_F(Applications, InstalledDesktopEntriesNameWhatTheirWindowClassesMatch) {
    static int argc = 1;
    static char name[] = "x11_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv); // lives as long as the test process
    }
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString applications = data.filePath("share/applications");
    writeEntry(applications, "org.example.Viewer.desktop",
               "[Desktop Entry]\nType=Application\nName=Picture Viewer\nExec=viewer\n"
               "StartupWMClass=viewer-main\n");
    writeEntry(applications, "org.example.Editor.desktop",
               "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=editor\n");
    writeEntry(applications, "calculator.desktop",
               "[Desktop Entry]\nType=Application\nName=Calculator\nExec=calc\n");
    setenv("XDG_DATA_DIRS", data.filePath("share").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", data.filePath("home").toLocal8Bit().constData(), 1);
    auto index = std::make_shared<DesktopEntryIndex>();

    TestWindowProgram viewer, editor, calculator, unknown;
    viewer.open("v", "100 100 300 200 class=viewer-main,Viewer-main", *desktop);
    editor.open("e", "150 150 300 200 gtkid=org.example.Editor class=editor,Editor", *desktop);
    calculator.open("c", "200 200 300 200 class=calculator,Calculator", *desktop);
    unknown.open("u", "250 250 300 200 class=mystery,Mystery", *desktop);

    X11Workspace workspace(desktop, desktopEntryNamer(index));
    struct Case {
        pid_t pid;
        const char* identifier;
        const char* name;
    };
    const Case cases[] = {
        {viewer.pid(), "org.example.Viewer", "Picture Viewer"}, // StartupWMClass
        {editor.pid(), "org.example.Editor", "Text Editor"},    // announced id
        {calculator.pid(), "calculator", "Calculator"},         // class matches the id
        {unknown.pid(), "Mystery", "Mystery"},                  // no entry: the class
    };
    for (const Case& c : cases) {
        const auto application = find(workspace, c.pid);
        ASSERT_TRUE(application) << c.identifier;
        EXPECT_EQ(application->bundleIdentifier, c.identifier);
        EXPECT_EQ(application->localizedName, c.name);
    }
}
