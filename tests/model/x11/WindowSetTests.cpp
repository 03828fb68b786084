// Window sets end to end on a real X server: captured, the clients started
// again and restored; restored on the display they were captured on, and on
// a monitor of another class; after a display unplugged and plugged again and
// after a wake, each settled once as the shell settles them; with applications
// launched from an installed desktop entry; and against a runaway title
// pattern. Sleeps run on the real clock here.
#include "EventLoopWait.h"
#include "RealDesktop.h"

#include "core/MarvolanLog.h"
#include "model/Scheduler.h"
#include "model/WindowSetPlan.h"
#include "platform/freedesktop/DesktopEntryIndex.h"
#include "platform/freedesktop/DesktopEntryLauncher.h"
#include "platform/freedesktop/LogindSleepSource.h"
#include "platform/x11/X11ScreenChangeSource.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>

namespace marvolan {

using namespace marvolan::testing;

namespace {

// Origin and size may each be off by one pixel, so a right or bottom edge may be off by two:
// widths 426 and 427 pass, 426 and 428 do not.
bool near(const Rect& a, const Rect& b) {
    return std::abs(a.minX() - b.minX()) <= 1 && std::abs(a.minY() - b.minY()) <= 1 &&
           std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
}

// The arguments a process was started with.
std::vector<std::string> commandLine(pid_t pid) {
    // A process that has already ended leaves nothing to open; the bytes then stay empty and so
    // does the returned list, which the caller has to check before it takes the first argument.
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string current;
    for (const char c : bytes) {
        if (c == '\0') {
            // A zero byte ends each argument, so an empty argument is kept as an empty string. The
            // exchange hands the collected text over and leaves the buffer empty for the next one.
            arguments.push_back(std::exchange(current, {}));
        } else {
            current += c;
        }
    }
    return arguments;
}

class RealWindowSets : public RealDesktop {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        // Installed applications come from this folder alone.
        ASSERT_TRUE(QDir(data.path()).mkpath("applications"));
        // XDG_DATA_HOME is searched as well as XDG_DATA_DIRS, so it has to lead away from the
        // user's own folder too. Both are set before the index is created below.
        qputenv("XDG_DATA_HOME", data.filePath("home").toUtf8());
        qputenv("XDG_DATA_DIRS", data.path().toUtf8());
        RealDesktop::SetUp();
        // An ASSERT that fails in the base's SetUp returns from that function alone; without this
        // check the rest would run on a desktop that was not set up.
        if (HasFatalFailure()) {
            return;
        }
        index = std::make_shared<DesktopEntryIndex>();
        launcher = std::make_unique<DesktopEntryLauncher>(index);
        // The scheduler and the launcher have to be in the services before restart(), and the
        // launcher needs the index, hence the order of these lines.
        services.scheduler = &scheduler;
        services.launcher = launcher.get();
        restart();
    }
    // The model goes first: it holds the scheduler and the launcher.
    void TearDown() override { model.reset(); }

