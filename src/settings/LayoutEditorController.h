#pragma once

// The layout editor without widgets: the canvas's geometry, hit test, hover,
// cursor and labels; the divider drag on a draft; and the commands that turn
// each gesture or control into one grid edit with its history entry. The
// views draw what it says and hand it every pointer event.

#include "core/Geometry.h"
#include "core/Grid.h"
#include "core/Uuid.h"
#include "settings/CountStepper.h"
#include "settings/EditHistory.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

class AppModel;

// "1.2|0": the split's path, then the boundary's index.
std::string dividerIdentity(const GridDivider& divider);

// What the toolbar and the context menu of a region offer.
enum class RegionAction { splitSideBySide, splitTopAndBottom, equalizeNeighbours, remove };

struct CanvasRegion {
    ResolvedCell cell;
    Rect inset; // the frame 3 points in on every side, never negative
    long long widthPercent = 0;
    long long heightPercent = 0;
    bool showsLabel = false;
    QString label;          // "50 × 100%"
    QString accessibleName; // "Region 50 by 100 percent"
};

struct CanvasLine {
    GridDivider divider;
    std::string identity;
    bool isVertical = false; // a line between side-by-side children
    double length = 0;
    Point centre;
    Rect hitArea; // empty for a line of 12 points or less
    // The grip drawn on the line, centred on it.
    Rect grip(bool highlighted) const;
    QString accessibleName() const;
};

// The regions and lines of one grid drawn in a canvas of the given size.
struct CanvasScene {
    Size size;
    std::vector<CanvasRegion> regions;
    std::vector<CanvasLine> lines;
    bool canRemove() const { return regions.size() > 1; }
};

CanvasScene canvasScene(const Grid& grid, Size size);
// The largest rectangle of the ratio inside the space, centred in it.
Rect aspectFit(Size space, double aspectRatio);

struct ToolbarButton {
    RegionAction action;
    Rect frame; // in canvas space
    const char* symbol;
    QString title;
};

// The small bar over the hovered region; it acts on the region it was shown
// for, checked again when clicked.
struct CanvasToolbar {
    CellPath path;
    Uuid leafID;
    Rect frame;
    std::vector<ToolbarButton> buttons;
};

struct CanvasHit {
    enum class Kind { none, line, toolbarButton, region };
    Kind kind = Kind::none;
    std::size_t index = 0; // of the line, the toolbar button or the region
};

// The region a context menu was opened for and what the menu offers.
struct RegionMenuTarget {
    CellPath path;
    Uuid leafID;
    bool canRemove = false;
    bool canEqualizeNeighbours = false; // a region below the root
};

enum class CanvasCursor { arrow, resizeLeftRight, resizeUpDown };

class LayoutEditorController {
public:
    static constexpr double minimumFraction = 0.05;
    static constexpr double snapTolerance = 0.012;

    LayoutEditorController(AppModel& model, EditHistory& history);

    // A new selection: the draft, the drag and the hover go.
    void show(std::optional<Uuid> gridID);
    // The grid the editor shows: the draft while one exists, else the stored grid.
    std::optional<Grid> grid() const;
    const std::optional<Grid>& draft() const { return draft_; }
    bool isDragging() const { return draggedDivider_.has_value(); }

    // ---- The area's controls ----------------------------------------------
    CountStepperState columnsStepper() const;
    CountStepperState rowsStepper() const;
    // One stepper per top-level column, with its centre as a fraction of the width.
    struct ColumnControl {
        CountStepperState stepper;
        double centre = 0.5;
    };
    std::vector<ColumnControl> columnControls() const;

    // ---- Commands (none while a divider is dragged) ------------------------
    void setColumnCount(std::int64_t count);
    void setRowCount(std::int64_t count);
    void setRowCount(std::int64_t column, std::int64_t count);
    void makeEqual();
    void split(const CellPath& path, SplitAxis axis);
    void remove(const CellPath& path);
    void equalize(const CellPath& splitPath);

    // ---- The divider drag --------------------------------------------------
    // Each step moves the line of the stored grid, never of the last draft; a
    // step that cannot be made keeps the draft.
    void drag(const GridDivider& divider, double position);
    void endDrag();

    // ---- The canvas --------------------------------------------------------
    void setCanvasSize(Size size);
    Size canvasSize() const { return canvasSize_; }
    const CanvasScene& scene() const;
    CanvasHit hitTest(Point point) const;
    std::optional<CanvasToolbar> toolbar() const;
    bool isActive(const CellPath& path) const;
    bool isHighlighted(const CanvasLine& line) const;
    CanvasCursor cursor() const;
    const std::optional<CellPath>& hoveredCell() const { return hoveredCell_; }
    const std::optional<std::string>& hoveredDivider() const { return hoveredDivider_; }
    const std::optional<GridDivider>& draggedDivider() const { return draggedDivider_; }

    // Pointer events in canvas space. Each answers whether the drawing changed.
    bool pointerMoved(Point point, bool buttonHeld);
    bool pointerLeft();
    bool pointerPressed(Point point);
    bool pointerReleased();
    // After the grid changed under a still pointer (split, undo, a synced copy).
    bool refreshHover();
    // A double-click on a line makes the children of its split equal.
    void doubleClicked(Point point);
    void toolbarClicked(const CanvasToolbar& toolbar, RegionAction action);
    std::optional<RegionMenuTarget> menuTarget(Point point) const;
    void menuChosen(const RegionMenuTarget& target, RegionAction action);

private:
    std::optional<Grid> stored() const;
    // The grid grid() copies, in place; nothing without one.
    const Grid* shownGrid() const;
    // The common path of every command but the drag.
    void edit(const std::string& text, const std::function<Grid(const Grid&)>& transform);
    bool stillHolds(const CellPath& path, const Uuid& leafID) const;
    // Acts on the region only while the shown grid still has that leaf there.
    void act(const CellPath& path, const Uuid& leafID, RegionAction action);
    bool updateHover(Point point);

    AppModel& model_;
    EditHistory& history_;
    std::optional<Uuid> gridID_;
    std::optional<Grid> draft_;
    // The stored grid and the pointer of the last drag step, to build the
    // draft again when the stored grid changes under a drag.
    std::optional<Grid> dragBase_;
    double lastDragPosition_ = 0;

    Size canvasSize_;
    mutable std::optional<CanvasScene> scene_;
    mutable std::optional<Grid> sceneGrid_;
    std::optional<CellPath> hoveredCell_;
    std::optional<std::string> hoveredDivider_;
    std::optional<GridDivider> draggedDivider_;
    std::optional<std::string> pressedLine_;
    Point pressPoint_;
    Point lastPoint_;
    bool pointerInside_ = false;
};

} // namespace marvolan
