// The tray menu as a value: its rows for each state, and what each row
// carries to act on.

#include "ShellFakes.h"
#include "shell/MenuModel.h"

#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

const std::vector<MenuScreen> kOneScreen{{"LEFT", 63}};
const std::vector<MenuScreen> kTwoScreens{{"LEFT", 63}, {"RIGHT", 64}};

TEST(MenuModel, RowsByTrustScreensAndGrids) {
    const Grid one = columnsGrid(1, "Full", 1);
    const Grid halves = columnsGrid(2, "Halves", 2);
    struct Case {
        bool trusted;
        std::vector<MenuScreen> screens;
        std::vector<Grid> grids;
        std::size_t rows;
        bool enableRow;
        bool displayRow;
    };
    const Case cases[] = {
        {true, kOneScreen, {halves}, 16, false, false},
        {false, kOneScreen, {halves}, 17, true, false},
        {true, kTwoScreens, {halves}, 17, false, true},
        {false, kTwoScreens, {one, halves}, 18, true, true},
        {true, {}, {}, 16, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "trusted " << c.trusted << ", screens "
                                          << c.screens.size() << ", grids " << c.grids.size());
        const MenuModel menu = buildMenu({c.trusted, c.grids, std::nullopt, c.screens});
        EXPECT_EQ(menu.rows.size(), c.rows);
        EXPECT_EQ(rowTitled(menu, "Enable Accessibility…") != nullptr, c.enableRow);
        EXPECT_EQ(rowTitled(menu, "Move Window to Display") != nullptr, c.displayRow);
        // The grid submenu is there even when empty.
        ASSERT_NE(rowTitled(menu, "Grid for this display"), nullptr);
        EXPECT_EQ(rowTitled(menu, "Grid for this display")->children.size(), c.grids.size());
    }
}

TEST(MenuModel, FullMenuInOrderWithKeysAndSymbols) {
    const MenuModel menu = buildMenu({false, {}, std::nullopt, kTwoScreens});
    EXPECT_EQ(titles(menu.rows),
              (std::vector<std::string>{"About Marvolan…", "Check for Updates…", "-",
                                        "Enable Accessibility…", "Move focused window to left half",
                                        "Deal windows", "Sweep", "Arrange All Windows of Front App",
                                        "Undo", "Command Bar at Cursor", "Pop-Up Controller",
                                        "Move Window to Display", "-", "Grid for this display", "-",
                                        "Settings…", "-", "Quit Marvolan"}));
    EXPECT_EQ(rowTitled(menu, "Check for Updates…")->shortcut, "Ctrl+U");
    EXPECT_EQ(rowTitled(menu, "Settings…")->shortcut, "Ctrl+,");
    EXPECT_EQ(rowTitled(menu, "Quit Marvolan")->shortcut, "Ctrl+Q");
    EXPECT_EQ(rowTitled(menu, "Quit Marvolan")->action, MenuAction::quit);
    EXPECT_EQ(rowTitled(menu, "About Marvolan…")->symbol, "info.circle");
    EXPECT_EQ(rowTitled(menu, "Settings…")->symbol, "gearshape");
    EXPECT_EQ(rowTitled(menu, "Arrange All Windows of Front App")->symbol, "square.grid.2x2");
    EXPECT_EQ(rowTitled(menu, "Move Window to Display")->symbol, "rectangle.on.rectangle");
    EXPECT_EQ(rowTitled(menu, "Deal windows")->symbol, "");
}

TEST(MenuModel, ArrangeRowsCarryTheirLayouts) {
    const Grid one = columnsGrid(1, "Full", 1);
    const Grid halves = columnsGrid(2, "Halves", 2);
    const Grid thirds = columnsGrid(3, "Thirds", 3);

    // One-cell grids only: the three fixed choices, no separator.
    const MenuModel plain = buildMenu({true, {one}, one, kOneScreen});
    const auto& fixed = rowTitled(plain, "Arrange All Windows of Front App")->children;
    EXPECT_EQ(titles(fixed), (std::vector<std::string>{"Automatic", "Side by Side", "Stacked"}));
    EXPECT_EQ(fixed[1].layout, AppWindowLayout::columns());

    const MenuModel menu = buildMenu({true, {halves, one, thirds}, one, kOneScreen});
    const auto& rows = rowTitled(menu, "Arrange All Windows of Front App")->children;
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"Automatic", "Side by Side", "Stacked", "-",
                                                      "Halves", "Thirds"}));
    EXPECT_EQ(rows[0].layout, AppWindowLayout::automatic());
    EXPECT_EQ(rows[2].layout, AppWindowLayout::rows());
    EXPECT_EQ(rows[5].layout, AppWindowLayout::grid(thirds));
    for (const auto& row : rows) {
        if (row.kind == MenuRow::Kind::item) {
            EXPECT_EQ(row.action, MenuAction::arrangeFrontApplicationWindows);
        }
    }
}

TEST(MenuModel, DisplayAndGridRowsCarryWhatTheyShow) {
    const Grid halves = columnsGrid(2, "Halves", 2);
    const Grid thirds = columnsGrid(3, "Thirds", 3);
    const MenuModel menu = buildMenu({true, {halves, thirds}, thirds, kTwoScreens});
    const auto& displays = rowTitled(menu, "Move Window to Display")->children;
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].title, "LEFT");
    EXPECT_EQ(displays[0].screenNumber, 63u);
    EXPECT_EQ(displays[1].screenNumber, 64u);

    const auto& grids = rowTitled(menu, "Grid for this display")->children;
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].gridID, halves.id);
    EXPECT_FALSE(grids[0].checked);
    EXPECT_TRUE(grids[1].checked);

    // An active grid that is not offered checks nothing.
    const MenuModel other = buildMenu({true, {halves}, thirds, kOneScreen});
    EXPECT_FALSE(rowTitled(other, "Grid for this display")->children[0].checked);
}

} // namespace
} // namespace marvolan::testing
