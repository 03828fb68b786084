/*
 * Holds the layout editor's state and rules without widgets: it lays out the shown grid, tests
 * pointer positions against it and turns gestures and commands into edits of the model. Commands
 * go through edit(), which also records the grid as it was before a change. A divider drag runs
 * from pointerPressed() over pointerMoved() to pointerReleased(); meanwhile a draft stands in for
 * the stored grid, and the release commits it as one edit. Hover, toolbar, cursor and hit tests
 * share one cached scene, made for the size last given to setCanvasSize().
 */
#include "settings/LayoutEditorController.h"

#include "model/AppModel.h"
#include "settings/SettingsText.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace marvolan {

namespace {

// Taken off every side of a cell, which leaves 6 points between neighbouring regions.
constexpr double kRegionInset = 3;
// Reaches 6 points to either side of the line, so it overlaps the neighbouring regions by 3. That
// is why hitTest() asks the lines first.
constexpr double kLineHitWidth = 12;
constexpr double kToolbarPadding = 3;
constexpr double kToolbarButtonWidth = 28;
constexpr double kToolbarButtonHeight = 24;
constexpr double kToolbarSpacing = 2;
// The pointer must travel this far from the press before a line is dragged, so a click or
// double-click that stays put moves nothing.
constexpr double kDragThreshold = 1;

// Rounds to whole percent, halves away from zero: 125 of 1000 gives 13. Shares need not add up to
// 100, as three equal columns show 33 each. The floor of 1 keeps a canvas without size from
// dividing by zero.
long long percentOf(double part, double whole) {
    return static_cast<long long>(std::round(part / std::max(1.0, whole) * 100));
}

// The empty check keeps regions and hit areas that were cut down to nothing from taking a hit.
bool contains(const Rect& rect, Point point) {
    return !rect.isEmpty() && rect.contains(point);
}

CountStepperState rowsPerColumn(std::int64_t rows) {
    return {rows, 1, 1, Grid::maximumRows};
}

} // namespace

// A text key that finds a line again after the scene was rebuilt. Path 1, 0 with index 2 gives
// "1.0|2", and the first line of the root split gives "|0". The dots keep 1, 10 apart from 11, 0.
// It names a position in the tree, so after an edit the same key can mean another line.
std::string dividerIdentity(const GridDivider& divider) {
    std::string text;
    for (std::size_t i = 0; i < divider.splitPath.components.size(); ++i) {
        if (i) {
            text += '.';
        }
        text += std::to_string(divider.splitPath.components[i]);
    }
    return text + "|" + std::to_string(divider.index);
}

// The handle takes 40 % of the line up to 56 points: a line of 100 gets 40, and from 140 on it
// stays at 56. A highlight makes it thicker, not longer.
Rect CanvasLine::grip(bool highlighted) const {
    const double along = std::min(0.4 * length, 56.0);
    const double across = highlighted ? 5 : 4;
    return isVertical ? Rect(centre.x - across / 2, centre.y - along / 2, across, along)
                      : Rect(centre.x - along / 2, centre.y - across / 2, along, across);
}

QString CanvasLine::accessibleName() const {
    return isVertical ? settingsText("Column divider") : settingsText("Row divider");
}

Rect aspectFit(Size space, double aspectRatio) {
    const double width = std::max(space.width, 0.0);
    const double height = std::max(space.height, 0.0);
    // Written as a negated test so that a ratio that is not a number is caught too. Leaving here
    // for an empty space also keeps the division below from meeting a zero height.
    if (!(std::isfinite(aspectRatio) && aspectRatio > 0) || width == 0 || height == 0) {
        return Rect(0, 0, width, height);
    }
    const Size fitted = width / height > aspectRatio ? Size{height * aspectRatio, height}
                                                     : Size{width, width / aspectRatio};
    return Rect((width - fitted.width) / 2, (height - fitted.height) / 2, fitted.width,
                fitted.height);
}