    // Three equal columns without gaps, active on the pointer's screen.
    Grid threeColumns() {
        // The grid becomes active on the screen under the pointer, so a test calls pointAt first
        // and the geometry is read again here before the grid is made.
        model->refreshDisplayGeometry();
        const auto id = model->createCustomGrid("Three", {1, 1, 1}, {1});
        EXPECT_TRUE(id);
        // A copy, so the test can go on computing expected frames from the grid as it was created.
        const Grid grid = *model->grid(*id);
        model->selectGrid(grid);
        return grid;
    }
    // The frames keep the order of the placement cells, so with threeColumns() index i is column
    // i. Screen 0 is LEFT and screen 1 is RIGHT throughout the tests.
    std::vector<Rect> cellFrames(const Grid& grid, std::size_t screen) {
        std::vector<Rect> frames;
        for (const ResolvedCell& cell : model->placementCells(grid, screen, model->screens())) {
            frames.push_back(cell.frame);
        }
        return frames;
    }
    // A window without a visible frame yields the null rectangle, so a test fails in its
    // comparison and can still describe what it got.
    Rect frame(xcb_window_t window) const {
        return desktop->visibleFrame(window).value_or(Rect::null());
    }
    ::testing::AssertionResult messageStarting(const std::string& prefix) {
        // A message left from an earlier action satisfies this at once. A test that expects the
        // same prefix twice therefore clears lastActionMessage before the second action.
        if (runEventsUntil([&] { return model->lastActionMessage->starts_with(prefix); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "last message: " << *model->lastActionMessage;
    }
    // Three titled windows of one application on RIGHT, each in its own
    // column but not filling it, captured as "Desk".
    std::vector<xcb_window_t> openThree(TestWindowProgram& program, const std::string& where) {
        // RIGHT starts at x 1280 and is 1280 wide, so its columns are about 427 wide and begin
        // near 1280, 1707 and 2133; the windows at 1300, 1750 and 2200 lie in one each. For LEFT
        // they overlap near the corner, away from the places a restore gives them.
        const std::vector<std::string> geometry =
            where == "RIGHT"
                ? std::vector<std::string>{"1300 100 300 300", "1750 400 300 300",
                                           "2200 800 300 300"}
                : std::vector<std::string>{"20 20 200 200", "60 60 200 200", "100 100 200 200"};
        const char* titles[] = {"Alpha", "Beta", "Gamma"};
        std::vector<xcb_window_t> windows;
        for (std::size_t i = 0; i < 3; ++i) {
            // All three share one class, so the title is what tells them apart when the set is
            // captured and matched again.
            windows.push_back(program.open(
                titles[i], geometry[i] + " class=sets,Sets title=" + titles[i], *desktop));
        }
        return windows;
    }
    Layout captureDesk() {
        model->captureLayout("Desk");
        EXPECT_TRUE(messageStarting("Saved layout “Desk” with 3 windows"));
        // The new layout is taken from the end of the model's list and returned as a copy; a test
        // may change the copy and apply it without touching the saved one.
        return model->layouts->back();
    }
    // Pass the value logEnd() gave just before the action, so that lines from earlier steps of the
    // same test are left out. With nothing logged since, the result is empty.
    std::vector<std::string> logSince(std::size_t start) const {
        std::vector<std::string> lines;
        const auto entries = MarvolanLogStore::shared().entries();
        for (std::size_t i = start; i < entries.size(); ++i) {
            lines.push_back(entries[i].message);
        }
        return lines;
    }
    static std::size_t logEnd() { return MarvolanLogStore::shared().entries().size(); }
    // Calls the model once the displays have been quiet for 2.5 s, as the
    // shell's settle task does.
    void settleInto(bool isWake) {
        // Starting a running QTimer begins its interval anew, so a burst of notices ends in one
        // timeout: notices at 0, 1 and 2 s fire once, at 4.5 s. Each call of settleInto adds
        // another connection, so a test calls it once.
        settle.setSingleShot(true);
        settle.setInterval(2500);
        QObject::connect(&settle, &QTimer::timeout, [this, isWake] {
            // The cached displays have to go first, or the model would place windows by the
            // monitors from before the change.
            displays->dropCaches();
            model->handleDisplayConfigurationChange(isWake);
            // Counted last, so a test that sees the new count knows the model's handler has
            // already returned.
            ++settled;
        });
    }

    QTemporaryDir data;
    // Members of this class are destroyed before those of its base, so a model still alive then
    // would hold a scheduler and a launcher that are gone; TearDown resets it beforehand.
    QtScheduler scheduler;
    std::shared_ptr<DesktopEntryIndex> index;
    std::unique_ptr<DesktopEntryLauncher> launcher;
    QTimer settle;
    // Number of settles so far. Tests compare it for equality, so a second settle after one change
    // shows up as a failure.
    int settled = 0;
};

} // namespace

// The first program ends with its scope, so the restore cannot rely on window or process numbers
// and has to find the new windows by title.
TEST_F(RealWindowSets, RestoredByNameAfterItsClientsStartAgain) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    pointAt(1900, 700);
    const Grid grid = threeColumns();
    const auto columns = cellFrames(grid, 1);
    ASSERT_EQ(columns.size(), 3u);
    {
        TestWindowProgram program;
        openThree(program, "RIGHT");
        const Layout saved = captureDesk();
        EXPECT_EQ(saved.entries[0].windowMatcher.kind, WindowMatcher::Kind::titleContains);
    }
    // New processes, new window numbers, all on LEFT.
    TestWindowProgram again;
    const auto windows = openThree(again, "LEFT");
    // The name is written in another case on purpose: the lookup ignores case, and the message
    // shows the name as it was saved.
    model->applyLayout(std::string("dESK"));
    ASSERT_TRUE(messageStarting("Layout “Desk” restored"));
    EXPECT_EQ(*model->lastActionMessage, "Layout “Desk” restored — 3 of 3 windows");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(frame(windows[i]), columns[i]))
            << i << ": " << describe(frame(windows[i])) << " not " << describe(columns[i]);
    }
}

