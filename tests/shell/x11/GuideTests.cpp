// The welcome guide of the marvolan executable in a private X session, read
// and pressed by name over a private accessibility bus as assistive
// technology would: waiting for a window manager, the starting-grid cards and
// the tray menu's check, the practice windows and their Deal, the start-up
// choices and finishing. What is expected of openbox alone says so.

#include "HandsOn.h"
#include "ShellProcesses.h"
#include "TitleButtons.h"
#include "atspi/AccessibilityBus.h"
#include "platform/atspi/AtspiClient.h"
#include "x11/ManagerGeometry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <deque>

namespace marvolan::testing {
namespace {

const QString kMarvolan = QStringLiteral(MARVOLAN_PROGRAM);
const QString kWelcome = QStringLiteral("Welcome to Marvolan");
const std::array<QString, 3> kPracticeTitles{QStringLiteral("Practice Mail"),
                                             QStringLiteral("Practice Notes"),
                                             QStringLiteral("Practice Browser")};
constexpr std::chrono::milliseconds kCallTimeout{2000};

// The guide's widgets as assistive technology sees them.
class GuideUi {
public:
    explicit GuideUi(qint64 pid)
        : ui_(pid) {}
    // Showing objects whose name passes the test, in tree order; hidden
    // pages and windows are not entered.
    std::vector<std::pair<AtspiObject, QString>>
    showing(const std::function<bool(const QString&)>& match) const {
        std::vector<QString> names;
        const auto objects = ui_.showing([&](const std::string& name) {
            const QString text = QString::fromStdString(name);
            const bool wanted = match(text);
            if (wanted) {
                names.push_back(text);
            }
            return wanted;
        });
        std::vector<std::pair<AtspiObject, QString>> found;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            found.emplace_back(objects[i], names[i]);
        }
        return found;
    }
    std::optional<AtspiObject> find(const QString& name) const {
        const auto all = showing([&](const QString& n) { return n == name; });
        return all.empty() ? std::nullopt : std::optional(all.front().first);
    }
    bool shows(const QString& name) const { return find(name).has_value(); }
    bool press(const QString& name) const {
        const auto object = find(name);
        return object && ui_.client().press(*object, kCallTimeout).ok();
    }
    bool isChecked(const QString& name) const {
        const auto object = find(name);
        return object && ui_.client().hasState(*object, AtspiState::checked, kCallTimeout).value;
    }
    // The names of the starting-grid cards, in the row's order.
    QStringList cards() const {
        QStringList names;
        for (const auto& [object, name] : showing(isCard)) {
            names << name.mid(4).chopped(QStringLiteral(" as the starting grid").size());
        }
        return names;
    }
    static bool isCard(const QString& name) {
        return name.startsWith(QStringLiteral("Use ")) &&
               name.endsWith(QStringLiteral(" as the starting grid"));
    }
    static QString card(const QString& grid) {
        return QStringLiteral("Use %1 as the starting grid").arg(grid);
    }

private:
    ProgramUi ui_;
};

// Marvolan with its accessibility on, over the session's accessibility bus.
struct WelcomeGuideSession : ::testing::Test {
    AccessibilityBus bus;

    void SetUp() override { ASSERT_TRUE(bus.isReady()); }