// Lays the grid out from the origin, so pointer positions must come in the same canvas space.
// Regions and lines keep the order the grid gives them, which hitTest() reads from the back.
CanvasScene canvasScene(const Grid& grid, Size size) {
    CanvasScene scene;
    scene.size = size;
    const Rect bounds(0, 0, size.width, size.height);
    for (ResolvedCell& cell : grid.cells(bounds)) {
        CanvasRegion region;
        const Rect& frame = cell.frame;
        region.inset = Rect(frame.minX() + kRegionInset, frame.minY() + kRegionInset,
                            std::max(0.0, frame.width() - 2 * kRegionInset),
                            std::max(0.0, frame.height() - 2 * kRegionInset));
        // Percentages come from the full cell, not the inset one, so half of the canvas reads 50
        // whatever the gap.
        region.widthPercent = percentOf(frame.width(), size.width);
        region.heightPercent = percentOf(frame.height(), size.height);
        // Measured on the inset rectangle: the cell itself must be wider than 60 and higher than
        // 36 points.
        region.showsLabel = region.inset.width() > 54 && region.inset.height() > 30;
        region.label = settingsText("%1 × %2%").arg(region.widthPercent).arg(region.heightPercent);
        region.accessibleName = settingsText("Region %1 by %2 percent")
                                    .arg(region.widthPercent)
                                    .arg(region.heightPercent);
        // Moved last, because `frame` refers into the cell and is read up to here.
        region.cell = std::move(cell);
        scene.regions.push_back(std::move(region));
    }
    for (const GridDivider& divider : grid.dividers(bounds)) {
        CanvasLine line;
        line.divider = divider;
        line.identity = dividerIdentity(divider);
        // A horizontal split sets its parts side by side, so the line between them stands upright.
        line.isVertical = divider.axis == SplitAxis::horizontal;
        const Rect& on = divider.line;
        line.length = line.isVertical ? on.height() : on.width();
        line.centre = line.isVertical ? Point{on.minX(), on.midY()} : Point{on.midX(), on.minY()};
        // Stops 6 points short of both ends, where the line may meet another one. A line of 12
        // points or less gets no length here and cannot be grabbed.
        const double along = std::max(0.0, line.length - kLineHitWidth);
        line.hitArea = line.isVertical
                           ? Rect(line.centre.x - kLineHitWidth / 2, line.centre.y - along / 2,
                                  kLineHitWidth, along)
                           : Rect(line.centre.x - along / 2, line.centre.y - kLineHitWidth / 2,
                                  along, kLineHitWidth);
        scene.lines.push_back(std::move(line));
    }
    return scene;
}

LayoutEditorController::LayoutEditorController(AppModel& model, EditHistory& history)
    : model_(model)
    , history_(history) {}

// Drops a drag in progress without committing it. The pointer's last position is kept, so
// refreshHover() can find what lies under it in the new grid.
void LayoutEditorController::show(std::optional<Uuid> gridID) {
    gridID_ = gridID;
    draft_.reset();
    dragBase_.reset();
    draggedDivider_.reset();
    pressedLine_.reset();
    hoveredCell_.reset();
    hoveredDivider_.reset();
}

std::optional<Grid> LayoutEditorController::stored() const {
    return gridID_ ? model_.grid(*gridID_) : std::nullopt;
}

// While a draft exists it hides the stored grid from everything that shows or counts.
std::optional<Grid> LayoutEditorController::grid() const {
    return draft_ ? draft_ : stored();
}

// The same choice as grid() but without a copy. The pointer leads into the draft or the model's
// own list, so it must not be kept across an edit.
const Grid* LayoutEditorController::shownGrid() const {
    if (draft_) {
        return &*draft_;
    }
    if (!gridID_) {
        return nullptr;
    }
    for (const Grid& grid : model_.configuration.grids) {
        if (grid.id == *gridID_) {
            return &grid;
        }
    }
    return nullptr;
}

// ---- The area's controls ----------------------------------------------------

CountStepperState LayoutEditorController::columnsStepper() const {
    const auto shown = grid();
    return {shown ? shown->columnCount() : 1, 1, 1, Grid::maximumColumns};
}

// Shows a number when the columns agree, otherwise a mixed count that steps from the largest.
// Columns with 2, 3 and 2 rows have no value and a fallback of 3, so plus sends 4 and minus sends
// 2.
CountStepperState LayoutEditorController::rowsStepper() const {
    const auto shown = grid();
    const std::vector<std::int64_t> rows = shown ? shown->rowCounts() : std::vector<std::int64_t>{};
    std::optional<std::int64_t> common;
    if (!rows.empty() && std::all_of(rows.begin(), rows.end(),
                                     [&](std::int64_t count) { return count == rows.front(); })) {
        common = rows.front();
    }
    const std::int64_t fallback = rows.empty() ? 1 : *std::max_element(rows.begin(), rows.end());
    return {common, fallback, 1, Grid::maximumRows};
}

