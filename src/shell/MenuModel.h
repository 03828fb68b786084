#pragma once

// The tray menu as a value: which rows it has, their texts, symbols and key
// equivalents, and what each row acts on. Built from the model's state by a
// pure function; a Qt adapter applies it to a menu.
//
// Every row that acts on something carries it, captured when the menu was
// built: an arrange row its layout, a display row its screen's number, a grid
// row its grid's identifier. A rebuild while the menu is open, or a screen
// that comes or goes, can then never make a row act on something other than
// what it showed.

#include "core/AppWindowTiling.h"
#include "core/Grid.h"
#include "core/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

enum class MenuAction {
    none, // a separator or a row that only opens its submenu
    showAbout,
    checkForUpdates,
    showPermissionWindow,
    moveLeftHalf,
    dealWindows,
    sweepWindows,
    arrangeFrontApplicationWindows,
    undoOperation,
    showCommandBar,
    showPopupController,
    moveToDisplay,
    selectGrid,
    showSettings,
    quit,
};

struct MenuRow {
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    std::string title;
    MenuAction action = MenuAction::none;
    std::string symbol;   // the symbol's name, empty for none
    std::string shortcut; // a key sequence in portable text ("Ctrl+U"), empty for none
    bool checked = false;
    // What the row acts on.
    std::optional<AppWindowLayout> layout;     // arrangeFrontApplicationWindows
    std::optional<std::uint32_t> screenNumber; // moveToDisplay
    std::optional<Uuid> gridID;                // selectGrid
    std::vector<MenuRow> children;             // a submenu's rows

    static MenuRow separator() {
        MenuRow row;
        row.kind = Kind::separator;
        return row;
    }
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

struct MenuModel {
    std::vector<MenuRow> rows;
    friend bool operator==(const MenuModel&, const MenuModel&) = default;
};

// One connected screen as the display submenu shows it.
struct MenuScreen {
    std::string name; // empty when the screen has none
    std::uint32_t screenNumber = 0;
};

struct MenuState {
    bool isAccessibilityTrusted = false;
    std::vector<Grid> availableGrids;
    std::optional<Grid> activeGrid;
    std::vector<MenuScreen> screens; // in the platform's order
};

// The arrange choices: the three fixed ones, then every available grid with
// more than one cell.
std::vector<std::pair<std::string, AppWindowLayout>>
arrangeChoices(const std::vector<Grid>& availableGrids);

MenuModel buildMenu(const MenuState& state);

} // namespace marvolan
