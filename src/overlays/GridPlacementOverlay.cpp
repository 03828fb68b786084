/*
 * Lays a grid's cells over the screens, lights the cell or dragged span under the pointer and
 * hands the choice back as cell paths. The free functions compute cells and selections without a
 * window; a panel reduces mouse events to a hovered and a drag-start index and draws what they
 * select; the controller pools panels and ends a showing on commit, cancel or timeout. Over a
 * captured screen the cells are blended in as one layer; under a compositor, prepared plain and
 * lit images are copied instead. Both caches hang on stale flags, which a change of cells or frame
 * must set.
 */
#include "overlays/GridPlacementOverlay.h"

#include "core/DockSpace.h"
#include "core/ScreenCoordinates.h"
#include "widgets/PanelStyle.h"
#include "widgets/RoundedHighlight.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace marvolan {

namespace GridPlacementPlan {

// Resolves the grid in flipped coordinates, measured from the top of the first screen, and flips
// each target back with the same height before making it relative to its panel.
std::vector<Panel> panels(const Grid& grid, const std::vector<ScreenInfo>& screens,
                          const std::optional<Rect>& dockFrame) {
    std::vector<Panel> result;
    if (screens.empty()) {
        return result;
    }
    const double primaryMaxY = screens.front().frame.maxY();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenInfo& screen = screens[i];
        // With a Dock frame the cells may reclaim room outside the visible frame, so the panel has
        // to span the whole screen for them to lie on it.
        const Rect panelFrame = dockFrame ? screen.frame : screen.visibleFrame;
        const Rect flippedVisible = ScreenCoordinates::flipped(screen.visibleFrame, primaryMaxY);
        const Rect flippedFull = ScreenCoordinates::flipped(screen.frame, primaryMaxY);
        Panel panel{i, panelFrame, {}};
        for (const ResolvedCell& cell : grid.cells(flippedVisible)) {
            const Rect target =
                dockFrame ? DockSpace::reclaim(cell.frame, flippedVisible, flippedFull, *dockFrame,
                                               kDockClearance, kDockEdgeTolerance)
                          : cell.frame;
            const Rect inScreen = ScreenCoordinates::flipped(target, primaryMaxY);
            // Relative to the panel's lower left corner: on a panel starting at x 1920, a cell at
            // x 2000 is stored at x 80.
            panel.cells.push_back({cell.path, cell.leaf.name,
                                   inScreen.offsetBy(-panelFrame.minX(), -panelFrame.minY())});
        }
        // A screen without cells gets no panel. A panel's place in the result can therefore differ
        // from its screen's, which is why it carries the index i.
        if (!panel.cells.empty()) {
            result.push_back(std::move(panel));
        }
    }
    return result;
}

// The earliest cell wins where several contain the point; a point in none gives nullopt.
std::optional<std::size_t> cellAt(const std::vector<PlacementOverlayCell>& cells, Point point) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].frame.contains(point)) {
            return i;
        }
    }
    return std::nullopt;
}

// Nothing is selected without a hovered cell, even during a drag. An index past the end counts as
// absent, so callers need not check theirs first.
std::vector<std::size_t> selectedIndices(const std::vector<PlacementOverlayCell>& cells,
                                         std::optional<std::size_t> hovered,
                                         std::optional<std::size_t> dragStart) {
    if (!hovered || *hovered >= cells.size()) {
        return {};
    }
    if (!dragStart || *dragStart >= cells.size()) {
        return {*hovered};
    }
    // A drag selects by bounding box: from the top left to the bottom right cell of a 2 by 2 grid,
    // the box covers all four, so all four are selected.
    const Rect spanned = cells[*dragStart].frame.unionWith(cells[*hovered].frame);
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The inset keeps out neighbours that merely share an edge: beside a span ending at x 100,
        // a cell from 100 to 200 is tested as 101 to 199 and misses it.
        if (cells[i].frame.insetBy(1, 1).intersects(spanned)) {
            result.push_back(i);
        }
    }
    return result;
}