std::vector<LayoutEditorController::ColumnControl> LayoutEditorController::columnControls() const {
    const auto shown = grid();
    if (!shown) {
        return {};
    }
    std::vector<double> bounds{0};
    // In a rectangle of size 1 the line positions are already fractions of the width. Just the
    // root split's upright lines bound columns; one at 0.25 gives the bounds 0, 0.25 and 1 and the
    // centres 0.125 and 0.625.
    for (const GridDivider& divider : shown->dividers(Rect(0, 0, 1, 1))) {
        if (divider.splitPath.components.empty() && divider.axis == SplitAxis::horizontal) {
            bounds.push_back(divider.position());
        }
    }
    bounds.push_back(1);
    std::vector<ColumnControl> controls;
    const std::vector<std::int64_t> rows = shown->rowCounts();
    // Takes as many columns as have both a row count and a right bound, so neither list is read
    // past its end.
    for (std::size_t i = 0; i < rows.size() && i + 1 < bounds.size(); ++i) {
        controls.push_back({rowsPerColumn(rows[i]), (bounds[i] + bounds[i + 1]) / 2});
    }
    return controls;
}

// ---- Commands -------------------------------------------------------------

void LayoutEditorController::edit(const std::string& text,
                                  const std::function<Grid(const Grid&)>& transform) {
    // A command while a line is held would be overwritten by the release,
    // which commits a draft made from the grid before it.
    if (isDragging()) {
        return;
    }
    // The shown grid can be a draft left over after its stored grid went away, so both must exist
    // and carry the same identifier.
    const auto shown = grid();
    const auto current = stored();
    if (!current || !shown || current->id != shown->id) {
        return;
    }
    const auto result = model_.editGrid(current->id, text, transform);
    // The copy taken before the edit is recorded, and only if the edit changed something, so a
    // command without effect leaves no undo step.
    if (result && *result != *current) {
        history_.record(*current);
    }
}

void LayoutEditorController::setColumnCount(std::int64_t count) {
    edit(settingsText("Changed the number of columns").toStdString(),
         [count](const Grid& grid) { return grid.settingColumnCount(count); });
}

// Without a column the count goes to every column; the overload below names one.
void LayoutEditorController::setRowCount(std::int64_t count) {
    edit(settingsText("Changed the number of rows").toStdString(),
         [count](const Grid& grid) { return grid.settingRowCount(count, std::nullopt); });
}

// Columns count from 0 here and from 1 in the text, so index 0 reads "column 1".
void LayoutEditorController::setRowCount(std::int64_t column, std::int64_t count) {
    edit(settingsText("Changed the rows in column %1").arg(column + 1).toStdString(),
         [column, count](const Grid& grid) { return grid.settingRowCount(count, column); });
}

void LayoutEditorController::makeEqual() {
    edit(settingsText("Made all regions equal").toStdString(),
         [](const Grid& grid) { return Grid::equalizingEverySplit(grid); });
}

void LayoutEditorController::split(const CellPath& path, SplitAxis axis) {
    const char* text = axis == SplitAxis::horizontal ? "Split the region side by side"
                                                     : "Split the region top and bottom";
    edit(settingsText(text).toStdString(),
         [path, axis](const Grid& grid) { return grid.splittingRegion(path, axis); });
}

void LayoutEditorController::remove(const CellPath& path) {
    edit(settingsText("Removed the region").toStdString(),
         [path](const Grid& grid) { return grid.removingRegion(path); });
}

// Takes the path of a split, not of a region: a caller that has a region must pass its parent.
void LayoutEditorController::equalize(const CellPath& splitPath) {
    edit(settingsText("Made neighbouring regions equal").toStdString(),
         [splitPath](const Grid& grid) { return grid.equalizingSplit(splitPath); });
}

// ---- The divider drag -------------------------------------------------------

void LayoutEditorController::drag(const GridDivider& divider, double position) {
    // Starts from the stored grid on each move, not from the last draft, so the moves do not add
    // up and dragging back restores the line.
    const auto base = stored() ? stored() : grid();
    if (!base) {
        return;
    }
    // Renewed on every move: endDrag() therefore notices a stored grid that changed after the last
    // move, while earlier changes are already part of the draft.
    dragBase_ = base;
    // Noted before the attempt, so the release can repeat the move on another grid even if this
    // one throws.
    lastDragPosition_ = position;
    try {
        draft_ = base->movingDivider(divider, position, minimumFraction, snapTolerance);
    } catch (const std::exception&) {
        // The draft stays as it was.
    }
}