    static std::unique_ptr<Started> startMarvolan() {
        return std::make_unique<Started>(
            kMarvolan, QStringList{},
            QStringList{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")});
    }

    // One landscape monitor of 1920 × 1080 points, the standard class, in
    // place of the session's two.
    static void useOneLandscapeMonitor() {
        for (const char* name : {"RIGHT", "LEFT"}) {
            run(QStringLiteral("xrandr"),
                {QStringLiteral("--delmonitor"), QString::fromLatin1(name)});
        }
        run(QStringLiteral("xrandr"),
            {QStringLiteral("--setmonitor"), QStringLiteral("*MAIN"),
             QStringLiteral("1920/600x1080/340+0+0"), QStringLiteral("screen")});
        // icewm reads the monitors when it starts (a monitor set this way
        // tells it nothing) and moves a window that fits in one of them back
        // inside it: the right half of this display would be pushed into
        // the session's left monitor. Restarted, it works with this one.
        // The manager that restarts names itself again on the root.
        if (qEnvironmentVariable("MARVOLAN_TEST_WM") == QStringLiteral("icewm")) {
            const QString check = QStringLiteral("_NET_SUPPORTING_WM_CHECK");
            run(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("-remove"), check});
            ASSERT_EQ(run(QStringLiteral("icewm"), {QStringLiteral("--restart")}), 0);
            ASSERT_TRUE(waitUntil([&] {
                return output(QStringLiteral("xprop"), {QStringLiteral("-root"), check})
                    .contains(QStringLiteral("# "));
            }));
        }
    }

    static QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
};

int field(const QString& info, const QString& label) {
    const auto at = info.indexOf(label);
    return at < 0 ? 0
                  : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

// A client window's place on the root.
QRect clientGeometry(const QString& id) {
    const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    return QRect(field(info, QStringLiteral("Absolute upper-left X:")),
                 field(info, QStringLiteral("Absolute upper-left Y:")),
                 field(info, QStringLiteral("Width:")), field(info, QStringLiteral("Height:")));
}

// The client grown by the manager's frame extents.
QRect outerGeometry(const QString& id) {
    const QString extents = output(QStringLiteral("xprop"), {QStringLiteral("-id"), id,
                                                             QStringLiteral("_NET_FRAME_EXTENTS")})
                                .section(QStringLiteral(" = "), 1)
                                .trimmed();
    const QStringList e = extents.split(QStringLiteral(", "));
    const QRect client = clientGeometry(id);
    if (e.size() != 4) {
        return client;
    }
    return client.adjusted(-e[0].toInt(), -e[2].toInt(), e[1].toInt(), e[3].toInt());
}

// The window numbers listed after the '#' of an xprop WINDOW property.
std::vector<qint64> windowList(const QString& property) {
    std::vector<qint64> numbers;
    const QString list = output(QStringLiteral("xprop"), {QStringLiteral("-root"), property})
                             .section(QStringLiteral("# "), 1);
    for (const QString& id : list.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        numbers.push_back(windowNumber(id.trimmed()));
    }
    return numbers;
}

// The window straight below the root that holds this one: its frame.
qint64 topLevelOf(qint64 window) {
    const QRegularExpression parent(QStringLiteral("Parent window id: (0x[0-9a-f]+)"));
    const QRegularExpression root(QStringLiteral("Root window id: (0x[0-9a-f]+)"));
    for (int depth = 0; depth < 8; ++depth) {
        const QString tree = output(QStringLiteral("xwininfo"),
                                    {QStringLiteral("-children"), QStringLiteral("-id"),
                                     QStringLiteral("0x") + QString::number(window, 16)});
        const auto up = parent.match(tree);
        const auto top = root.match(tree);
        if (!up.hasMatch() || !top.hasMatch() || windowNumber(up.captured(1)) == 0) {
            return 0;
        }
        if (up.captured(1) == top.captured(1)) {
            return window;
        }
        window = windowNumber(up.captured(1));
    }
    return 0;
}

// The managed client whose frame the server stacks highest. Read from the
// server's stacking, not from _NET_CLIENT_LIST_STACKING: fluxbox keeps that
// list in the order it mapped the windows.
qint64 topmostClient() {
    // xwininfo prints the root's children topmost first.
    const QString children =
        output(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "),
                                   QRegularExpression::MultilineOption);
    std::vector<qint64> stacked;
    for (auto it = child.globalMatch(children); it.hasNext();) {
        stacked.push_back(windowNumber(it.next().captured(1)));
    }
    qint64 topmost = 0;
    auto highest = stacked.end();
    for (const qint64 client : windowList(QStringLiteral("_NET_CLIENT_LIST"))) {
        const auto at = std::find(stacked.begin(), stacked.end(), topLevelOf(client));
        if (at != stacked.end() && (highest == stacked.end() || at < highest)) {
            highest = at;
            topmost = client;
        }
    }
    return topmost;
}

TEST_F(WelcomeGuideSession, WithoutAWindowManagerTheGuideWaitsAndMovesOnWhenOneStarts) {
    ASSERT_TRUE(stopWindowManager());
    auto marvolan = startMarvolan();
    GuideUi ui(marvolan->pid());
    ASSERT_TRUE(waitUntil([&] { return ui.shows(QStringLiteral("Check Again")); }))
        << marvolan->standardError().toStdString();
    EXPECT_TRUE(ui.shows(QStringLiteral("Set Up Later")));
    const auto isHelp = [](const QString& name) {
        return name.startsWith(QStringLiteral("Marvolan still finds no X11 window manager"));
    };
    EXPECT_TRUE(ui.showing(isHelp).empty());

    ASSERT_TRUE(ui.press(QStringLiteral("Check Again")));
    EXPECT_TRUE(waitUntil([&] { return !ui.showing(isHelp).empty(); }));

    // A manager starts: the guide moves on by itself.
    QElapsedTimer sinceStart;
    sinceStart.start();
    Started openbox(QStringLiteral("openbox"),
                    {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
                     QStringLiteral(MARVOLAN_TEST_DATA_DIR "/openbox-rc.xml")});
    ASSERT_TRUE(waitUntil([&] { return !ui.showing(GuideUi::isCard).empty(); }));
    std::printf("step 1 shown %lld ms after the window manager started\n",
                static_cast<long long>(sinceStart.elapsed()));
    EXPECT_TRUE(ui.shows(QStringLiteral("Continue")));
    EXPECT_FALSE(ui.shows(QStringLiteral("Check Again")));

    // Back at the first step the state line has changed.
    ASSERT_TRUE(ui.press(QStringLiteral("Back")));
    EXPECT_TRUE(
        waitUntil([&] { return ui.shows(QStringLiteral("An X11 window manager is running")); }));
    EXPECT_TRUE(ui.showing(isHelp).empty());
    EXPECT_TRUE(marvolan->isRunning());
}

TEST_F(WelcomeGuideSession, TheCardsAreTheGridsOfTheDisplayAndAChoiceMovesBothChecks) {
    useOneLandscapeMonitor();
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    auto marvolan = startMarvolan();
    ASSERT_TRUE(host.waitForItem().has_value());
    GuideUi ui(marvolan->pid());
    // A manager runs from the start: the guide opens at the display step.
    ASSERT_TRUE(waitUntil([&] { return !ui.showing(GuideUi::isCard).empty(); }))
        << marvolan->standardError().toStdString();
    EXPECT_FALSE(ui.shows(QStringLiteral("Check Again")));

    std::vector<TrayRow> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = childrenOf(host.layout(), QStringLiteral("Grid for this display"));
        return !rows.empty();
    }));
    QStringList gridNames;
    QString active;
    for (const TrayRow& row : rows) {
        gridNames << row.label;
        if (row.toggle == 1) {
            active = row.label;
        }
    }
    EXPECT_EQ(ui.cards(), gridNames);
    ASSERT_TRUE(gridNames.contains(QStringLiteral("Quarters")))
        << gridNames.join(QLatin1Char(',')).toStdString();
    ASSERT_NE(active, QStringLiteral("Quarters"));
    EXPECT_TRUE(ui.isChecked(GuideUi::card(active)));