// A single cell, dragged or clicked, goes by its own name; several take the grid's, so a grid
// called Thirds gives "Thirds selection" when untranslated. An empty selection would also get the
// grid's name, but the release handler returns before asking.
std::string selectionName(const std::vector<PlacementOverlayCell>& cells,
                          const std::vector<std::size_t>& selected, const std::string& gridName) {
    if (selected.size() == 1) {
        return cells[selected.front()].name;
    }
    return QCoreApplication::translate("GridPlacementOverlay", "%1 selection")
        .arg(QString::fromStdString(gridName))
        .toStdString();
}

std::string instruction() {
    return QCoreApplication::translate("GridPlacementOverlay",
                                       "Choose a position \u00B7 click to place \u00B7 drag to "
                                       "combine \u00B7 right-click to cancel")
        .toStdString();
}

} // namespace GridPlacementPlan

// ---------------------------------------------------------------------------

namespace {

QString instructionText() {
    return QString::fromStdString(GridPlacementPlan::instruction());
}

// The pixel size counts in the painter's units. These are the frame's points here, so the text
// scales with the panel and matches the capsule measured from the same font.
QFont instructionFont(QFont font) {
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The highlight over a cell or a union of cells (widget rectangle, points).
RoundedHighlight highlightShape(const QRectF& cells, const QPalette& palette) {
    QColor fill = PanelStyle::accent(palette);
    QColor edge = fill;
    fill.setAlphaF(0.38f);
    edge.setAlphaF(0.96f);
    // The rectangle is inset by 5 and its edge is 3 wide, which leaves room for the stroke inside
    // the cell; prepareComposed relies on that margin to copy a cell's highlight alone.
    return {cells.adjusted(5, 5, -5, -5), 12, fill, edge, 3};
}

} // namespace

GridPlacementPanel::GridPlacementPanel(std::shared_ptr<CompositorCheck> compositor,
                                       std::shared_ptr<ScreenCapture> capture)
    : TranslucentPanel(PanelRole::popupMenu, std::move(compositor), std::move(capture)) {
    // Without tracking, Qt sends move events only while a button is held, and the highlight would
    // not follow a free pointer.
    setMouseTracking(true);
}

void GridPlacementPanel::setCells(std::vector<PlacementOverlayCell> cells, std::string gridName) {
    // The same grid shown again over the same screen keeps its drawn cells.
    if (cells != cells_) {
        cells_ = std::move(cells);
        layerStale_ = true;
        composedStale_ = true;
        // Forgets which capture has the cells blended in, so that paintBody cannot take a blend of
        // the old cells for the present ones.
        composedBackground_ = 0;
    }
    gridName_ = std::move(gridName);
    // Reset even when the cells are equal: a pooled panel still holds the indexes of its last
    // showing.
    hoveredIndex_.reset();
    dragStartIndex_.reset();
    update();
}

// Needs the cells to be set already, as it lights the one under the pointer. On false the panel is
// not showing, and the caller must take its callbacks back.
bool GridPlacementPanel::showOn(const Rect& frame, const ScreenMapper& mapper) {
    if (!(frame == frame_)) {
        frame_ = frame;
        // Both caches are drawn at a scale taken from the frame, so another frame makes them wrong
        // even at the same pixel size.
        layerStale_ = true;
        composedStale_ = true;
    }
    // Keeps putSelection from writing to the window until one paint has covered the whole panel.
    fullyPainted_ = false;
    unstored_ = QRegion(); // the showing paints it all
    if (!showAt(frame, mapper)) {
        return false;
    }
    // Looked up after showAt, since a widget may have no native window before it is shown.
    // Installing the same filter again at a later showing does not make it run twice.
    if (QWindow* window = windowHandle()) {
        window->installEventFilter(this);
    }
    // Unmanaged windows stack in the order they are raised: above docks and
    // the windows of every program, as the status-bar level would be.
    raise();
    // A panel mapped under a still pointer does not always get an enter event
    // from Qt, and the cell beneath would stay unlit until the pointer moves.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    if (rect().contains(pointer)) {
        updateHover(pointer);
    }
    return true;
}

