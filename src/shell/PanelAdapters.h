#pragma once

#include "overlays/CommandBarController.h"
#include "overlays/GridPlacementOverlay.h"
#include "overlays/HoverPaletteController.h"
#include "overlays/PopupController.h"
#include "platform/ShortcutRegistry.h"
#include "shell/OverlayControls.h"

#include <memory>

namespace marvolan {

// The hover palette's controller behind the shell's interface; without a
// controller (no display to watch) every call does nothing.
class HoverPaletteControl final : public PaletteControl {
public:
    explicit HoverPaletteControl(std::unique_ptr<HoverPaletteController> controller);
    ~HoverPaletteControl() override;

    void setOnPlacement(PlacementCallback callback) override;
    void setOnCommand(CommandCallback callback) override;
    void setGridProvider(GridProvider provider) override;
    void setOnGridSelection(GridSelectionCallback callback) override;
    void setDwellInterval(double seconds) override;
    void setScale(double scale) override;
    void setTrigger(AXTrafficLightButton trigger) override;
    void update(std::optional<Grid> grid, std::vector<Grid> alternates) override;
    void start() override;

    HoverPaletteController* controller() const { return controller_.get(); }

private:
    std::unique_ptr<HoverPaletteController> controller_;
};

// The grid placement overlay behind the shell's interface.
class GridPlacementOverlayControl final : public PlacementOverlayControl {
public:
    explicit GridPlacementOverlayControl(
        std::unique_ptr<GridPlacementOverlayController> controller);
    ~GridPlacementOverlayControl() override;

    void setOnSelection(SelectionCallback callback) override;
    void setUseSpaceBesideDock(bool use) override;
    void show(const Grid& grid) override;

    GridPlacementOverlayController& controller() const { return *controller_; }

private:
    std::unique_ptr<GridPlacementOverlayController> controller_;
};

// The keyboard pop-up behind the shell's interface. While it holds the
// keyboard the global grabs cannot fire, so every key it is given goes to the
// shortcut registry first: a global shortcut's press (Undo, say) is told to
// its listeners as if grabbed, and its release ends it there.
class KeyboardPopupControl final : public PopupControl {
public:
    // `shortcuts` outlives the control.
    KeyboardPopupControl(std::unique_ptr<PopupController> controller, ShortcutRegistry& shortcuts);
    ~KeyboardPopupControl() override;

    void setOnAction(ActionCallback callback) override;
    void show(const Grid& grid, const Rect& near) override;

    PopupController& controller() const { return *controller_; }

private:
    std::unique_ptr<PopupController> controller_;
};

// The pop-up's request as the shell's command.
PopupCommand popupCommand(const PopupControllerAction& action);

// The menu-search command bar behind the shell's interface.
class MenuCommandBarControl final : public CommandBarControl {
public:
    explicit MenuCommandBarControl(std::unique_ptr<CommandBarController> controller);
    ~MenuCommandBarControl() override;

    void show(pid_t processIdentifier) override;

    CommandBarController& controller() const { return *controller_; }

private:
    std::unique_ptr<CommandBarController> controller_;
};

// Stand-ins for panels this build does not have: they show nothing.
class AbsentPlacementOverlay final : public PlacementOverlayControl {
public:
    void setOnSelection(SelectionCallback) override {}
    void setUseSpaceBesideDock(bool) override {}
    void show(const Grid&) override {}
};

class AbsentCommandBar final : public CommandBarControl {
public:
    void show(pid_t) override {}
};

class AbsentPopup final : public PopupControl {
public:
    void setOnAction(ActionCallback) override {}
    void show(const Grid&, const Rect&) override {}
};

} // namespace marvolan