    ASSERT_TRUE(ui.press(GuideUi::card(QStringLiteral("Quarters"))));
    EXPECT_TRUE(waitUntil([&] {
        const auto row =
            rowLabelled(childrenOf(host.layout(), QStringLiteral("Grid for this display")),
                        QStringLiteral("Quarters"));
        return row && row->toggle == 1;
    }));
    EXPECT_TRUE(waitUntil([&] { return ui.isChecked(GuideUi::card(QStringLiteral("Quarters"))); }));
    EXPECT_FALSE(ui.isChecked(GuideUi::card(active)));
}

TEST_F(WelcomeGuideSession, PracticeWindowsOpenAtTheTrialStepAndDealMovesOnlyThem) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    useOneLandscapeMonitor();
    Started xterm(QStringLiteral("xterm"),
                  {QStringLiteral("-geometry"), QStringLiteral("60x10+1300+700")});
    ASSERT_TRUE(waitUntil([] { return !visibleWindowIds(QStringLiteral("xterm")).isEmpty(); }));
    const QString xtermId = visibleWindowIds(QStringLiteral("xterm")).front();
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    auto marvolan = startMarvolan();
    ASSERT_TRUE(host.waitForItem().has_value());
    GuideUi ui(marvolan->pid());
    ASSERT_TRUE(waitUntil([&] { return ui.shows(GuideUi::card(QStringLiteral("Quarters"))); }))
        << marvolan->standardError().toStdString();
    ASSERT_TRUE(ui.press(GuideUi::card(QStringLiteral("Quarters"))));
    ASSERT_TRUE(waitUntil([&] { return ui.isChecked(GuideUi::card(QStringLiteral("Quarters"))); }));
    const QRect xtermBefore = outerGeometry(xtermId);

    ASSERT_TRUE(ui.press(QStringLiteral("Continue")));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(kPracticeTitles.begin(), kPracticeTitles.end(),
                           [](const QString& t) { return visibleWindowIds(t).size() == 1; });
    }));
    // Around the centre (960, 540) of the monitor, Mail above it.
    const std::array<QPoint, 3> origins{QPoint(530, 350), QPoint(740, 450), QPoint(950, 370)};
    std::array<QString, 3> ids;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = visibleWindowIds(kPracticeTitles[i]).front();
        const QRect expected(origins[i], QSize(360, 230));
        EXPECT_TRUE(waitUntil([&] { return clientGeometry(ids[i]) == expected; }))
            << i << ": " << clientGeometry(ids[i]).x() << ", " << clientGeometry(ids[i]).y();
    }
    // The guide stays in front of them.
    const QString welcome = visibleWindowIds(kWelcome).front();
    EXPECT_TRUE(waitUntil([&] { return topmostClient() == windowNumber(welcome); }));
    EXPECT_TRUE(ui.shows(QStringLiteral("Try the minimize-button palette")));

    // Deal from the tray menu moves the practice windows only, into the
    // cells top-left, bottom-left and top-right.
    const auto deal = rowLabelled(host.layout(), QStringLiteral("Deal windows"));
    ASSERT_TRUE(deal.has_value());
    host.click(deal->id);
    EXPECT_TRUE(
        waitUntil([&] { return ui.shows(QStringLiteral("Dealt the three practice windows")); }));
    const std::array<QRect, 3> quadrants{QRect(0, 0, 960, 540), QRect(0, 540, 960, 540),
                                         QRect(960, 0, 960, 540)};
    EXPECT_TRUE(waitUntil([&] {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const QRect outer = outerGeometry(ids[i]);
            // Inset by 5 points, and more by the grid's gaps.
            if (!quadrants[i].adjusted(5, 5, -5, -5).contains(outer) || outer.width() < 800 ||
                outer.height() < 450) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(outerGeometry(xtermId), xtermBefore);

    // Back closes them, Continue opens them again.
    ASSERT_TRUE(ui.press(QStringLiteral("Back")));
    EXPECT_TRUE(waitUntil([&] { return visibleWindowIds(kPracticeTitles[0]).isEmpty(); }));
    ASSERT_TRUE(ui.press(QStringLiteral("Continue")));
    EXPECT_TRUE(waitUntil([&] { return visibleWindowIds(kPracticeTitles[2]).size() == 1; }));
    ASSERT_TRUE(ui.press(QStringLiteral("Continue")));
    EXPECT_TRUE(waitUntil([&] { return visibleWindowIds(kPracticeTitles[1]).isEmpty(); }));
}

// The centre of the window's minimize button as the manager draws it.
std::optional<QPoint> minimizeButton(const QString& id) {
    const auto button = titleButtonFrame(id, TitleButton::minimize);
    return button ? std::optional(button->center()) : std::nullopt;
}

TEST_F(WelcomeGuideSession, ThePaletteOpensOverAPracticeWindowAndAPickPlacesIt) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    useOneLandscapeMonitor();
    auto marvolan = startMarvolan();
    GuideUi ui(marvolan->pid());
    ASSERT_TRUE(waitUntil([&] { return !ui.showing(GuideUi::isCard).empty(); }))
        << marvolan->standardError().toStdString();
    ASSERT_TRUE(ui.press(QStringLiteral("Continue")));
    ASSERT_TRUE(waitUntil([] { return visibleWindowIds(kPracticeTitles[0]).size() == 1; }));
    const QString mail = visibleWindowIds(kPracticeTitles[0]).front();

    // Resting on its minimize button (openbox draws it at the left).
    const auto button = minimizeButton(mail);
    ASSERT_TRUE(button.has_value());
    ASSERT_EQ(run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(button->x() - 1),
                   QString::number(button->y()), QStringLiteral("mousemove_relative"),
                   QStringLiteral("1"), QStringLiteral("0")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return ui.shows(QStringLiteral("Full")); }))
        << marvolan->standardError().toStdString();
    ASSERT_TRUE(ui.press(QStringLiteral("Full")));
    EXPECT_TRUE(waitUntil([&] { return ui.shows(QStringLiteral("Window placed in Full")); }));
    EXPECT_TRUE(waitUntil([&] {
        const QRect outer = outerGeometry(mail);
        return outer.width() >= 1800 && outer.height() >= 1000;
    })) << outerGeometry(mail).width()
        << "x" << outerGeometry(mail).height();
}