void LayoutEditorController::endDrag() {
    const std::optional<GridDivider> divider = draggedDivider_;
    // The drag's state is cleared before the early returns, so no outcome leaves a line held.
    draggedDivider_.reset();
    const std::optional<Grid> base = std::exchange(dragBase_, std::nullopt);
    if (!draft_) {
        return;
    }
    const auto committed = stored();
    if (!committed) {
        return; // the grid went away; the draft stays on show
    }
    if (base && *base != *committed) {
        // The stored grid changed under the held line (undo, a stepper, a
        // synced copy): the release moves the line of what is stored now.
        draft_.reset();
        if (divider) {
            try {
                draft_ = committed->movingDivider(*divider, lastDragPosition_, minimumFraction,
                                                  snapTolerance);
            } catch (const std::exception&) {
            }
        }
        if (!draft_) {
            return;
        }
    }
    // The draft never went to the history, so one undo step covers the whole drag and not its
    // single moves.
    history_.record(*committed);
    // The transform ignores the grid it is given and returns this copy, which does not depend on
    // the draft.
    const Grid result = *draft_;
    model_.editGrid(committed->id, settingsText("Resized regions").toStdString(),
                    [result](const Grid&) { return result; });
    // Dropped after the edit, so the old stored grid does not show through in between.
    draft_.reset();
}

// ---- The canvas -------------------------------------------------------------

void LayoutEditorController::setCanvasSize(Size size) {
    // Nothing is laid out here; scene() notices the new size when it is next asked.
    canvasSize_ = size;
}

const CanvasScene& LayoutEditorController::scene() const {
    // Asked many times per pointer event: compared in place, copied only
    // when the grid changed.
    const Grid* shown = shownGrid();
    const bool same = scene_ && scene_->size == canvasSize_ &&
                      (shown ? sceneGrid_ && *sceneGrid_ == *shown : !sceneGrid_);
    if (!same) {
        sceneGrid_ = shown ? std::optional<Grid>(*shown) : std::nullopt;
        scene_ = shown ? canvasScene(*shown, canvasSize_) : CanvasScene{canvasSize_, {}, {}};
    }
    // Refers to the cache, whose contents a later call replaces when the grid or size changed.
    // Indices from hitTest() are good for the same scene only.
    return *scene_;
}

bool LayoutEditorController::isActive(const CellPath& path) const {
    return hoveredCell_ == path && !isDragging();
}

// A dragged line stays highlighted even where the pointer has run ahead of it, for instance while
// it snaps.
bool LayoutEditorController::isHighlighted(const CanvasLine& line) const {
    return (draggedDivider_ && dividerIdentity(*draggedDivider_) == line.identity) ||
           hoveredDivider_ == line.identity;
}

std::optional<CanvasToolbar> LayoutEditorController::toolbar() const {
    if (!hoveredCell_ || isDragging()) {
        return std::nullopt;
    }
    const CanvasScene& drawn = scene();
    const auto region = std::find_if(
        drawn.regions.begin(), drawn.regions.end(),
        [&](const CanvasRegion& candidate) { return candidate.cell.path == *hoveredCell_; });
    // The hovered path may be gone after an edit. The limits fit the full bar of three buttons: it
    // measures 94 by 30 points, which leaves more than 3 free on every side.
    if (region == drawn.regions.end() || region->inset.width() <= 100 ||
        region->inset.height() <= 36) {
        return std::nullopt;
    }
    // Carries the leaf's identifier besides its path, so that a click can be checked against the
    // grid as it is by then.
    CanvasToolbar bar{region->cell.path, region->cell.leaf.id, {}, {}};
    bar.buttons.push_back({RegionAction::splitSideBySide,
                           {},
                           "rectangle.split.2x1",
                           settingsText("Split side by side")});
    bar.buttons.push_back({RegionAction::splitTopAndBottom,
                           {},
                           "rectangle.split.1x2",
                           settingsText("Split top and bottom")});
    if (drawn.canRemove()) {
        bar.buttons.push_back({RegionAction::remove, {}, "trash", settingsText("Remove region")});
    }
    const auto count = static_cast<double>(bar.buttons.size());
    // Three buttons give 6 + 84 + 4 = 94 points, two give 6 + 56 + 2 = 64.
    const double width =
        2 * kToolbarPadding + count * kToolbarButtonWidth + (count - 1) * kToolbarSpacing;
    const double height = 2 * kToolbarPadding + kToolbarButtonHeight;
    const Point centre = region->inset.center();
    bar.frame = Rect(centre.x - width / 2, centre.y - height / 2, width, height);
    for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
        // Buttons start 3, 33 and 63 points from the bar's left edge.
        bar.buttons[i].frame =
            Rect(bar.frame.minX() + kToolbarPadding +
                     static_cast<double>(i) * (kToolbarButtonWidth + kToolbarSpacing),
                 bar.frame.minY() + kToolbarPadding, kToolbarButtonWidth, kToolbarButtonHeight);
    }
    return bar;
}