// Turns a widget position, y down, into frame points, y up, as the cells are stored. On a 1000 by
// 500 frame shown at 500 by 250, position (100, 50) becomes (200, 400). A widget without size
// falls back to a factor of 1 instead of dividing by zero.
Point GridPlacementPanel::panelPoint(QPointF position) const {
    const double kx = width() > 0 ? frame_.width() / width() : 1;
    const double ky = height() > 0 ? frame_.height() / height() : 1;
    return {position.x() * kx, frame_.height() - position.y() * ky};
}

QRectF GridPlacementPanel::widgetRect(const Rect& r) const {
    // In points, y down: the painter is scaled to the widget.
    return QRectF(r.minX(), frame_.height() - r.maxY(), r.width(), r.height());
}

void GridPlacementPanel::updateHover(QPointF position) {
    const auto hovered = GridPlacementPlan::cellAt(cells_, panelPoint(position));
    if (hovered != hoveredIndex_) {
        // Taken before the index changes: the old selection is needed to find the pixels to
        // restore.
        const auto before =
            GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
        hoveredIndex_ = hovered;
        updateSelection(before);
    }
}

// The box round whole cells, which can be larger than the dragged span: a cell the span only
// partly covers is included in full. The indexes must be valid for cells_.
std::optional<Rect> GridPlacementPanel::highlight(const std::vector<std::size_t>& selected) const {
    if (selected.empty()) {
        return std::nullopt;
    }
    Rect united = cells_[selected.front()].frame;
    for (const std::size_t i : selected) {
        united = united.unionWith(cells_[i].frame);
    }
    return united;
}

// Expects the selection as it was before the caller changed an index. It first tries to copy
// prepared pixels straight to the window; where that is refused, it schedules a repaint of the old
// and the new area.
void GridPlacementPanel::updateSelection(const std::vector<std::size_t>& before) {
    const auto now = GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
    if (now == before || putSelection(before, now)) {
        return;
    }
    for (const QRect& area : {selectionArea(before), selectionArea(now)}) {
        if (!area.isEmpty()) {
            update(area);
        }
    }
}

// Returns true only when the window has been brought up to date here; on false nothing has been
// put and the caller must repaint. It can move between single cells and the empty selection, while
// a dragged span of several cells has no prepared area and is refused.
bool GridPlacementPanel::putSelection(const std::vector<std::size_t>& before,
                                      const std::vector<std::size_t>& now) {
    // Only over what the window already shows: a paint still due would
    // otherwise come after pixels of its own region.
    if (!isComposited() || !fullyPainted_ || !isVisible()) {
        return false;
    }
    prepareComposed();
    const auto from = litArea(before);
    const auto to = litArea(now);
    QBackingStore* store = backingStore();
    // A selection that is empty needs no area, but one that has cells and no area cannot be
    // copied. The window check matters because the shared images belong to the window they were
    // made for, and a widget can get a new native one.
    if ((!before.empty() && !from) || (!now.empty() && !to) || !store || !windowHandle() ||
        !windowHandle()->isExposed() || store->size() != size() || !plainShared_ ||
        plainShared_->window() != internalWinId()) {
        return false;
    }
    // A paint through the backing store clears the region, draws it, waits
    // for the server to finish its last put and puts it; here the server
    // copies the prepared pixels at once.
    QRegion region;
    const double ratio = devicePixelRatioF();
    // The old cell is restored before the new one is lit. Areas are rounded outwards, so
    // neighbours can share a row or column of pixels, and the reverse order would wipe the new
    // highlight's edge.
    if (from) {
        plainShared_->put(*from);
        region +=
            QRectF(QPointF(from->topLeft()) / ratio, QSizeF(from->size()) / ratio).toAlignedRect();
    }
    if (to) {
        litShared_->put(*to);
        // Device pixels back to widget units, rounded outwards: at a ratio of 2, pixels 301 to 401
        // are 150.5 to 200.5 and become 150 to 201.
        region +=
            QRectF(QPointF(to->topLeft()) / ratio, QSizeF(to->size()) / ratio).toAlignedRect();
    }
    SharedWindowImage::send();
    // The backing store catches up only when Qt would put it on screen
    // without a paint (an exposure): here it would hold up the screen.
    unstored_ += region;
    return true;
}

