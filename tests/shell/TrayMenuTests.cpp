// The tray's QMenu as it takes new rows: an equal menu is kept, with the
// checks set back to the rows', and a different one is built anew.

#include "shell/TrayMenu.h"

#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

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

QList<QAction*> gridActions(QMenu& menu) {
    return menu.actions().front()->menu<QMenu*>()->actions();
}

TEST(TrayMenu, AnEqualMenuIsKeptWithItsChecksSetBack) {
    TrayMenu tray;
    tray.create([](const MenuRow&) {});
    tray.present(gridMenu("Deal windows"));
    QCoreApplication::processEvents();
    ASSERT_EQ(tray.menu()->actions().size(), 3);
    QList<QAction*> grids = gridActions(*tray.menu());
    ASSERT_EQ(grids.size(), 2);
    // What a click on the checked row does to a checkable action.
    grids[0]->setChecked(false);

    tray.present(gridMenu("Deal windows"));
    QCoreApplication::processEvents();
    EXPECT_EQ(gridActions(*tray.menu()), grids); // the same actions
    EXPECT_TRUE(grids[0]->isChecked());
    EXPECT_FALSE(grids[1]->isChecked());

    tray.present(gridMenu("Sweep windows"));
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.menu()->actions().back()->text(), QStringLiteral("Sweep windows"));
}

} // namespace
} // namespace marvolan::testing
