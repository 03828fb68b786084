#pragma once

// What the shell needs of each floating panel, as a narrow interface: the
// shell turns their callbacks into model operations and pushes the model's
// state back into them. Each panel's own controller adapts to its interface;
// the unit tests hand in recording stand-ins.

#include "ax/AXHoverDetector.h"
#include "ax/AXTrafficLightButton.h"
#include "core/Geometry.h"
#include "core/Grid.h"
#include "overlays/HoverPaletteCommand.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace marvolan {

// The hover palette.
class PaletteControl {
public:
    using PlacementCallback = std::function<void(const AXHoverTarget&, const Grid&,
                                                 const std::vector<CellPath>&, const std::string&)>;
    using CommandCallback = std::function<void(const AXHoverTarget&, const HoverPaletteCommand&)>;
    struct Grids {
        std::optional<Grid> active;
        std::vector<Grid> alternates;
    };
    using GridProvider = std::function<Grids()>;
    using GridSelectionCallback = std::function<void(const AXHoverTarget&, const Grid&)>;

    virtual ~PaletteControl() = default;
    virtual void setOnPlacement(PlacementCallback callback) = 0;
    virtual void setOnCommand(CommandCallback callback) = 0;
    virtual void setGridProvider(GridProvider provider) = 0;
    virtual void setOnGridSelection(GridSelectionCallback callback) = 0;
    virtual void setDwellInterval(double seconds) = 0;
    virtual void setScale(double scale) = 0;
    virtual void setTrigger(AXTrafficLightButton trigger) = 0;
    virtual void update(std::optional<Grid> grid, std::vector<Grid> alternates) = 0;
    virtual void start() = 0;
};

// A pick in the grid placement overlay: the cells of one grid and the screen
// they were picked on (screen space).
struct PlacementPick {
    Grid grid;
    std::vector<CellPath> paths;
    Rect screenFrame;
    std::string name;
};

// The grid placement overlay.
class PlacementOverlayControl {
public:
    using SelectionCallback = std::function<void(const PlacementPick&)>;
    virtual ~PlacementOverlayControl() = default;
    virtual void setOnSelection(SelectionCallback callback) = 0;
    virtual void setUseSpaceBesideDock(bool use) = 0;
    virtual void show(const Grid& grid) = 0;
};

// The menu-search command bar.
class CommandBarControl {
public:
    virtual ~CommandBarControl() = default;
    virtual void show(pid_t processIdentifier) = 0;
};

// What the keyboard pop-up hands back.
struct PopupCommand {
    struct Place {
        CellPath path;
    };
    struct Fill {};
    struct Centre {};
    struct MacOSCentre {};
    struct Undo {};
    std::variant<Place, Fill, Centre, MacOSCentre, Undo> value;
};

// The keyboard pop-up controller.
class PopupControl {
public:
    using ActionCallback = std::function<void(const PopupCommand&)>;
    virtual ~PopupControl() = default;
    virtual void setOnAction(ActionCallback callback) = 0;
    // `near`: the focused window's frame in screen space.
    virtual void show(const Grid& grid, const Rect& near) = 0;
};

} // namespace marvolan