// The names of this program's visible windows.
QStringList visibleMarvolanTitles() {
    QStringList titles;
    for (const QString& id : visibleMarvolanWindows()) {
        titles
            << output(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
    }
    return titles;
}

// Every window of the program carries its own title, without the program's
// name added (the practice windows read as other applications); the About
// box heads its body with the name and version and stays one box; "Check for
// Updates…" in a build without a feed says that checks are not set up; no
// text names macOS's Accessibility; and at the trial step the guide leaves
// the practice windows' title bars uncovered.
TEST_F(WelcomeGuideSession, WindowsKeepTheirTitlesAndTheTrialStepLeavesTheTitleBarsFree) {
    useOneLandscapeMonitor();
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    auto marvolan = startMarvolan();
    ASSERT_TRUE(host.waitForItem().has_value());
    GuideUi ui(marvolan->pid());
    ASSERT_TRUE(waitUntil([&] { return !ui.showing(GuideUi::isCard).empty(); }))
        << marvolan->standardError().toStdString();
    ASSERT_TRUE(ui.press(QStringLiteral("Continue")));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(kPracticeTitles.begin(), kPracticeTitles.end(),
                           [](const QString& t) { return visibleWindowIds(t).size() == 1; });
    })) << visibleMarvolanTitles().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(waitUntil([&] { return ui.shows(QStringLiteral("Window control is enabled")); }));

    // Each practice window's title bar (with its buttons) is clear of the
    // guide (which stays in front: the trial test sees to that).
    const QString welcome = visibleWindowIds(kWelcome).front();
    for (const QString& title : kPracticeTitles) {
        SCOPED_TRACE(title.toStdString());
        const QString id = visibleWindowIds(title).front();
        EXPECT_TRUE(waitUntil([&] {
            const QRect outer = outerGeometry(id);
            const QRect titleBar(outer.left(), outer.top(), outer.width(),
                                 clientGeometry(id).top() - outer.top());
            return !titleBar.isEmpty() && !titleBar.intersects(outerGeometry(welcome));
        })) << "guide "
            << outerGeometry(welcome).y() << ", window " << outerGeometry(id).y();
    }

    const auto rows = host.layout();
    const auto about = rowLabelled(rows, QStringLiteral("About Marvolan…"));
    const auto updates = rowLabelled(rows, QStringLiteral("Check for Updates…"));
    ASSERT_TRUE(about && updates);
    host.click(about->id);
    ASSERT_TRUE(
        waitUntil([] { return visibleWindowIds(QStringLiteral("About Marvolan")).size() == 1; }));
    host.click(about->id);
    const auto heading = [&] {
        return ui.showing([](const QString& name) {
            return QRegularExpression(QStringLiteral("^Marvolan \\d+\\.\\d+"))
                .match(name)
                .hasMatch();
        });
    };
    EXPECT_TRUE(waitUntil([&] { return !heading().empty(); }));
    EXPECT_EQ(visibleWindowIds(QStringLiteral("About Marvolan")).size(), 1);

    host.click(updates->id);
    EXPECT_TRUE(
        waitUntil([] { return visibleWindowIds(QStringLiteral("Software Update")).size() == 1; }));
    EXPECT_TRUE(
        waitUntil([&] { return ui.shows(QStringLiteral("Update checks are not set up")); }));

    const QStringList titles = visibleMarvolanTitles();
    for (const QString& title : titles) {
        EXPECT_FALSE(title.endsWith(QStringLiteral(" \u2014 Marvolan"))) << title.toStdString();
    }
    EXPECT_TRUE(ui.showing([](const QString& name) {
                      return name.contains(QStringLiteral("Accessibility"));
                  }).empty());
}