// Brings the backing store up to date before the exposure reaches the window, then passes the
// event on to the base class.
bool GridPlacementPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && !unstored_.isEmpty()) {
        storeUnstored();
    }
    return TranslucentPanel::eventFilter(watched, event);
}

void GridPlacementPanel::storeUnstored() {
    // Emptied before the work, so a region is handled once. If the store no longer fits the panel,
    // an ordinary repaint takes over.
    const QRegion region = std::exchange(unstored_, QRegion());
    QBackingStore* store = backingStore();
    if (!store || store->size() != size() || !isComposited()) {
        update(region);
        return;
    }
    prepareComposed();
    store->beginPaint(region);
    {
        QPainter painter(store->paintDevice());
        // paintComposed replaces pixels over the whole panel; the clip confines it to what
        // beginPaint opened.
        painter.setClipRegion(region);
        paintComposed(painter);
    }
    // No flush follows, as the exposure being handled is what puts the store on screen.
    store->endPaint();
}

// The widget rectangle a repaint must cover for a selection, empty when nothing is selected. A
// cell with a prepared area uses exactly that area, because paintComposed copies the whole of it;
// otherwise the box round the cells is scaled from points to widget units.
QRect GridPlacementPanel::selectionArea(const std::vector<std::size_t>& selected) {
    if (isComposited()) {
        prepareComposed();
        if (const auto lit = litArea(selected)) {
            const double ratio = devicePixelRatioF();
            return QRectF(lit->x() / ratio, lit->y() / ratio, lit->width() / ratio,
                          lit->height() / ratio)
                .toAlignedRect();
        }
    }
    const auto area = highlight(selected);
    if (!area) {
        return {};
    }
    // The cells' outlines and the highlight's stroke lie inside the union; a
    // few pixels more for antialiasing.
    const double kx = frame_.width() > 0 ? width() / frame_.width() : 1;
    const double ky = frame_.height() > 0 ? height() / frame_.height() : 1;
    const QRectF r = widgetRect(*area);
    return QRectF(r.x() * kx, r.y() * ky, r.width() * kx, r.height() * ky)
        .toAlignedRect()
        .adjusted(-2, -2, 2, 2);
}

void GridPlacementPanel::changeEvent(QEvent* event) {
    // The prepared pixels hold the accent colour and the instruction's font.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // The captured screen's layer stays valid, since paintCells uses neither the palette nor
        // the font.
        composedStale_ = true;
        update();
    }
    TranslucentPanel::changeEvent(event);
}

void GridPlacementPanel::enterEvent(QEnterEvent* event) {
    updateHover(event->position());
}

void GridPlacementPanel::mouseMoveEvent(QMouseEvent* event) {
    updateHover(event->position());
}

void GridPlacementPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A copy: the call closes the overlay, which clears the callbacks.
        if (const auto cancel = onCancel) {
            cancel();
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A press can come without a move before it, so the hovered cell is settled first.
    updateHover(event->position());
    const auto before = GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
    // A press outside the cells leaves no start; moving on and releasing then picks just the cell
    // under the pointer.
    dragStartIndex_ = hoveredIndex_;
    updateSelection(before);
}

void GridPlacementPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    updateHover(event->position());
    // Read before the drag start is reset, or a dragged span would shrink to the hovered cell.
    const auto selected =
        GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
    dragStartIndex_.reset();
    update();
    // A release outside the cells commits nothing and leaves the overlay open for another try.
    if (selected.empty()) {
        return;
    }
    std::vector<CellPath> paths;
    for (const std::size_t i : selected) {
        paths.push_back(cells_[i].path);
    }
    // Copied like onCancel, because the controller's commit ends in dismiss, which clears onCommit
    // while it is still running.
    if (const auto commit = onCommit) {
        commit(paths, GridPlacementPlan::selectionName(cells_, selected, gridName_));
    }
}

