// The marvolan executable in a private X session: its tray icon in an XEmbed
// tray (trayer, or the manager's own under icewm and fluxbox) or with a
// StatusNotifierItem host (the test's own), the menu
// as the host reads it, display settlement after a monitor goes away, the
// stand-in window without a tray, one instance per session and quitting.

#include "ShellProcesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <gtest/gtest.h>

#include <csignal>

namespace marvolan::testing {
namespace {

const QString kMarvolan = QStringLiteral(MARVOLAN_PROGRAM);

// icewm's taskbar and fluxbox's toolbar keep an XEmbed tray of their own,
// which owns the tray selection from the manager's start: there the icon
// embeds in it, and trayer could not take the selection.
bool managerKeepsATray() {
    const QByteArray manager = qgetenv("MARVOLAN_TEST_WM");
    return manager == "icewm" || manager == "fluxbox";
}

// An XEmbed tray: trayer, or the manager's own where it keeps one (nothing
// to start then).
std::unique_ptr<Started> startTray() {
    if (managerKeepsATray()) {
        return nullptr;
    }
    return std::make_unique<Started>(
        QStringLiteral("trayer"),
        QStringList{QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                    QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                    QStringLiteral("24")});
}

// The centres, in root pixels, of Marvolan's icons embedded in a tray: its
// icon-sized windows inside another window (trayer's panel, icewm's
// taskbar, fluxbox's toolbar) instead of straight below the root, where an
// icon waits to be embedded and menus open. Its other windows are larger.
std::vector<QPoint> embeddedIcons() {
    const QStringList lines =
        output(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
            .split(QLatin1Char('\n'));
    constexpr int kLargestIcon = 64;
    qsizetype topIndent = -1; // the indent of the root's children
    std::vector<QPoint> icons;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QStringLiteral("0x"))) {
            continue;
        }
        const qsizetype indent = line.size() - line.trimmed().size();
        if (topIndent < 0) {
            topIndent = indent;
        }
        if (indent <= topIndent || !line.contains(QStringLiteral("(\"marvolan\" \"Marvolan\")"))) {
            continue;
        }
        // "... 22x22+0+0  +1257+1": size, then the absolute position.
        const QStringList fields = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString size = fields.value(fields.size() - 2).section(QLatin1Char('+'), 0, 0);
        const int width = size.section(QLatin1Char('x'), 0, 0).toInt();
        const int height = size.section(QLatin1Char('x'), 1).toInt();
        const QStringList absolute =
            fields.value(fields.size() - 1).split(QLatin1Char('+'), Qt::SkipEmptyParts);
        if (width > 0 && width <= kLargestIcon && height > 0 && height <= kLargestIcon &&
            absolute.size() == 2) {
            icons.emplace_back(absolute[0].toInt() + width / 2, absolute[1].toInt() + height / 2);
        }
    }
    return icons;
}

int iconsInTray() {
    return static_cast<int>(embeddedIcons().size());
}

constexpr int kFallbackMinimumWidth = 200;

TEST(Tray, IconEmbedsInTheXEmbedTrayOnceAndASignalQuits) {
    auto tray = startTray();
    Started marvolan(kMarvolan);
    ASSERT_TRUE(waitUntil([] { return iconsInTray() == 1; }))
        << marvolan.standardError().toStdString();

    // A second start leaves the first alone and ends at once.
    Started second(kMarvolan);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(marvolan.isRunning());
    EXPECT_EQ(iconsInTray(), 1);

    ::kill(static_cast<pid_t>(marvolan.pid()), SIGTERM);
    EXPECT_EQ(marvolan.exitCode(), 0) << marvolan.standardError().toStdString();
}

// Marvolan's windows that are mapped now.
QStringList visibleMarvolanWindows() {
    return output(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--class"), QStringLiteral("marvolan")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Left-clicks the icon and waits for the menu, then closes it: the height of
// the menu while it was open, or nothing when it did not open and close.
std::optional<int> menuHeightFromTheIcon() {
    const std::vector<QPoint> icons = embeddedIcons();
    if (icons.size() != 1) {
        return std::nullopt;
    }
    const QPoint* icon = &icons.front();
    // Each click a few pixels from the last one: two clicks at one place in
    // quick succession would be a double click, which opens no menu.
    static int side = 1;
    side = -side;
    const QStringList before = visibleMarvolanWindows();
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon->x() + 4 * side),
         QString::number(icon->y()), QStringLiteral("click"), QStringLiteral("1")});
    QString menu;
    const bool opened = waitUntil([&] {
        for (const QString& window : visibleMarvolanWindows()) {
            if (!before.contains(window)) {
                menu = window;
                return true;
            }
        }
        return false;
    });
    const QString geometry =
        opened ? output(QStringLiteral("xdotool"),
                        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), menu})
               : QString();
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    if (!opened || !waitUntil([&] { return visibleMarvolanWindows().size() == before.size(); })) {
        return std::nullopt;
    }
    const auto at = geometry.indexOf(QStringLiteral("HEIGHT="));
    return at < 0 ? std::nullopt
                  : std::optional(geometry.mid(at + 7).section(QLatin1Char('\n'), 0, 0).toInt());
}