TEST_F(RealWindowSets, ScoredOntoTheCapturedDisplayThenAdaptedToAnotherMonitor) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    pointAt(1900, 700);
    const Grid grid = threeColumns();
    TestWindowProgram program;
    const auto windows = openThree(program, "RIGHT");
    captureDesk();

    // The pointer on LEFT: the set still goes to RIGHT, where it was made.
    pointAt(300, 700);
    // Taken after the capture and the pointer's move, so that the score lines read below come from
    // this restore alone.
    std::size_t start = logEnd();
    model->applyLayout(std::string("Desk"));
    ASSERT_TRUE(messageStarting("Layout “Desk” restored"));
    EXPECT_EQ(*model->lastActionMessage, "Layout “Desk” restored — 3 of 3 windows");
    std::vector<std::string> scores;
    for (const std::string& line : logSince(start)) {
        if (line.starts_with("Display match for layout") || line.starts_with("No display")) {
            scores.push_back(line);
        }
    }
    // One score line for each of the two displays, in screen order. For LEFT the value is left
    // open; RIGHT, where the set was captured, has to reach the full 1.0.
    ASSERT_EQ(scores.size(), 2u);
    const auto all = model->screens();
    EXPECT_TRUE(scores[0].starts_with("Display match for layout ‘Desk’: " + all[0].localizedName +
                                      " scored "));
    EXPECT_EQ(scores[1], "Display match for layout ‘Desk’: " + all[1].localizedName + " scored " +
                             formattedScore(1.0));
    const auto columns = cellFrames(grid, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(frame(windows[i]), columns[i]))
            << i << ": " << describe(frame(windows[i]));
    }

    // RIGHT becomes a small 4:3 monitor, too narrow for three columns.
    xrandr({"--delmonitor", "RIGHT"});
    // The form is pixels/millimetres for width and height, then the position; "none" ties the
    // monitor to no output. Three columns on 1024 pixels would be about 341 wide each, two are
    // 512.
    xrandr({"--setmonitor", "RIGHT", "1024/270x768/203+1280+0", "none"});
    // The caches are dropped on each try, as otherwise the old monitor list could be read again
    // and the wait would not see the change.
    ASSERT_TRUE(eventually([&] {
        displays->dropCaches();
        const auto now = model->screens();
        return now.size() == 2 && now[1].frame.width() == 1024;
    }));
    // This point lies inside the smaller RIGHT, which spans x 1280 to 2304 and y 0 to 768.
    pointAt(1500, 300);
    model->refreshDisplayGeometry();
    // The restore above left a message with the same prefix, which would end the next wait before
    // this restore has finished.
    model->lastActionMessage = "";
    start = logEnd();
    model->applyLayout(std::string("Desk"));
    ASSERT_TRUE(messageStarting("Layout “Desk” restored"));
    EXPECT_EQ(*model->lastActionMessage, "Layout “Desk” restored — 3 of 3 windows");
    const auto lines = logSince(start);
    const auto descriptor = screens::effectiveDescriptor(1, model->screens(), false);
    // The expected grid comes from the same adaptation the model is to use; the check for two
    // columns makes sure that it really had to drop one.
    const Grid adapted = grid.adapted(descriptor, kMinUsableColumnWidth).grid;
    ASSERT_EQ(adapted.columnCount(), 2);
    // RIGHT was 1280 by 1440 at capture, taller than wide, hence "from portrait". The new class is
    // computed, not written out.
    const std::string remapped = "Layout ‘Desk’ remapped from portrait to " +
                                 std::string(rawValue(DisplayClassifier::classify(descriptor))) +
                                 " using grid Three";
    EXPECT_NE(std::find(lines.begin(), lines.end(), remapped), lines.end());
    // Cell paths count from zero: the third column, [2], no longer exists, so its window goes to
    // the last one left, [1]. Gamma therefore shares the right half with Beta in the checks below.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Remapped missing cell path [2] to [1]"),
              lines.end());
    const auto halves = cellFrames(adapted, 1);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_TRUE(near(frame(windows[0]), halves[0])) << describe(frame(windows[0]));
    EXPECT_TRUE(near(frame(windows[1]), halves[1])) << describe(frame(windows[1]));
    EXPECT_TRUE(near(frame(windows[2]), halves[1])) << describe(frame(windows[2]));
}

