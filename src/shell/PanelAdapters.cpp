#include "shell/PanelAdapters.h"

#include <utility>

namespace marvolan {

HoverPaletteControl::HoverPaletteControl(std::unique_ptr<HoverPaletteController> controller)
    : controller_(std::move(controller)) {}

HoverPaletteControl::~HoverPaletteControl() = default;

void HoverPaletteControl::setOnPlacement(PlacementCallback callback) {
    if (controller_) {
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

} // namespace marvolan