// Draws in frame points, so the caller must have scaled the painter. The 4 point inset leaves 8
// points between cells that share an edge.
void GridPlacementPanel::paintCells(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, frame_.width(), frame_.height()),
                     QColor::fromRgbF(0, 0, 0, 0.18f));
    // Screen-tall rounded rectangles: drawn from a small copy of their shape.
    for (const PlacementOverlayCell& cell : cells_) {
        RoundedHighlight{widgetRect(cell.frame.insetBy(4, 4)), 10,
                         QColor::fromRgbF(1, 1, 1, 0.055f), QColor::fromRgbF(1, 1, 1, 0.42f), 1.5}
            .paint(painter);
    }
}

// The cells for the captured-screen route, redrawn only when the cells, the frame, the size or the
// ratio changed. It drops the compositor's images, and prepareComposed drops this layer, so a
// panel does not keep both sets.
const QImage& GridPlacementPanel::cellsLayer(QSize pixels, double ratio) {
    if (layerStale_ || layer_.size() != pixels || layer_.devicePixelRatio() != ratio) {
        // The composited panel's images; not needed over a captured screen.
        plain_ = lit_ = underInstruction_ = QImage();
        plainShared_.reset();
        litShared_.reset();
        composedStale_ = true;
        if (layer_.size() != pixels) {
            layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        }
        layer_.setDevicePixelRatio(ratio);
        // A buffer of the right size is reused, and a new one starts uninitialised; either way the
        // translucent cells need clear pixels beneath.
        layer_.fill(Qt::transparent);
        layerStale_ = false;
        QPainter cached(&layer_);
        if (frame_.width() > 0 && frame_.height() > 0) {
            // The image carries a device pixel ratio, so its painter already works in logical
            // units: 2000 pixels at ratio 2 for a 1000 point frame give a scale of 1.
            cached.scale(pixels.width() / ratio / frame_.width(),
                         pixels.height() / ratio / frame_.height());
        }
        paintCells(cached);
    }
    return layer_;
}

void GridPlacementPanel::drawOnBackground(QImage& captured) {
    // The screen beneath changes with every showing, the dimming and the
    // cells over it with none of them: blended once, so that a paint, and a
    // moving highlight's above all, copies pixels instead of blending them.
    const QImage& layer = cellsLayer(captured.size(), captured.devicePixelRatio());
    QPainter painter(&captured);
    painter.drawImage(QPointF(0, 0), layer);
    painter.end();
    // Taken after painting, since changing an image changes its key. paintBody compares against it
    // to see that this very image already holds the cells.
    composedBackground_ = captured.cacheKey();
}

QRectF GridPlacementPanel::instructionCapsule() const {
    // The instruction in a capsule whose top lies 22 pt below the panel's top.
    const QFontMetricsF metrics(instructionFont(font()));
    const double w = metrics.horizontalAdvance(instructionText());
    // The padding is 18 at each side and 8 above and below, the amounts paintInstruction takes off
    // again. Text 300 wide on a 1000 wide frame gives a capsule from 332 to 668.
    return QRectF(frame_.width() / 2 - w / 2 - 18, 22, w + 36, metrics.height() + 16);
}

void GridPlacementPanel::paintInstruction(QPainter& painter) const {
    const QRectF capsule = instructionCapsule();
    if (painter.hasClipping() && !painter.clipBoundingRect().intersects(capsule)) {
        return; // a highlight's repaint elsewhere on the panel
    }
    QPainterPath capsulePath;
    capsulePath.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(capsulePath, QColor::fromRgbF(0, 0, 0, 0.72f));
    painter.setFont(instructionFont(font()));
    painter.setPen(Qt::white);
    painter.drawText(capsule.adjusted(18, 8, -18, -8),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, instructionText());
}