TEST(Tray, TheXEmbedIconsMenuOpensBeforeAndAfterARebuild) {
    auto tray = startTray();
    Started marvolan(kMarvolan);
    ASSERT_TRUE(waitUntil([] { return iconsInTray() == 1; }));
    // Out of the way of the welcome window, which opens at start.
    ASSERT_TRUE(
        waitUntil([] { return visibleWindows(QStringLiteral("Welcome to Marvolan")) == 1; }));
    const auto full = menuHeightFromTheIcon();
    ASSERT_TRUE(full.has_value());
    // A monitor goes: the settlement rebuilds the menu 2.5 s later, without
    // the row that moves a window to another display.
    ASSERT_EQ(
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")}),
        0);
    std::optional<int> rebuilt;
    EXPECT_TRUE(waitUntil([&] {
        rebuilt = menuHeightFromTheIcon();
        return !rebuilt || *rebuilt < *full;
    }));
    EXPECT_TRUE(rebuilt.has_value());
    EXPECT_TRUE(marvolan.isRunning()) << marvolan.standardError().toStdString();
}

TEST(Tray, ALateHostGetsTheIconAndItsMenuFollowsTheDisplays) {
    Started marvolan(kMarvolan);
    if (managerKeepsATray()) {
        // The manager's XEmbed tray is there from its start, and Qt settles
        // on the first tray it finds for good: a host that comes later never
        // gets the icon. The icon's menu is read in the manager's tray by
        // TheXEmbedIconsMenuOpensBeforeAndAfterARebuild.
        ASSERT_TRUE(waitUntil([] { return iconsInTray() == 1; }))
            << marvolan.standardError().toStdString();
        EXPECT_EQ(visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth), 0);
        return;
    }
    // The host comes after the program has given up waiting for a tray and
    // shown its stand-in window: the icon still waits for it.
    ASSERT_TRUE(waitUntil([] {
        return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 1;
    })) << marvolan.standardError().toStdString();
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();

    std::vector<TrayRow> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = host.layout();
        return rowLabelled(rows, QStringLiteral("Deal windows")).has_value();
    }));
    // Two monitors: the display submenu lists both.
    const auto displays = childrenOf(rows, QStringLiteral("Move Window to Display"));
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].label, QStringLiteral("LEFT"));
    EXPECT_EQ(displays[1].label, QStringLiteral("RIGHT"));
    const auto before = topRows(rows).size();
    // Trusted under the session's manager: no row asks for accessibility.
    EXPECT_EQ(before, 17u);

    // One monitor goes: after the settle delay the menu has lost the submenu.
    QElapsedTimer sinceChange;
    sinceChange.start();
    ASSERT_EQ(
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")}),
        0);
    ASSERT_TRUE(waitUntil([&] {
        rows = host.layout();
        return !rowLabelled(rows, QStringLiteral("Move Window to Display")).has_value();
    }));
    EXPECT_GE(sinceChange.elapsed(), 2000);
    EXPECT_EQ(topRows(rows).size(), before - 1);

    // "Quit Marvolan" ends the program with success.
    const auto quit = rowLabelled(rows, QStringLiteral("Quit Marvolan"));
    ASSERT_TRUE(quit.has_value());
    host.click(quit->id);
    EXPECT_EQ(marvolan.exitCode(), 0) << marvolan.standardError().toStdString();
}

TEST(Tray, AGridRowMovesTheCheck) {
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    Started marvolan(kMarvolan);
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();
    std::vector<TrayRow> grids;
    ASSERT_TRUE(waitUntil([&] {
        grids = childrenOf(host.layout(), QStringLiteral("Grid for this display"));
        return grids.size() >= 2;
    }));
    const auto unchecked = std::find_if(grids.begin(), grids.end(),
                                        [](const TrayRow& row) { return row.toggle == 0; });
    ASSERT_NE(unchecked, grids.end());
    const QString chosen = unchecked->label;
    host.click(unchecked->id);
    ASSERT_TRUE(waitUntil([&] {
        grids = childrenOf(host.layout(), QStringLiteral("Grid for this display"));
        const auto row = rowLabelled(grids, chosen);
        return row && row->toggle == 1;
    }));
    EXPECT_EQ(std::count_if(grids.begin(), grids.end(),
                            [](const TrayRow& row) { return row.toggle == 1; }),
              1);
}

TEST(Tray, WithoutATrayAWindowStandsInUntilATrayAppears) {
    if (managerKeepsATray()) {
        // Its tray is there from the manager's start: the icon embeds in it
        // and no window stands in.
        Started marvolan(kMarvolan);
        ASSERT_TRUE(waitUntil([] { return iconsInTray() == 1; }))
            << marvolan.standardError().toStdString();
        EXPECT_EQ(visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth), 0);
        return;
    }
    // Not at once: the stand-in waits a while for a tray to come.
    QElapsedTimer sinceStart;
    sinceStart.start();
    Started marvolan(kMarvolan);
    ASSERT_TRUE(waitUntil([] {
        return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 1;
    })) << marvolan.standardError().toStdString();
    EXPECT_GE(sinceStart.elapsed(), 1000);

    // A second start ends at once and the window stays the only one.
    Started second(kMarvolan);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth), 1);

    auto tray = startTray();
    ASSERT_TRUE(waitUntil([] { return iconsInTray() == 1; }));
    EXPECT_TRUE(waitUntil(
        [] { return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 0; }));
}

TEST(Tray, WithoutAWindowManagerTheMenuAsksForItAndTheWelcomeWindowOpens) {
    ASSERT_TRUE(stopWindowManager());
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    Started marvolan(kMarvolan);
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return rowLabelled(host.layout(), QStringLiteral("Enable Accessibility…")).has_value();
    }));
    EXPECT_TRUE(
        waitUntil([] { return visibleWindows(QStringLiteral("Welcome to Marvolan")) == 1; }));
}

} // namespace
} // namespace marvolan::testing

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