CanvasHit LayoutEditorController::hitTest(Point point) const {
    const CanvasScene& drawn = scene();
    // Lines lie over the regions, later ones over earlier ones.
    for (std::size_t i = drawn.lines.size(); i-- > 0;) {
        if (contains(drawn.lines[i].hitArea, point)) {
            return {CanvasHit::Kind::line, i};
        }
    }
    // The bar exists for the hovered region, so this result depends on the current hover. A point
    // between two buttons falls through to the region below, which keeps the bar in place.
    if (const auto bar = toolbar()) {
        for (std::size_t i = 0; i < bar->buttons.size(); ++i) {
            if (contains(bar->buttons[i].frame, point)) {
                return {CanvasHit::Kind::toolbarButton, i};
            }
        }
    }
    for (std::size_t i = drawn.regions.size(); i-- > 0;) {
        if (contains(drawn.regions[i].inset, point)) {
            return {CanvasHit::Kind::region, i};
        }
    }
    return {};
}

CanvasCursor LayoutEditorController::cursor() const {
    // A held line decides the cursor alone, wherever the pointer is.
    if (draggedDivider_) {
        return draggedDivider_->axis == SplitAxis::horizontal ? CanvasCursor::resizeLeftRight
                                                              : CanvasCursor::resizeUpDown;
    }
    if (!pointerInside_) {
        return CanvasCursor::arrow;
    }
    const CanvasHit hit = hitTest(lastPoint_);
    if (hit.kind != CanvasHit::Kind::line) {
        return CanvasCursor::arrow;
    }
    return scene().lines[hit.index].isVertical ? CanvasCursor::resizeLeftRight
                                               : CanvasCursor::resizeUpDown;
}

bool LayoutEditorController::updateHover(Point point) {
    const auto cell = hoveredCell_;
    const auto divider = hoveredDivider_;
    pointerInside_ = true;
    lastPoint_ = point;
    // Made with the old hover, so that the toolbar shown is part of the test;
    // the toolbar belongs to the region under it.
    const CanvasHit hit = hitTest(point);
    hoveredCell_.reset();
    hoveredDivider_.reset();
    if (hit.kind == CanvasHit::Kind::toolbarButton) {
        // Over a button the region stays hovered; otherwise the bar would vanish under the pointer
        // before it could be clicked.
        hoveredCell_ = cell;
    } else if (hit.kind == CanvasHit::Kind::region) {
        hoveredCell_ = scene().regions[hit.index].cell.path;
    } else if (hit.kind == CanvasHit::Kind::line) {
        hoveredDivider_ = scene().lines[hit.index].identity;
    }
    // Tells the caller whether the drawing is out of date.
    return cell != hoveredCell_ || divider != hoveredDivider_;
}

bool LayoutEditorController::pointerMoved(Point point, bool buttonHeld) {
    bool changed = false;
    if (buttonHeld && pressedLine_ && !draggedDivider_) {
        const double moved = std::hypot(point.x - pressPoint_.x, point.y - pressPoint_.y);
        if (moved >= kDragThreshold) {
            const CanvasScene& drawn = scene();
            // Looked up by identity, since the scene may have been rebuilt since the press and an
            // index could mean another line.
            const auto line = std::find_if(
                drawn.lines.begin(), drawn.lines.end(),
                [&](const CanvasLine& candidate) { return candidate.identity == *pressedLine_; });
            if (line != drawn.lines.end()) {
                draggedDivider_ = line->divider;
                changed = true;
            } else {
                // The line is gone, so the rest of this press can no longer start a drag.
                pressedLine_.reset();
            }
        }
    }
    if (draggedDivider_) {
        const GridDivider captured = *draggedDivider_;
        // The divider is the one found when the drag began, which matches the stored grid that
        // drag() starts from. An upright line follows x, a level one y.
        drag(captured, captured.axis == SplitAxis::horizontal ? point.x : point.y);
        changed = true;
    }
    // The hover update stands first because it must run even when something has already changed.
    return updateHover(point) || changed;
}