// Expects a painter scaled to frame points. The instruction comes last so that a highlight passing
// under it does not cover the text.
void GridPlacementPanel::paintSelection(QPainter& painter,
                                        const std::vector<std::size_t>& selected) const {
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto united = highlight(selected)) {
        highlightShape(widgetRect(*united), palette()).paint(painter);
    }
    paintInstruction(painter);
}

// From frame points to device pixels: 2000 pixels for a 1000 point frame scale by 2. An empty
// frame yields the identity rather than a division by zero.
QTransform GridPlacementPanel::toPixels(QSize pixels) const {
    if (frame_.width() <= 0 || frame_.height() <= 0) {
        return {};
    }
    return QTransform::fromScale(pixels.width() / frame_.width(),
                                 pixels.height() / frame_.height());
}

QSize GridPlacementPanel::pixelSize() const {
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

// Builds two images of the whole panel, plain_ with no cell lit and lit_ with the cells lit that
// allow it, and in litAreas_ the rectangle each such cell may be copied by. Lighting a cell is
// then a copy from lit_ and clearing it a copy from plain_. Returns at once while nothing is stale
// and the size still fits.
void GridPlacementPanel::prepareComposed() {
    const QSize pixels = pixelSize();
    if (!composedStale_ && plain_.size() == pixels) {
        return;
    }
    composedStale_ = false;
    layer_ = QImage(); // the captured screen's layer; not needed with a compositor
    layerStale_ = true;
    const QTransform transform = toPixels(pixels);
    const QRect bounds(QPoint(0, 0), pixels);
    // Painted where the server can take them from, where it can.
    plainShared_ = SharedWindowImage::create(*this, pixels, plain_);
    litShared_ = plainShared_ ? SharedWindowImage::create(*this, pixels, lit_) : nullptr;
    // Both images are shared or neither is: putSelection restores from one and lights from the
    // other, so half a pair is of no use.
    if (!litShared_) {
        plainShared_.reset();
        plain_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    plain_.fill(Qt::transparent);
    {
        QPainter painter(&plain_);
        painter.setTransform(transform);
        paintCells(painter);
    }
    if (litShared_) {
        QPainter copy(&lit_);
        // Replaces the pixels instead of blending the translucent cells over whatever lit_ held.
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        copy.drawImage(QPoint(0, 0), plain_);
    } else {
        lit_ = plain_.copy();
    }

    // A cell's highlight may be copied alone where it stays inside the
    // cell's pixels and no other cell's highlight reaches them.
    const auto reach = [&](std::size_t i) {
        const RoundedHighlight shape = highlightShape(widgetRect(cells_[i].frame), palette());
        // Half the stroke and one point for antialiasing: an edge 3 wide reaches 2.5 beyond a
        // shape inset by 5, which leaves 2.5 points to the cell's border.
        const double outset = shape.edgeWidth / 2 + 1;
        return transform.mapRect(shape.rect.adjusted(-outset, -outset, outset, outset))
            .toAlignedRect();
    };
    std::vector<QRect> reaches;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        reaches.push_back(reach(i));
    }
    litAreas_.assign(cells_.size(), std::nullopt);
    QPainter lit(&lit_);
    lit.setTransform(transform);
    lit.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const QRect area =
            transform.mapRect(widgetRect(cells_[i].frame)).toAlignedRect().intersected(bounds);
        // Cells that overlap or are too small for their highlight fail here. They keep no area,
        // and paintComposed draws their highlight at paint time.
        bool alone = area.contains(reaches[i]);
        for (std::size_t j = 0; alone && j < cells_.size(); ++j) {
            alone = j == i || !area.intersects(reaches[j]);
        }
        if (alone) {
            litAreas_[i] = area;
            highlightShape(widgetRect(cells_[i].frame), palette()).paint(lit);
        }
    }
    // An image takes one painter at a time, and the loop below opens another on lit_.
    lit.end();

    // The instruction lies over every highlight; a selection drawn at a
    // paint goes beneath it, over what lies beneath the instruction.
    instructionArea_ =
        transform.mapRect(instructionCapsule()).toAlignedRect().adjusted(-2, -2, 2, 2) & bounds;
    // Copied before the loop below puts the instruction on plain_; paintComposed needs these
    // pixels without it.
    underInstruction_ = plain_.copy(instructionArea_);
    for (QImage* image : {&plain_, &lit_}) {
        QPainter painter(image);
        painter.setTransform(transform);
        painter.setRenderHint(QPainter::Antialiasing);
        paintInstruction(painter);
    }
}

