#pragma once

#include "overlays/GridPlacementOverlay.h"
#include "overlays/HoverPaletteController.h"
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
