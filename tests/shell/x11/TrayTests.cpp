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

// Left-clicks the icon and leaves the menu open: its window, or nothing
// when none opened.
std::optional<QString> openMenuFromTheIcon() {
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
    return opened ? std::optional(menu) : std::nullopt;
}

// Left-clicks the icon and waits for the menu, then closes it: the height of
// the menu while it was open, or nothing when it did not open and close.
std::optional<int> menuHeightFromTheIcon() {
    const QStringList before = visibleMarvolanWindows();
    const auto menu = openMenuFromTheIcon();
    const QString geometry =
        menu ? output(QStringLiteral("xdotool"),
                      {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), *menu})
             : QString();
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    if (!menu || !waitUntil([&] { return visibleMarvolanWindows().size() == before.size(); })) {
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

// The stand-in window's id, empty when it is not shown.
QString standInWindow() {
    for (const QString& id : visibleWindowIds(QStringLiteral("Marvolan"))) {
        const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto at = info.indexOf(QStringLiteral("Width: "));
        if (at >= 0 &&
            info.mid(at + 7).section(QLatin1Char('\n'), 0, 0).toInt() >= kFallbackMinimumWidth) {
            return id;
        }
    }
    return {};
}

// The keys shown beside the rows of the menu Qt draws act while it is open:
// Ctrl+, opens the settings, Ctrl+U the update window (which, in a build
// without a feed, says that checks are not set up), Ctrl+Q quits.
TEST(Tray, TheKeysShownInTheXEmbedMenuWorkWhileItIsOpen) {
    MARVOLAN_SKIP_IF_THE_MANAGER_BRINGS_A_TRAY();
    ASSERT_TRUE(completeOnboarding());
    auto trayer = startTray();
    Started marvolan(kMarvolan);
    ASSERT_TRUE(waitUntil([] { return iconsInTray() == 1; }))
        << marvolan.standardError().toStdString();
    struct Case {
        const char* keys;
        QString window;
    };
    const Case cases[] = {{"ctrl+comma", QStringLiteral("Marvolan Settings")},
                          {"ctrl+u", QStringLiteral("Software Update")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const auto menu = openMenuFromTheIcon();
        ASSERT_TRUE(menu.has_value());
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(c.keys)});
        EXPECT_TRUE(waitUntil([&] { return visibleWindows(c.window) == 1; }))
            << marvolan.standardError().toStdString();
        EXPECT_TRUE(waitUntil([&] { return !visibleMarvolanWindows().contains(*menu); }));
    }
    ASSERT_TRUE(openMenuFromTheIcon().has_value());
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    EXPECT_EQ(marvolan.exitCode(), 0) << marvolan.standardError().toStdString();
}

// The tray goes away for good after the icon was made: the window stands in
// after the same wait as at a start without a tray, a second start shows it
// again, and it goes when a tray returns, which takes the icon back.
TEST(Tray, WhenTheXEmbedTrayGoesTheWindowStandsInUntilItReturns) {
    MARVOLAN_SKIP_IF_THE_MANAGER_BRINGS_A_TRAY();
    ASSERT_TRUE(completeOnboarding());
    auto trayer = startTray();
    Started marvolan(kMarvolan);
    ASSERT_TRUE(waitUntil([] { return iconsInTray() == 1; }))
        << marvolan.standardError().toStdString();
    EXPECT_EQ(visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth), 0);

    QElapsedTimer sinceGone;
    sinceGone.start();
    trayer.reset();
    ASSERT_TRUE(waitUntil([] {
        return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 1;
    })) << marvolan.standardError().toStdString();
    EXPECT_GE(sinceGone.elapsed(), 1000);

    // Closed by the user, a second start brings it back.
    const QString window = standInWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_EQ(run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window}),
              0);
    ASSERT_TRUE(waitUntil(
        [] { return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 0; }));
    Started second(kMarvolan);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil(
        [] { return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 1; }));

    trayer = startTray();
    EXPECT_TRUE(waitUntil([] { return iconsInTray() == 1; }))
        << marvolan.standardError().toStdString();
    EXPECT_TRUE(waitUntil(
        [] { return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 0; }));
    EXPECT_TRUE(marvolan.isRunning()) << marvolan.standardError().toStdString();
}

// The same with a StatusNotifierItem host that stops and another that comes.
TEST(Tray, WhenTheStatusNotifierHostGoesTheWindowStandsInUntilOneReturns) {
    ASSERT_TRUE(completeOnboarding());
    auto host = std::make_unique<TrayHost>();
    ASSERT_TRUE(host->isReady());
    Started marvolan(kMarvolan);
    ASSERT_TRUE(host->waitForItem().has_value()) << marvolan.standardError().toStdString();

    QElapsedTimer sinceGone;
    sinceGone.start();
    host.reset();
    ASSERT_TRUE(waitUntil([] {
        return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 1;
    })) << marvolan.standardError().toStdString();
    EXPECT_GE(sinceGone.elapsed(), 1000);

    host = std::make_unique<TrayHost>();
    ASSERT_TRUE(host->isReady());
    EXPECT_TRUE(waitUntil(
        [] { return visibleWindows(QStringLiteral("Marvolan"), kFallbackMinimumWidth) == 0; }));
    // The item registers with the new host, and its menu answers.
    EXPECT_TRUE(host->waitForItem().has_value());
    EXPECT_TRUE(waitUntil(
        [&] { return rowLabelled(host->layout(), QStringLiteral("Deal windows")).has_value(); }));
}

// What a host draws from the exported rows: every row with a symbol has an
// icon without any icon theme, no row shows a key the host cannot act on,
// and a display named with "&" keeps it.
TEST(Tray, TheExportedRowsCarryIconsNoKeysAndNamesAsTheyAre) {
    ASSERT_EQ(
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")}),
        0);
    ASSERT_EQ(run(QStringLiteral("xrandr"),
                  {QStringLiteral("--setmonitor"), QStringLiteral("R&D"),
                   QStringLiteral("1280/338x1440/381+1280+0"), QStringLiteral("none")}),
              0);
    ASSERT_TRUE(completeOnboarding());
    TrayHost host;
    ASSERT_TRUE(host.isReady());
    Started marvolan(kMarvolan);
    ASSERT_TRUE(host.waitForItem().has_value()) << marvolan.standardError().toStdString();
    std::vector<TrayRow> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = host.layout();
        return childrenOf(rows, QStringLiteral("Move Window to Display")).size() == 2;
    }));
    // As hosts read a row's label: "_" marks the mnemonic's character,
    // "__" stands for "_".
    const auto shown = [](QString label) {
        label.replace(QStringLiteral("__"), QStringLiteral("\x01"));
        label.remove(QLatin1Char('_'));
        return label.replace(QLatin1Char('\x01'), QLatin1Char('_'));
    };
    const auto displays = childrenOf(rows, QStringLiteral("Move Window to Display"));
    EXPECT_EQ(shown(displays[1].label), QStringLiteral("R&D")) << displays[1].label.toStdString();

    const auto details = host.details();
    for (const char* label :
         {"About Marvolan…", "Check for Updates…", "Arrange All Windows of Front App",
          "Move Window to Display", "Settings…"}) {
        SCOPED_TRACE(label);
        const auto row = rowLabelled(rows, QString::fromUtf8(label));
        ASSERT_TRUE(row.has_value());
        ASSERT_TRUE(details.count(row->id));
        EXPECT_NE(details.at(row->id).first, QStringLiteral("none"));
    }
    for (const auto& [id, detail] : details) {
        EXPECT_FALSE(detail.second) << "row " << id << " exports a shortcut";
    }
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