// In device pixels. Nullopt for an empty selection, for several cells, for a cell that cannot be
// copied alone, and while the images are stale.
std::optional<QRect> GridPlacementPanel::litArea(const std::vector<std::size_t>& selected) const {
    if (selected.size() != 1 || composedStale_ || selected.front() >= litAreas_.size()) {
        return std::nullopt;
    }
    return litAreas_[selected.front()];
}

// Copies the plain panel, then lights the selection in one of two ways: a cell with a prepared
// area is copied from lit_, anything else is painted as one highlight over the plain pixels.
void GridPlacementPanel::paintComposed(QPainter& painter) {
    prepareComposed();
    const auto selected =
        GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
    // In device pixels: the images are copied pixel for pixel. The pixels
    // replace what the backing store held, translucent ones included.
    const double ratio = devicePixelRatioF();
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), plain_);
    const auto lit = litArea(selected);
    if (lit) {
        painter.drawImage(lit->topLeft(), lit_, *lit);
    } else if (!selected.empty()) {
        // Takes the instruction off again, as paintSelection draws it anew above the highlight.
        // Left in place, its 0.72 black would be laid on twice and come to about 0.92.
        painter.drawImage(instructionArea_.topLeft(), underInstruction_);
    }
    painter.restore();
    if (!lit && !selected.empty()) {
        // Points to pixels, then pixels to widget units: a 1000 point frame on 2000 pixels at
        // ratio 2 scales by 2 and then by a half.
        painter.setTransform(toPixels(pixelSize()) * QTransform::fromScale(1 / ratio, 1 / ratio));
        paintSelection(painter, selected);
    }
}

void GridPlacementPanel::paintEvent(QPaintEvent* event) {
    TranslucentPanel::paintEvent(event);
    // Only a paint that covers the whole widget counts; several partial ones do not add up.
    if ((QRegion(rect()) - event->region()).isEmpty()) {
        fullyPainted_ = true;
    }
}

void GridPlacementPanel::paintBody(QPainter& painter) {
    if (isComposited()) {
        paintComposed(painter);
        return;
    }
    const QImage& captured = background();
    // This capture already has the cells in it, so one copy will do. Drawing the layer over it
    // again would dim the screen twice.
    if (!captured.isNull() && captured.cacheKey() == composedBackground_) {
        painter.drawImage(rect(), captured);
    } else {
        if (captured.isNull()) {
            // With no capture to show beneath the cells, the window colour fills the panel.
            painter.fillRect(rect(), palette().color(QPalette::Window));
        } else {
            painter.drawImage(rect(), captured);
        }
        const double ratio = devicePixelRatioF();
        painter.drawImage(QPointF(0, 0), cellsLayer(pixelSize(), ratio));
    }
    if (frame_.width() > 0 && frame_.height() > 0) {
        painter.scale(width() / frame_.width(), height() / frame_.height());
    }
    paintSelection(painter,
                   GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_));
}

// ---------------------------------------------------------------------------

GridPlacementOverlayController::GridPlacementOverlayController(
    PlacementOverlayEnvironment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment)) {
    // A scheduler given by the environment is kept; this one serves where none is set. It runs the
    // callback once and returns a function that cancels it.
    if (!env_.schedule) {
        env_.schedule = [this](double seconds, std::function<void()> fire) {
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [timer, fire = std::move(fire)] {
                // Deleted later, not at once: the callback being run belongs to this timer's
                // connection.
                timer->deleteLater();
                fire();
            });
            timer->start(static_cast<int>(seconds * 1000));
            // Turns null once the timer is gone, so cancelling after it has fired does nothing.
            QPointer<QTimer> guarded(timer);
            return std::function<void()>([guarded] {
                if (guarded) {
                    guarded->stop();
                    guarded->deleteLater();
                }
            });
        };
    }
}

