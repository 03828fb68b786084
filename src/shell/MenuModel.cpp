/*
 * Builds the rows of the tray menu afresh from a MenuState and keeps nothing between calls. item()
 * and submenu() fill in the common fields, the helpers after them add the layout, screen number or
 * grid identifier a row acts on, and buildMenu() puts the rows in order. arrangeRows() depends on
 * the order in which arrangeChoices() lists its results.
 */
#include "shell/MenuModel.h"

#include <utility>

namespace marvolan {

namespace {

// The rectangle in which a grid's cells are counted for the arrange choices.
const Rect kReferenceFrame{0, 0, 100, 64};

// The fields that say what a row acts on stay empty here; a caller whose action needs one sets it
// afterwards.
MenuRow item(std::string title, MenuAction action, std::string symbol = {},
             std::string shortcut = {}) {
    MenuRow row;
    row.title = std::move(title);
    row.action = action;
    row.symbol = std::move(symbol);
    row.shortcut = std::move(shortcut);
    return row;
}

// The action stays none, since the row does nothing but open its children.
MenuRow submenu(std::string title, std::string symbol, std::vector<MenuRow> children) {
    MenuRow row;
    row.kind = MenuRow::Kind::submenu;
    row.title = std::move(title);
    row.symbol = std::move(symbol);
    row.children = std::move(children);
    return row;
}

std::vector<MenuRow> arrangeRows(const std::vector<Grid>& availableGrids) {
    std::vector<MenuRow> rows;
    const auto choices = arrangeChoices(availableGrids);
    for (std::size_t index = 0; index < choices.size(); ++index) {
        // Index 3 is the first grid after the three fixed choices. Two grids give 3 + 1 + 2 = 6
        // rows; without grids the index is never reached and no separator is left dangling. The
        // number must follow the fixed list in arrangeChoices().
        if (index == 3) {
            rows.push_back(MenuRow::separator());
        }
        MenuRow row = item(choices[index].first, MenuAction::arrangeFrontApplicationWindows);
        row.layout = choices[index].second;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MenuRow> displayRows(const std::vector<MenuScreen>& screens) {
    std::vector<MenuRow> rows;
    for (const auto& screen : screens) {
        MenuRow row = item(screen.name, MenuAction::moveToDisplay);
        // Names may be empty or alike, so the number identifies the screen.
        row.screenNumber = screen.screenNumber;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MenuRow> gridRows(const std::vector<Grid>& grids, const std::optional<Grid>& active) {
    std::vector<MenuRow> rows;
    for (const auto& grid : grids) {
        MenuRow row = item(grid.name, MenuAction::selectGrid);
        row.gridID = grid.id;
        // Compared by identifier, not by name. Without an active grid, or with one that is not in
        // the list, no row is checked.
        row.checked = active && active->id == grid.id;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::vector<std::pair<std::string, AppWindowLayout>>
arrangeChoices(const std::vector<Grid>& availableGrids) {
    std::vector<std::pair<std::string, AppWindowLayout>> choices{
        {"Automatic", AppWindowLayout::automatic()},
        {"Side by Side", AppWindowLayout::columns()},
        {"Stacked", AppWindowLayout::rows()},
    };
    for (const auto& grid : availableGrids) {
        // A grid with one cell or none is left out, as it would not divide the windows.
        if (grid.cells(kReferenceFrame).size() > 1) {
            choices.emplace_back(grid.name, AppWindowLayout::grid(grid));
        }
    }
    return choices;
}

// A trusted program with one screen gets 16 top-level rows; missing trust and a second screen add
// one each. Positions therefore shift, and a row is better found by its action than by its index.
MenuModel buildMenu(const MenuState& state) {
    MenuModel menu;
    auto& rows = menu.rows;
    rows.push_back(item("About Marvolan…", MenuAction::showAbout, "info.circle"));
    rows.push_back(item("Check for Updates…", MenuAction::checkForUpdates,
                        "arrow.triangle.2.circlepath", "Ctrl+U"));
    rows.push_back(MenuRow::separator());
    if (!state.isAccessibilityTrusted) {
        rows.push_back(item("Enable Accessibility…", MenuAction::showPermissionWindow));
    }
    rows.push_back(item("Move focused window to left half", MenuAction::moveLeftHalf));
    rows.push_back(item("Deal windows", MenuAction::dealWindows));
    rows.push_back(item("Sweep", MenuAction::sweepWindows));
    rows.push_back(submenu("Arrange All Windows of Front App", "square.grid.2x2",
                           arrangeRows(state.availableGrids)));
    rows.push_back(item("Undo", MenuAction::undoOperation));
    rows.push_back(item("Command Bar at Cursor", MenuAction::showCommandBar));
    rows.push_back(item("Pop-Up Controller", MenuAction::showPopupController));
    if (state.screens.size() > 1) {
        rows.push_back(submenu("Move Window to Display", "rectangle.on.rectangle",
                               displayRows(state.screens)));
    }
    rows.push_back(MenuRow::separator());
    // Present even when there are no grids; its list of children is then empty.
    rows.push_back(
        submenu("Grid for this display", {}, gridRows(state.availableGrids, state.activeGrid)));
    rows.push_back(MenuRow::separator());
    rows.push_back(item("Settings…", MenuAction::showSettings, "gearshape", "Ctrl+,"));
    rows.push_back(MenuRow::separator());
    rows.push_back(item("Quit Marvolan", MenuAction::quit, {}, "Ctrl+Q"));
    return menu;
}

} // namespace marvolan