TEST_F(RealWindowSets, AReplugSettlesOnceAndBringsTheWindowsBack) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    pointAt(1900, 700);
    const Grid grid = threeColumns();
    TestWindowProgram program;
    const auto windows = openThree(program, "RIGHT");
    const Layout saved = captureDesk();
    // The first flag restores the set after a display change, the second after a wake; here the
    // first alone is set.
    model->setLayoutAutomation(saved.id, true, false);
    pointAt(300, 700);
    // Both lists are computed while both monitors exist, since screen 1 is gone once RIGHT is
    // deleted.
    const auto right = cellFrames(grid, 1);
    const auto left = cellFrames(grid, 0);

    auto source = X11ScreenChangeSource::open();
    ASSERT_NE(source, nullptr);
    settleInto(false);
    // What changed does not matter here; each notice just restarts the quiet period.
    source->setHandler([this](const ScreenChange&) { settle.start(); });

    // Unplugged: the set goes to the display that is left.
    xrandr({"--delmonitor", "RIGHT"});
    ASSERT_TRUE(runEventsUntil([&] { return settled == 1; }));
    ASSERT_TRUE(messageStarting("Layout “Desk” restored"));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(frame(windows[i]), left[i])) << i << ": " << describe(frame(windows[i]));
    }

    // Plugged in again: back on RIGHT. Only LEFT, an output's monitor, was
    // left, so nothing polls the monitors: the notice a plugged output sends
    // tells (here a mode added to LEFT's output stands in for it).
    model->lastActionMessage = "";
    xrandr({"--setmonitor", "RIGHT", "1280/338x1440/381+1280+0", "none"});
    xrandr({"--newmode", "marvolan-replug", "10", "100", "101", "102", "103", "100", "101", "102",
            "103"});
    // Adding the mode to the output does not switch to it, so LEFT keeps its size and the expected
    // frames stay valid.
    xrandr({"--addmode", "screen", "marvolan-replug"});
    ASSERT_TRUE(runEventsUntil([&] { return settled == 2; }));
    ASSERT_TRUE(messageStarting("Layout “Desk” restored"));
    EXPECT_EQ(*model->lastActionMessage, "Layout “Desk” restored — 3 of 3 windows");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(frame(windows[i]), right[i])) << i << ": " << describe(frame(windows[i]));
    }
    runEventsFor(500);
    EXPECT_EQ(settled, 2);
}