GridPlacementOverlayController::~GridPlacementOverlayController() {
    // Cancels the timeout and detaches the callbacks before the panels go.
    dismiss();
    for (GridPlacementPanel* panel : pool_) {
        // The panels are created without a parent and must be deleted here. It is deferred because
        // a panel's own mouse handler may still be running.
        panel->deleteLater();
    }
}

// Replaces a showing still in progress. Without screens nothing appears and no timeout starts.
void GridPlacementOverlayController::show(const Grid& grid) {
    dismiss();
    const std::vector<ScreenInfo> screens = env_.displays->screens();
    if (screens.empty()) {
        return;
    }
    std::optional<Rect> dock;
    if (useSpaceBesideDock && env_.dockFrame) {
        dock = env_.dockFrame();
    }
    grid_ = grid;
    const ScreenMapper mapper(env_.displays->coordinateSpace());
    for (GridPlacementPlan::Panel& plan : GridPlacementPlan::panels(grid, screens, dock)) {
        const ScreenInfo& screen = screens[plan.screen];
        // panels_ holds the panels shown so far, so its size is the next free place in the pool:
        // with two shown, pool_[2] is taken, or created if the pool ends there.
        if (pool_.size() <= panels_.size()) {
            pool_.push_back(new GridPlacementPanel(env_.compositor, env_.capture));
        }
        GridPlacementPanel* panel = pool_[panels_.size()];
        // Must precede showOn, which looks for the cell under the pointer.
        panel->setCells(std::move(plan.cells), grid.name);
        QPointer<GridPlacementOverlayController> self(this);
        panel->onCommit = [self, screen](const std::vector<CellPath>& paths,
                                         const std::string& name) {
            if (self) {
                self->commit(screen.identifier, paths, name);
            }
        };
        panel->onCancel = [self] {
            if (self) {
                self->dismiss();
            }
        };
        if (!panel->showOn(plan.frame, mapper)) {
            // The panel stays in the pool at the same place, so the next screen tries it again.
            panel->onCommit = nullptr;
            panel->onCancel = nullptr;
            continue;
        }
        panels_.push_back(panel);
    }
    QPointer<GridPlacementOverlayController> self(this);
    cancelTimeout_ = env_.schedule(GridPlacementPlan::kTimeoutSeconds, [self] {
        if (self) {
            // Cleared first, so that dismiss does not cancel a timer that has already fired.
            self->cancelTimeout_ = nullptr;
            self->dismiss();
        }
    });
}

void GridPlacementOverlayController::commit(const std::string& screenIdentifier,
                                            const std::vector<CellPath>& paths,
                                            const std::string& name) {
    if (onSelection && grid_) {
        // The screen's frame as it stands now; a screen that went away since
        // the showing has no frame to hand back.
        for (const ScreenInfo& screen : env_.displays->screens()) {
            if (screen.identifier == screenIdentifier) {
                // Runs before dismiss, while the panels are still up.
                onSelection({*grid_, paths, screen.frame, name});
                break;
            }
        }
    }
    // The overlay closes even when no handler is set or the screen has gone.
    dismiss();
}

// Does no harm when nothing is shown: there is then no timeout to cancel and no panel to hide.
void GridPlacementOverlayController::dismiss() {
    if (cancelTimeout_) {
        // Moved out before the call, so a dismiss nested in it finds nothing left to cancel.
        auto cancel = std::move(cancelTimeout_);
        cancelTimeout_ = nullptr;
        cancel();
    }
    for (GridPlacementPanel* panel : panels_) {
        // Only hidden: this may run inside the panel's own mouse handler.
        panel->onCommit = nullptr;
        panel->onCancel = nullptr;
        panel->hide();
    }
    // pool_ still owns the panels; this only marks them free for the next showing.
    panels_.clear();
}

} // namespace marvolan