TEST_F(WelcomeGuideSession, TheLastStepSetsLaunchAtLoginAndFinishingIsRemembered) {
    auto marvolan = startMarvolan();
    GuideUi ui(marvolan->pid());
    ASSERT_TRUE(waitUntil([&] { return !ui.showing(GuideUi::isCard).empty(); }))
        << marvolan->standardError().toStdString();
    ASSERT_TRUE(ui.press(QStringLiteral("Continue")));
    ASSERT_TRUE(
        waitUntil([&] { return ui.shows(QStringLiteral("Try the minimize-button palette")); }));
    ASSERT_TRUE(ui.press(QStringLiteral("Continue")));
    const QString toggle = QStringLiteral("Start Marvolan when I log in");
    ASSERT_TRUE(waitUntil([&] { return ui.shows(toggle); }));
    EXPECT_FALSE(ui.isChecked(toggle));

    const QString entry = configHome() + QStringLiteral("/autostart/app.marvolan.Marvolan.desktop");
    ASSERT_TRUE(ui.press(toggle));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(entry); }));
    EXPECT_EQ(run(QStringLiteral("desktop-file-validate"), {entry}), 0)
        << output(QStringLiteral("desktop-file-validate"), {entry}).toStdString();
    EXPECT_TRUE(waitUntil([&] { return ui.isChecked(toggle); }));
    ASSERT_TRUE(ui.press(toggle));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(entry); }));

    ASSERT_TRUE(ui.press(QStringLiteral("Start using Marvolan")));
    EXPECT_TRUE(waitUntil([] { return visibleWindowIds(kWelcome).isEmpty(); }));
    const QString preferences =
        configHome() + QStringLiteral("/app.marvolan.Marvolan/preferences.json");
    EXPECT_TRUE(waitUntil([&] {
        QFile file(preferences);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("onboarding.completed");
    }));
    ::kill(static_cast<pid_t>(marvolan->pid()), SIGTERM);
    ASSERT_EQ(marvolan->exitCode(), 0);

    // Started again with a window manager: no guide. Qt joins the bus before
    // the event loop's first turn, on which the guide would open; the program
    // answers for its windows on a later turn, and would list the guide's.
    auto again = startMarvolan();
    AtspiClient client;
    AtspiResult<AtspiObject> root;
    ASSERT_TRUE(
        waitUntil([&] { return (root = client.application(again->pid(), kCallTimeout)).ok(); }));
    const auto windows = client.children(root.value, kCallTimeout);
    ASSERT_TRUE(windows.ok());
    for (const AtspiObject& window : windows.value) {
        EXPECT_NE(client.name(window, kCallTimeout).value, kWelcome.toStdString());
    }
    EXPECT_TRUE(visibleWindowIds(kWelcome).isEmpty());
    EXPECT_TRUE(again->isRunning());
}

} // namespace
} // namespace marvolan::testing