TEST_F(RealWindowSets, AWakeFromLogindRestoresTheSetFlaggedForIt) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    // A bus daemon of the test's own is the system bus, a connection on it
    // logind.
    QProcess daemon;
    // The daemon picks its own address and prints it on standard output, from where it is read
    // below.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted());
    // Waits for a whole line, as the address may arrive in pieces. A timeout or an early end of
    // the daemon makes waitForReadyRead return false and ends the loop; the check for an empty
    // address then fails the test.
    while (!daemon.canReadLine() && daemon.waitForReadyRead(20000)) {
    }
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Has to be set before the first use of QDBusConnection::systemBus(), because Qt opens that
    // connection once and keeps it for the process.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    QDBusConnection logind = QDBusConnection::connectToBus(address, "stand-in-logind");
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    // logind sends PrepareForSleep with true before the sleep and with false after it, so false is
    // the wake.
    const auto wake = [&] {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << false;
        ASSERT_TRUE(logind.send(signal));
    };
    {
        // The inner scope ends the source and its subscription before the bus is taken down at the
        // end of the test.
        LogindSleepSource source; // on the system bus
        ASSERT_TRUE(source.isListening());
        // A blocking call on the source's own connection. The bus handles the messages of one
        // connection in order, so once the reply is here the subscription sent before it is in
        // force and the first signal cannot be missed.
        QDBusConnection::systemBus().interface()->serviceOwner("org.freedesktop.DBus");
        settleInto(true);
        source.setWakeHandler([this] { settle.start(); });

        pointAt(1900, 700);
        const Grid grid = threeColumns();
        TestWindowProgram program;
        const auto windows = openThree(program, "RIGHT");
        Layout saved = captureDesk();
        // Flagged for display changes but not for wakes: the first wake has to leave the set alone
        // and end with the plain configuration message.
        model->setLayoutAutomation(saved.id, true, false);
        model->lastActionMessage = "";
        wake();
        ASSERT_TRUE(runEventsUntil([&] { return settled == 1; }));
        EXPECT_EQ(*model->lastActionMessage, "Display configuration updated");

        // The flags are swapped, and the same signal now restores the set.
        model->setLayoutAutomation(saved.id, false, true);
        wake();
        ASSERT_TRUE(runEventsUntil([&] { return settled == 2; }));
        ASSERT_TRUE(messageStarting("Layout “Desk” restored"));
        EXPECT_EQ(*model->lastActionMessage, "Layout “Desk” restored — 3 of 3 windows");
        const auto columns = cellFrames(grid, 1);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(near(frame(windows[i]), columns[i])) << describe(frame(windows[i]));
        }
    }
    QDBusConnection::disconnectFromBus("stand-in-logind");
    daemon.terminate();
    daemon.waitForFinished();
}

TEST_F(RealWindowSets, LaunchesAnInstalledEntryWithItsOwnArgumentsAndNoShell) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    {
        // The block closes the stream, so the whole entry is on disk before the index is rebuilt.
        std::ofstream entry(
            data.filePath("applications/marvolan-launch-test.desktop").toStdString());
        // The quoted title holds a semicolon and blanks and has to arrive as one argument. The
        // sleep keeps the terminal open long enough to be found and measured.
        entry << "[Desktop Entry]\nType=Application\nName=Launch Test\n"
                 "Exec=xterm -class LaunchTest -T \"Launched; with blank\" -e sleep 60\n"
                 "StartupWMClass=LaunchTest\n";
    }
    // The index was created in SetUp, before this entry was written.
    index->rebuild();
    pointAt(1900, 700);
    const Grid grid = threeColumns();
    Layout set;
    set.id = Uuid::random();
    set.name = "Launch";
    set.sourceDisplayClass = *model->displayClass;
    // One entry that can be launched, matched through its StartupWMClass, and two that cannot: an
    // id with a slash and one that is not installed.
    set.entries = {{"LaunchTest", WindowMatcher::any(), LayoutTarget::cell(grid.id, {{1}})},
                   {"bad/id", WindowMatcher::any(), LayoutTarget::cell(grid.id, {{0}})},
                   {"org.example.none", WindowMatcher::any(), LayoutTarget::cell(grid.id, {{0}})}};
    set.launchMissingApps = true;
    set.ignoreMissingApps = true;
    const std::size_t start = logEnd();
    model->applyLayout(set);
    ASSERT_TRUE(messageStarting("Layout “Launch” restored"));
    // With ignoreMissingApps the total leaves out what did not come, so it is 1 of 1. The message
    // names bad/id alone, while the log has to hold an error for both ids.
    EXPECT_EQ(*model->lastActionMessage,
              "Layout “Launch” restored — 1 of 1 windows (bad/id didn’t respond)");
    const auto lines = logSince(start);
    for (const char* id : {"bad/id", "org.example.none"}) {
        EXPECT_NE(
            std::find(lines.begin(), lines.end(),
                      std::string("Error: Layout ‘Launch’ could not find ") + id + " to launch it"),
            lines.end())
            << id;
    }

    std::optional<xcb_window_t> launched;
    for (const xcb_window_t window : desktop->stackingTopmostFirst()) {
        // The window is found by its class, since the test never learns the process number from
        // the launcher.
        if (desktop->applicationHints(window).wmClassName == "LaunchTest") {
            launched = window;
        }
    }
    ASSERT_TRUE(launched);
    const auto pid = desktop->processIdentifier(*launched);
    ASSERT_TRUE(pid);
    // At the cell's corner, as large as xterm's character cells let it be.
    const Rect placed = frame(*launched);
    // Path [1] is the middle column.
    const Rect cell = cellFrames(grid, 1)[1];
    // xterm sizes itself in whole characters, so it may fall short of the cell by up to 30 pixels
    // in each direction; near() would be too strict here.
    EXPECT_TRUE(std::abs(placed.minX() - cell.minX()) <= 1 &&
                std::abs(placed.minY() - cell.minY()) <= 1 &&
                cell.insetBy(-1, -1).contains(placed.center()) &&
                placed.width() > cell.width() - 30 && placed.height() > cell.height() - 30)
        << describe(placed) << " in " << describe(cell);
    // Read before the signal below, because the entry in /proc goes away with the process.
    auto arguments = commandLine(*pid);
    ::kill(*pid, SIGTERM);
    ASSERT_FALSE(arguments.empty());
    // Just the ending is compared, so a full path to the program passes as well.
    EXPECT_TRUE(arguments.front().ends_with("xterm")) << arguments.front();
    arguments.erase(arguments.begin());
    // Compared as a whole list: a shell or a split at blanks would break up the title or add
    // arguments.
    EXPECT_EQ(arguments, (std::vector<std::string>{"-class", "LaunchTest", "-T",
                                                   "Launched; with blank", "-e", "sleep", "60"}));
}

