/*
 * Puts the shell's narrow panel interfaces on top of the concrete panel controllers. Calls from
 * the shell go down to the controller an adapter holds, as a method call or a field it sets;
 * events come back up through callbacks stored in the controller, converted where the two sides
 * use different types. The keyboard pop-up also offers its key presses and releases to the
 * shortcut registry. The palette adapter ignores calls when it has no controller, while the other
 * three use theirs unchecked and need a real one.
 */
#include "shell/PanelAdapters.h"

#include <utility>

namespace marvolan {

HoverPaletteControl::HoverPaletteControl(std::unique_ptr<HoverPaletteController> controller)
    : controller_(std::move(controller)) {}

HoverPaletteControl::~HoverPaletteControl() = default;

void HoverPaletteControl::setOnPlacement(PlacementCallback callback) {
    if (controller_) {
        // Stored without a wrapper, as the controller takes the interface's own callback type; a
        // later call replaces the earlier callback.
        controller_->onPlacement = std::move(callback);
    }
}

void HoverPaletteControl::setOnCommand(CommandCallback callback) {
    if (controller_) {
        controller_->onCommand = std::move(callback);
    }
}

void HoverPaletteControl::setGridProvider(GridProvider provider) {
    if (controller_) {
        // The controller has its own Grids type, so the fields are moved across one by one. The
        // provider runs anew at each request, and what is moved from is a local result.
        controller_->gridProvider = [provider = std::move(provider)] {
            auto grids = provider();
            return HoverPaletteController::Grids{std::move(grids.active),
                                                 std::move(grids.alternates)};
        };
    }
}

void HoverPaletteControl::setOnGridSelection(GridSelectionCallback callback) {
    if (controller_) {
        controller_->onGridSelection = std::move(callback);
    }
}

void HoverPaletteControl::setDwellInterval(double seconds) {
    if (controller_) {
        controller_->dwellInterval = seconds;
    }
}

void HoverPaletteControl::setScale(double scale) {
    if (controller_) {
        controller_->scale = scale;
    }
}

void HoverPaletteControl::setTrigger(AXTrafficLightButton trigger) {
    if (controller_) {
        controller_->setTrigger(trigger);
    }
}

void HoverPaletteControl::update(std::optional<Grid> grid, std::vector<Grid> alternates) {
    if (controller_) {
        controller_->update(std::move(grid), std::move(alternates));
    }
}

void HoverPaletteControl::start() {
    if (controller_) {
        controller_->start();
    }
}

GridPlacementOverlayControl::GridPlacementOverlayControl(
    std::unique_ptr<GridPlacementOverlayController> controller)
    : controller_(std::move(controller)) {}

GridPlacementOverlayControl::~GridPlacementOverlayControl() = default;

void GridPlacementOverlayControl::setOnSelection(SelectionCallback callback) {
    // Copies the selection into a PlacementPick, in the order its fields are declared. The pick is
    // a temporary, so a callback that needs it after returning must keep a copy. With an empty
    // callback a selection does nothing instead of throwing std::bad_function_call.
    controller_->onSelection = [callback =
                                    std::move(callback)](const GridPlacementSelection& selection) {
        if (callback) {
            callback(PlacementPick{selection.grid, selection.paths, selection.screenFrame,
                                   selection.name});
        }
    };
}

void GridPlacementOverlayControl::setUseSpaceBesideDock(bool use) {
    controller_->useSpaceBesideDock = use;
}

void GridPlacementOverlayControl::show(const Grid& grid) {
    controller_->show(grid);
}

KeyboardPopupControl::KeyboardPopupControl(std::unique_ptr<PopupController> controller,
                                           ShortcutRegistry& shortcuts)
    : controller_(std::move(controller)) {
    // Both lambdas keep this bare pointer, so the registry must outlive the controller's last use
    // of them. For a press the registry's answer goes back to the controller; for a release it is
    // dropped.
    ShortcutRegistry* registry = &shortcuts;
    controller_->offerShortcut = [registry](const KeyPress& press) {
        return registry->handleKeyEvent(true, press.keycode, press.state);
    };
    controller_->offerRelease = [registry](const KeyPress& release) {
        registry->handleKeyEvent(false, release.keycode, release.state);
    };
}

KeyboardPopupControl::~KeyboardPopupControl() = default;

PopupCommand popupCommand(const PopupControllerAction& action) {
    using Kind = PopupControllerAction::Kind;
    switch (action.kind) {
    case Kind::place:
        return {PopupCommand::Place{action.path}};
    case Kind::fill:
        return {PopupCommand::Fill{}};
    case Kind::centre:
        return {PopupCommand::Centre{}};
    case Kind::macOSCentre:
        return {PopupCommand::MacOSCentre{}};
    // Undo shares the return below the switch, which also covers a value outside the enumerators.
    // Without a default label, compilers that check enum switches can point out a kind added
    // later.
    case Kind::undo:
        break;
    }
    return {PopupCommand::Undo{}};
}

void KeyboardPopupControl::setOnAction(ActionCallback callback) {
    // Each action passes through popupCommand(), so the shell sees the interface's type and not
    // the controller's.
    controller_->onAction = [callback = std::move(callback)](const PopupControllerAction& action) {
        if (callback) {
            callback(popupCommand(action));
        }
    };
}

void KeyboardPopupControl::show(const Grid& grid, const Rect& near) {
    controller_->show(grid, near);
}

MenuCommandBarControl::MenuCommandBarControl(std::unique_ptr<CommandBarController> controller)
    : controller_(std::move(controller)) {}

MenuCommandBarControl::~MenuCommandBarControl() = default;

void MenuCommandBarControl::show(pid_t processIdentifier) {
    // pid_t is a signed 32-bit integer on Linux, so the cast keeps its value.
    controller_->show(static_cast<std::int32_t>(processIdentifier));
}

} // namespace marvolan
