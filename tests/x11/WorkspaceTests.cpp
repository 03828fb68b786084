// Running applications on the private session: xterm, test windows that
// announce desktop-file ids, a dock-only process and this test's own window.
#include "TestClients.h"
#include "core/AppRule.h"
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

// Checks how X11Workspace describes the processes that own windows on a live X display:
// identifier, name and whether each counts as regular. The fixture gives each test one connection
// and one desktop over it. A test opens its client windows first, then builds a workspace on that
// desktop and asks for applications by process id, mostly through find, which waits for them to
// appear. Two tests also install desktop entries in a temporary folder and pass a namer built on
// their index; the last one then looks up the built-in width for each identifier the workspace
// returned.
class Applications : public ::testing::Test {
protected:
    void SetUp() override {
        connection = XcbConnection::open();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // pointers without checking them.
        ASSERT_TRUE(connection) << "no X display";
        desktop = std::make_shared<X11Desktop>(connection);
    }
    // Each attempt stores its answer in result before testing it, so the caller gets the last
    // query's answer. If the process never shows up, that is an empty optional, which the caller
    // has to check.
    std::optional<RunningApplication> find(const Workspace& workspace, pid_t pid) {
        std::optional<RunningApplication> result;
        eventually([&] { return (result = workspace.application(pid)).has_value(); });
        return result;
    }
    // Declared before desktop, so the fixture lets go of the desktop first and of the connection
    // it was built on second.
    std::shared_ptr<XcbConnection> connection;
    std::shared_ptr<X11Desktop> desktop;
};

// A managed window of this test process itself.
xcb_window_t openOwnWindow(XcbConnection& connection, X11Desktop& desktop) {
    xcb_connection_t* c = connection.raw();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), 50, 50, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection.screen()->root_visual, 0, nullptr);
    // WM_CLASS is two strings, instance then class, each ended by a null byte. The nulls are
    // appended as characters because a std::string built from one literal would stop at the first
    // null. Here that makes 9 + 1 + 9 + 1 = 20 bytes.
    const std::string wmClass = std::string("x11_tests") + '\0' + "X11_tests" + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    xcb_map_window(c, window);
    // xcb only queues requests; without the flush the map request could still be in the client's
    // buffer while the next line waits for its effect.
    connection.flush();
    // The caller checks that this process is not listed. That check means something only once the
    // manager knows the window, hence the wait.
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
    // Waits on xterm as well before the workspace is built, and fails here with a clear cause if
    // its window never came up.
    ASSERT_NE(xterm.window(*desktop), XCB_WINDOW_NONE);

    X11Workspace workspace(desktop);
    struct Case {
        pid_t pid;
        RunningApplication expected;
    };
    // An announced id gives the identifier, while the name still comes from the class half of
    // WM_CLASS: the gtk window yields org.example.Editor and Editor. The kde window announces a
    // file name, and its .desktop ending must be gone. With no id, the class serves as both,
    // PlainApp and not the instance plainapp.
    const Case cases[] = {
        {xterm.pid(), {xterm.pid(), "XTerm", "XTerm", true}},
        {gtk.pid(), {gtk.pid(), "org.example.Editor", "Editor", true}},
        {kde.pid(), {kde.pid(), "org.kde.konsole", "konsole", true}},
        {plain.pid(), {plain.pid(), "PlainApp", "PlainApp", true}},
    };
    for (const Case& c : cases) {
        // An empty optional never equals a value, so a process that was not found fails here too,
        // and the streamed identifier tells which case it was.
        EXPECT_EQ(find(workspace, c.pid), c.expected) << c.expected.bundleIdentifier;
    }
    // A dock is listed by the manager where it manages docks, but never as regular.
    if (const auto dock = workspace.application(dockOnly.pid())) {
        EXPECT_FALSE(dock->isRegular);
        // The dock's script line has no class option, so the test window's default class name
        // shows through as the identifier.
        EXPECT_EQ(dock->bundleIdentifier, "MarvolanTestWindow");
    }
    // Asked directly, not through find, which would wait for an application that must stay absent.
    // The loop below checks the same exclusion on the full list.
    EXPECT_FALSE(workspace.application(getpid()));
    for (const RunningApplication& application : workspace.runningApplications()) {
        EXPECT_NE(application.processIdentifier, getpid());
    }
    xcb_destroy_window(connection->raw(), own);
    connection->flush();
}

TEST_F(Applications, AnApplicationWindowSpeaksForItsProcessBeforeItsDock) {
    TestWindowProgram program;
    // Both windows belong to one process and the dock opens first. A lookup that settled for the
    // process's first window would answer with the panel, which is not regular, so the
    // expectations below fail unless the main window is preferred.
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

// Returns void because gtest's ASSERT macros need it. A failed assertion marks the test as failed
// but leaves only this function. The file is closed, and so fully written, when out goes out of
// scope.
void writeEntry(const QString& folder, const QString& file, const std::string& text) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile out(folder + "/" + file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.data(), static_cast<qint64>(text.size()));
}