TEST_F(RealWindowSets, AnAbsentApplicationIsWaitedForAndNamed) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    pointAt(1900, 700);
    threeColumns();
    TestWindowProgram program;
    openThree(program, "RIGHT");
    Layout set = captureDesk();
    // Alpha and Beta stay; an application that is not running takes the place of Gamma, with a
    // target known to be valid.
    set.entries.resize(2);
    set.entries.push_back({"org.example.absent", WindowMatcher::any(), set.entries[0].target});
    // The flag changes the total and nothing else: 2 of 2 when missing applications are ignored, 2
    // of 3 when they count. The absent one is named either way.
    for (const bool ignoreMissing : {true, false}) {
        set.ignoreMissingApps = ignoreMissing;
        model->lastActionMessage = "";
        const auto started = std::chrono::steady_clock::now();
        model->applyLayout(set);
        ASSERT_TRUE(messageStarting("Layout “Desk” restored"));
        // A lower bound, to show that the restore really waited for the application before it gave
        // up on it.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
        EXPECT_EQ(*model->lastActionMessage, std::string("Layout “Desk” restored — 2 of ") +
                                                 (ignoreMissing ? "2" : "3") +
                                                 " windows (org.example.absent didn’t respond)");
    }
}

TEST_F(RealWindowSets, ARunawayTitlePatternCostsAboutOneTimeLimit) {
    pointAt(1900, 700);
    const Grid grid = threeColumns();
    TestWindowProgram program;
    for (int i = 0; i < 50; ++i) {
        // Forty times "a" and then "!". The pattern below can split the run of letters in 2^39
        // ways, and the "!" makes each of them fail, so a backtracking matcher does not finish in
        // useful time.
        program.open(std::string("w").append(std::to_string(i)),
                     std::to_string(1300 + i * 10) +
                         " 100 200 200 class=sets,Sets title=" + std::string(40, 'a') + "!",
                     *desktop);
    }
    Layout set;
    set.id = Uuid::random();
    set.name = "Runaway";
    set.sourceDisplayClass = *model->displayClass;
    // Five equal entries against fifty windows make 250 possible matches.
    set.entries.assign(
        5, {"Sets", WindowMatcher::titlePattern("^(a+)+$"), LayoutTarget::cell(grid.id, {{0}})});
    set.ignoreMissingApps = true;
    const auto started = std::chrono::steady_clock::now();
    model->applyLayout(set);
    ASSERT_TRUE(messageStarting("Layout “Runaway” restored"));
    // Every window of the set's application is there, so nothing is waited
    // for; without the cut-off this takes 5 x 50 time limits.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // No title matches, so no window is placed, and with ignoreMissingApps the total drops to 0 as
    // well. The application is named once although five entries refer to it.
    EXPECT_EQ(*model->lastActionMessage,
              "Layout “Runaway” restored — 0 of 0 windows (Sets didn’t respond)");
}

} // namespace marvolan
