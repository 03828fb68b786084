// The tray's QMenu as it takes new rows: an equal menu is kept, with the
// checks set back to the rows', and a different one is built anew.

#include "shell/TrayMenu.h"

#include "widgets/AppIcon.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <gtest/gtest.h>

#include <functional>

namespace marvolan::testing {
namespace {

// Gives TrayMenu rows through present() and then reads the QMenu it shows, action by action. The
// rows come from a small model written by hand or from buildMenu, and in the tests that present
// one, events are processed before the menu is read, as it need not be up to date until then. A
// row is found by its place or by its shown text. Separators count as actions too, so three rows
// here make three actions.
MenuModel gridMenu(const std::string& extra) {
    MenuRow first;
    first.title = "Two columns";
    first.action = MenuAction::selectGrid;
    first.checked = true;
    MenuRow second = first;
    second.title = "Three columns";
    second.checked = false;
    MenuRow grids;
    grids.kind = MenuRow::Kind::submenu;
    grids.title = "Grid for this display";
    grids.children = {first, second};
    MenuRow other;
    other.title = extra;
    other.action = MenuAction::dealWindows;
    return MenuModel{{grids, MenuRow::separator(), other}};
}

// Relies on the first row being the submenu, as gridMenu builds it. The pointers are handed out as
// they are, so two calls can be compared for identity.
QList<QAction*> gridActions(QMenu& menu) {
    return menu.actions().front()->menu<QMenu*>()->actions();
}

TEST(TrayMenu, AnEqualMenuIsKeptWithItsChecksSetBack) {
    TrayMenu tray;
    tray.create([](const MenuRow&) {});
    tray.present(gridMenu("Deal windows"));
    QCoreApplication::processEvents();
    ASSERT_EQ(tray.menu()->actions().size(), 3);
    // Held across the next present(): equal pointers afterwards tell a kept menu from one rebuilt
    // with the same texts.
    QList<QAction*> grids = gridActions(*tray.menu());
    ASSERT_EQ(grids.size(), 2);
    // What a click on the checked row does to a checkable action.
    grids[0]->setChecked(false);

    // The model equals the first one down to its checks, so a comparison of models finds no
    // change. The check has to be written back all the same, because the action itself was
    // switched off above.
    tray.present(gridMenu("Deal windows"));
    QCoreApplication::processEvents();
    EXPECT_EQ(gridActions(*tray.menu()), grids); // the same actions
    EXPECT_TRUE(grids[0]->isChecked());
    EXPECT_FALSE(grids[1]->isChecked());

    // One title differs, which is enough to make the menu unequal.
    tray.present(gridMenu("Sweep windows"));
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.menu()->actions().back()->text(), QStringLiteral("Sweep windows"));
}

// Searches depth first and returns the first match, testing a submenu's own title before its rows.
// The text is compared as the action holds it, so a literal ampersand must be given doubled.
QAction* actionTitled(QMenu& menu, const QString& shown) {
    for (QAction* action : menu.actions()) {
        if (action->text() == shown) {
            return action;
        }
        if (QMenu* submenu = action->menu<QMenu*>()) {
            if (QAction* found = actionTitled(*submenu, shown)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The rows of the running program with two displays, one named with "&".
MenuModel fullMenu() {
    MenuState state;
    state.isAccessibilityTrusted = true;
    state.screens = {{"LEFT", 1}, {"R&D", 2}};
    return buildMenu(state);
}

TEST(TrayMenu, NamesKeepTheirAmpersandAndNoRowHasAMnemonic) {
    TrayMenu tray;
    tray.create([](const MenuRow&) {});
    tray.present(fullMenu());
    QCoreApplication::processEvents();
    // In an action's text a single "&" marks the next letter as the mnemonic and "&&" stands for
    // the character. The name "R&D" passed on unchanged would lose its ampersand and underline the
    // D.
    QAction* display = actionTitled(*tray.menu(), QStringLiteral("R&&D"));
    ASSERT_NE(display, nullptr);
    // What the menu draws, and what it exports to a tray host: the text with
    // "&&" read as one "&", and no key underlined.
    EXPECT_TRUE(QKeySequence::mnemonic(display->text()).isEmpty());
    EXPECT_EQ(display->iconText(), QStringLiteral("R&D"));
}

TEST(TrayMenu, EveryRowWithASymbolHasAnIconWithoutAnIconTheme) {
    // The theme name is shared by the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    TrayMenu tray;
    tray.create([](const MenuRow&) {});
    const MenuModel menu = fullMenu();
    tray.present(menu);
    QCoreApplication::processEvents();
    int symbols = 0;
    // A std::function with its type spelled out, because the lambda calls itself for submenus.
    const std::function<void(const std::vector<MenuRow>&, QMenu&)> check =
        [&](const std::vector<MenuRow>& rows, QMenu& shown) {
            const QList<QAction*> actions = shown.actions();
            // Rows and actions are paired by index, which needs equal counts first. A failed
            // assertion leaves the lambda and not the test, so the theme is still restored below.
            ASSERT_EQ(static_cast<std::size_t>(actions.size()), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                QAction* action = actions[static_cast<qsizetype>(i)];
                SCOPED_TRACE(rows[i].title);
                if (!rows[i].symbol.empty()) {
                    ++symbols;
                    EXPECT_FALSE(action->icon().isNull());
                }
                if (QMenu* submenu = action->menu<QMenu*>()) {
                    check(rows[i].children, *submenu);
                }
            }
        };
    check(menu.rows, *tray.menu());
    // Proves that the walk met the rows with symbols: without the count, a model that had none
    // would pass with no icon looked at.
    EXPECT_EQ(symbols, 5);
    QIcon::setThemeName(theme);
}

// The menu Qt draws acts on the keys it shows while it is open: as a click
// on the row, after the menu has closed.
TEST(TrayMenu, AShownKeyActsOnItsRowWhileTheMenuIsOpen) {
    // Declared before the tray, so it outlives the callback that refers to it.
    std::vector<MenuAction> chosen;
    TrayMenu tray;
    tray.create([&](const MenuRow& row) { chosen.push_back(row.action); });
    tray.present(fullMenu());
    QCoreApplication::processEvents();
    QAction* quit = actionTitled(*tray.menu(), QStringLiteral("Quit Marvolan"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    struct Case {
        QKeyCombination keys;
        std::vector<MenuAction> expected;
    };
    // Ctrl+W is on no row: nothing may be chosen, and the menu stays open. Each of the other keys
    // chooses one action and closes it.
    const Case cases[] = {
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Q), {MenuAction::quit}},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Comma), {MenuAction::showSettings}},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_U), {MenuAction::checkForUpdates}},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_W), {}},
    };
    for (const Case& c : cases) {
        chosen.clear();
        tray.menu()->popup(QPoint(10, 10));
        QKeyEvent press(QEvent::KeyPress, c.keys.key(), c.keys.keyboardModifiers());
        // Sent straight to the menu, so the test does not depend on which window has the focus.
        // The events processed next let the choice arrive once the menu has closed.
        QCoreApplication::sendEvent(tray.menu(), &press);
        QCoreApplication::processEvents();
        EXPECT_EQ(chosen, c.expected);
        EXPECT_EQ(tray.menu()->isVisible(), c.expected.empty());
        // Closes the menu after the Ctrl+W case, which leaves it open.
        tray.menu()->hide();
    }
}

TEST(TrayMenu, TheIconIsTheProgramsOwn) {
    // QImage's comparison takes the format into account, and a pixmap may convert to another one,
    // so both sides are brought to the same format before their pixels are compared.
    EXPECT_EQ(TrayMenu::statusIcon().pixmap(32, 32).toImage().convertToFormat(
                  QImage::Format_ARGB32_Premultiplied),
              AppIcon::image(32));
    // Both images are 32 pixels wide in the same format, so the difference must lie in what the
    // argument draws.
    EXPECT_NE(TrayMenu::statusIcon(true).pixmap(32, 32).toImage().convertToFormat(
                  QImage::Format_ARGB32_Premultiplied),
              AppIcon::image(32));
}

} // namespace
} // namespace marvolan::testing
