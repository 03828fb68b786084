#pragma once

#include "shell/MenuModel.h"

#include <functional>
#include <string>

namespace marvolan {

// Where the menu is shown: the tray icon's menu (or the window standing in
// for it while there is no tray). It tells the shell which row was chosen.
class StatusMenu {
public:
    using Activation = std::function<void(const MenuRow&)>;
    virtual ~StatusMenu() = default;
    // Creates the status item; the menu follows with the first present().
    virtual void create(Activation onActivate) = 0;
    // Replaces the menu's rows. Never inside a row's own handler: the change
    // is applied later, and while the menu is open only once it has closed.
    virtual void present(const MenuModel& menu) = 0;
    // A short label on the icon ("Update"); empty removes it.
    virtual void setBadge(const std::string& label) = 0;
};

} // namespace marvolan