bool LayoutEditorController::pointerLeft() {
    // Noted even during a drag, so that a release outside does not bring back a hover, unless
    // another move came in between.
    pointerInside_ = false;
    if (draggedDivider_) {
        return false; // the held line keeps the pointer
    }
    const bool changed = hoveredCell_ || hoveredDivider_;
    hoveredCell_.reset();
    hoveredDivider_.reset();
    return changed;
}

bool LayoutEditorController::pointerPressed(Point point) {
    // Brings the hover up to date first, as a press can arrive without a move before it and the
    // hit test depends on the hover.
    updateHover(point);
    pressPoint_ = point;
    pressedLine_.reset();
    const CanvasHit hit = hitTest(point);
    if (hit.kind == CanvasHit::Kind::line) {
        // Arms the line; pointerMoved() turns it into a drag once the threshold is passed.
        pressedLine_ = scene().lines[hit.index].identity;
    }
    return false;
}

bool LayoutEditorController::pointerReleased() {
    pressedLine_.reset();
    if (!draggedDivider_) {
        return false;
    }
    // Ends the drag before the hover is renewed, so the hover is tested against the committed grid
    // and with the toolbar available again.
    endDrag();
    if (pointerInside_) {
        updateHover(lastPoint_);
    }
    return true;
}

// For a grid that changed under a resting pointer: the last position is tested again without a
// pointer event.
bool LayoutEditorController::refreshHover() {
    return pointerInside_ && updateHover(lastPoint_);
}

void LayoutEditorController::doubleClicked(Point point) {
    const CanvasHit hit = hitTest(point);
    if (hit.kind == CanvasHit::Kind::line) {
        equalize(scene().lines[hit.index].divider.splitPath);
    }
}

// A path names a position, and after an edit another region can stand there. The leaf's identifier
// tells them apart. The rectangle's size plays no part, since frames are not read.
bool LayoutEditorController::stillHolds(const CellPath& path, const Uuid& leafID) const {
    const auto shown = grid();
    if (!shown) {
        return false;
    }
    for (const ResolvedCell& cell : shown->cells(Rect(0, 0, 1, 1))) {
        if (cell.path == path) {
            return cell.leaf.id == leafID;
        }
    }
    return false;
}

// Takes the bar as it was shown at the click, not as it would be made now; act() checks that its
// region is still there.
void LayoutEditorController::toolbarClicked(const CanvasToolbar& bar, RegionAction action) {
    act(bar.path, bar.leafID, action);
}

std::optional<RegionMenuTarget> LayoutEditorController::menuTarget(Point point) const {
    const CanvasScene& drawn = scene();
    // Tests the regions alone, so a menu also opens on the strip where a line's hit area covers a
    // region, and under the toolbar.
    for (std::size_t i = drawn.regions.size(); i-- > 0;) {
        const CanvasRegion& region = drawn.regions[i];
        if (contains(region.inset, point)) {
            // The last value says whether the region has a parent split. A region that fills the
            // whole grid has an empty path and no neighbours to equalize.
            return RegionMenuTarget{region.cell.path, region.cell.leaf.id, drawn.canRemove(),
                                    !region.cell.path.components.empty()};
        }
    }
    return std::nullopt;
}

void LayoutEditorController::menuChosen(const RegionMenuTarget& target, RegionAction action) {
    // Removal follows what was allowed when the menu opened, since the menu can stay open while
    // the grid changes.
    if (action != RegionAction::remove || target.canRemove) {
        act(target.path, target.leafID, action);
    }
}

void LayoutEditorController::act(const CellPath& path, const Uuid& leafID, RegionAction action) {
    // A menu or toolbar can outlive its region; the action is then dropped and not applied to
    // whatever took its place.
    if (!stillHolds(path, leafID)) {
        return;
    }
    switch (action) {
    case RegionAction::splitSideBySide:
        split(path, SplitAxis::horizontal);
        break;
    case RegionAction::splitTopAndBottom:
        split(path, SplitAxis::vertical);
        break;
    case RegionAction::equalizeNeighbours:
        // Neighbours share the parent split, found by dropping the last component: 1, 0 becomes 1.
        // The root has no parent, so nothing happens.
        if (!path.components.empty()) {
            CellPath parent = path;
            parent.components.pop_back();
            equalize(parent);
        }
        break;
    case RegionAction::remove:
        remove(path);
        break;
    }
}

} // namespace marvolan