// Desktop entries installed in a data folder of the test's own, the only one
// the index reads; the index watches its folders on the Qt event loop.
struct InstalledEntries {
    InstalledEntries() {
        // QCoreApplication keeps references to argc and argv, so they must last as long as it
        // does; locals would dangle after the constructor returns.
        static int argc = 1;
        static char name[] = "x11_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so a later test in the same run reuses the
        // first one.
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv); // lives as long as the test process
        }
        // Both variables are replaced, so entries installed on the machine or in the user's home
        // cannot change the names. An index has to be built after this object to see the new
        // paths.
        setenv("XDG_DATA_DIRS", data.filePath("share").toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", data.filePath("home").toLocal8Bit().constData(), 1);
    }
    void write(const QString& file, const std::string& text) {
        writeEntry(data.filePath("share/applications"), file, text);
    }
    // Deletes the folder when destroyed. The tests declare this object before the index, so the
    // files outlive it. Tests check isValid before writing anything.
    QTemporaryDir data;
};

} // namespace

TEST_F(Applications, InstalledDesktopEntriesNameWhatTheirWindowClassesMatch) {
    InstalledEntries installed;
    ASSERT_TRUE(installed.data.isValid());
    installed.write("org.example.Viewer.desktop",
                    "[Desktop Entry]\nType=Application\nName=Picture Viewer\nExec=viewer\n"
                    "StartupWMClass=viewer-main\n");
    installed.write("org.example.Editor.desktop",
                    "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=editor\n");
    installed.write("calculator.desktop",
                    "[Desktop Entry]\nType=Application\nName=Calculator\nExec=calc\n");
    // Built after the variables are set and the entries are written, so the test does not depend
    // on the index noticing a later change.
    auto index = std::make_shared<DesktopEntryIndex>();

    TestWindowProgram viewer, editor, calculator, unknown;
    viewer.open("v", "100 100 300 200 class=viewer-main,Viewer-main", *desktop);
    editor.open("e", "150 150 300 200 gtkid=org.example.Editor class=editor,Editor", *desktop);
    calculator.open("c", "200 200 300 200 class=calculator,Calculator", *desktop);
    unknown.open("u", "250 250 300 200 class=mystery,Mystery", *desktop);

    // The namer is what brings the entries in. The earlier tests leave it out and get the window
    // class as the name, where this one expects the entry's Name line.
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

namespace {

// One application as Debian (or Ubuntu) installs it: its desktop entry's file
// and lines, what its window announces, the identifier the running
// applications give it, and the built-in width that identifier gets.
struct PackagedApplication {
    // In each row below the expected identifier is this file name without .desktop, even where the
    // window announces only a class.
    const char* file;
    // Only the lines that differ; the test puts the group header and the Type line in front.
    const char* entry;
    const char* window; // test-window options
    const char* identifier;
    double width;
};

// The rows cover different ways to an entry. The two xterm rows share the instance xterm and
// differ only in class, so StartupWMClass must tell them apart. The snap's class firefox does not
// equal its file name firefox_firefox and needs StartupWMClass too. Caja is marked NoDisplay yet
// must still be named by its entry: the bare class would give Caja, not caja.
const PackagedApplication kPackagedApplications[] = {
    // Terminals.
    {"debian-xterm.desktop", "Name=XTerm\nExec=xterm\nStartupWMClass=XTerm\n", "class=xterm,XTerm",
     "debian-xterm", 1100},
    {"debian-uxterm.desktop", "Name=UXTerm\nExec=uxterm\nStartupWMClass=UXTerm\n",
     "class=xterm,UXTerm", "debian-uxterm", 1100},
    {"org.gnome.Terminal.desktop", "Name=Terminal\nExec=gnome-terminal --window\n",
     "gtkid=org.gnome.Terminal class=gnome-terminal-server,Gnome-terminal", "org.gnome.Terminal",
     1100},
    {"org.gnome.Console.desktop", "Name=Console\nExec=kgx\n",
     "gtkid=org.gnome.Console class=kgx,Kgx", "org.gnome.Console", 1100},
    {"org.kde.konsole.desktop", "Name=Konsole\nExec=konsole\n",
     "kdefile=org.kde.konsole class=konsole,konsole", "org.kde.konsole", 1100},
    {"xfce4-terminal.desktop", "Name=Xfce Terminal\nExec=xfce4-terminal\n",
     "class=xfce4-terminal,Xfce4-terminal", "xfce4-terminal", 1100},
    {"Alacritty.desktop", "Name=Alacritty\nExec=alacritty\nStartupWMClass=Alacritty\n",
     "class=Alacritty,Alacritty", "Alacritty", 1100},
    {"kitty.desktop", "Name=kitty\nExec=kitty\n", "class=kitty,kitty", "kitty", 1100},
    {"com.gexperts.Tilix.desktop", "Name=Tilix\nExec=tilix\n",
     "gtkid=com.gexperts.Tilix class=tilix,Tilix", "com.gexperts.Tilix", 1100},
    // Browsers; Ubuntu's Firefox is a snap.
    {"firefox-esr.desktop", "Name=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\n",
     "class=Navigator,firefox-esr", "firefox-esr", 1440},
    {"firefox_firefox.desktop",
     "Name=Firefox Web Browser\nExec=/snap/bin/firefox %u\nStartupWMClass=firefox\n",
     "class=Navigator,firefox", "firefox_firefox", 1440},
    {"chromium.desktop", "Name=Chromium\nExec=/usr/bin/chromium %U\n", "class=chromium,Chromium",
     "chromium", 1440},
    {"org.gnome.Epiphany.desktop", "Name=Web\nExec=epiphany %U\n",
     "gtkid=org.gnome.Epiphany class=epiphany,Epiphany", "org.gnome.Epiphany", 1440},
    // File managers.
    {"org.gnome.Nautilus.desktop", "Name=Files\nExec=nautilus --new-window %U\n",
     "gtkid=org.gnome.Nautilus class=org.gnome.Nautilus,Org.gnome.Nautilus", "org.gnome.Nautilus",
     1200},
    {"thunar.desktop", "Name=Thunar File Manager\nExec=thunar %F\n", "class=thunar,Thunar",
     "thunar", 1200},
    {"org.kde.dolphin.desktop", "Name=Dolphin\nExec=dolphin %u\n",
     "kdefile=org.kde.dolphin class=dolphin,dolphin", "org.kde.dolphin", 1200},
    {"caja.desktop", "Name=Caja\nExec=caja -n\nNoDisplay=true\n", "class=caja,Caja", "caja", 1200},
    {"nemo.desktop", "Name=Files\nExec=nemo %U\n", "class=nemo,Nemo", "nemo", 1200},
    {"pcmanfm.desktop", "Name=File Manager PCManFM\nExec=pcmanfm %U\n", "class=pcmanfm,Pcmanfm",
     "pcmanfm", 1200},
    // Word processors and editors.
    {"libreoffice-writer.desktop",
     "Name=LibreOffice Writer\nExec=libreoffice --writer %U\nStartupWMClass=libreoffice-writer\n",
     "class=libreoffice,libreoffice-writer", "libreoffice-writer", 900},
    {"abiword.desktop", "Name=AbiWord\nExec=abiword %U\n", "class=abiword,Abiword", "abiword", 900},
    {"org.gnome.gedit.desktop", "Name=Text Editor\nExec=gedit %U\n",
     "gtkid=org.gnome.gedit class=gedit,Gedit", "org.gnome.gedit", 900},
    {"org.kde.kwrite.desktop", "Name=KWrite\nExec=kwrite %U\n",
     "kdefile=org.kde.kwrite class=kwrite,kwrite", "org.kde.kwrite", 900},
};

} // namespace

// The built-in widths go by the identifiers the running applications really
// give: with the desktop entries installed as the distribution ships them
// (all at once, as on a machine that has them all), each application's
// window names it by its entry, and that name must still find its width.
TEST_F(Applications, BuiltInWidthsReachApplicationsByTheNamesTheirPackagesGive) {
    InstalledEntries installed;
    ASSERT_TRUE(installed.data.isValid());
    for (const PackagedApplication& application : kPackagedApplications) {
        installed.write(QString::fromUtf8(application.file),
                        std::string("[Desktop Entry]\nType=Application\n") + application.entry);
    }
    auto index = std::make_shared<DesktopEntryIndex>();

    // Applications are looked up by process id, so each row needs a process of its own. The
    // pointers keep every program at a fixed address while the vector grows.
    std::vector<std::unique_ptr<TestWindowProgram>> programs;
    int x = 0;
    for (const PackagedApplication& application : kPackagedApplications) {
        auto& program = programs.emplace_back(std::make_unique<TestWindowProgram>());
        program->open("w", std::to_string(40 + x) + " 60 300 200 " + application.window, *desktop);
        // Staggers the left edges: 40, 80 and so on up to 800 for the twentieth window, then 40
        // again.
        x = (x + 40) % 800;
    }
    X11Workspace workspace(desktop, desktopEntryNamer(index));
    // Programs were opened in table order, so one index serves both lists.
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const PackagedApplication& expected = kPackagedApplications[i];
        const auto application = find(workspace, programs[i]->pid());
        ASSERT_TRUE(application) << expected.file;
        EXPECT_EQ(application->bundleIdentifier, expected.identifier) << expected.file;
        // Uses the identifier the workspace returned, not the expected one, so the width is tested
        // on the same path as in real use.
        EXPECT_EQ(BuiltInAppRules::defaultMaxWidth(application->bundleIdentifier),
                  WindowLimit::points(expected.width))
            << application->bundleIdentifier;
    }
}
