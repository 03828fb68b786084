#include "overlays/GridPlacementOverlay.h"

#include "core/DockSpace.h"
#include "core/ScreenCoordinates.h"
#include "widgets/PanelStyle.h"
#include "widgets/RoundedHighlight.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace marvolan {

namespace GridPlacementPlan {

std::vector<Panel> panels(const Grid& grid, const std::vector<ScreenInfo>& screens,
                          const std::optional<Rect>& dockFrame) {
    std::vector<Panel> result;
    if (screens.empty()) {
        return result;
    }
    const double primaryMaxY = screens.front().frame.maxY();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenInfo& screen = screens[i];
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
            panel.cells.push_back({cell.path, cell.leaf.name,
                                   inScreen.offsetBy(-panelFrame.minX(), -panelFrame.minY())});
        }
        if (!panel.cells.empty()) {
            result.push_back(std::move(panel));
        }
    }
    return result;
}

std::optional<std::size_t> cellAt(const std::vector<PlacementOverlayCell>& cells, Point point) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].frame.contains(point)) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<std::size_t> selectedIndices(const std::vector<PlacementOverlayCell>& cells,
                                         std::optional<std::size_t> hovered,
                                         std::optional<std::size_t> dragStart) {
    if (!hovered || *hovered >= cells.size()) {
        return {};
    }
    if (!dragStart || *dragStart >= cells.size()) {
        return {*hovered};
    }
    const Rect spanned = cells[*dragStart].frame.unionWith(cells[*hovered].frame);
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].frame.insetBy(1, 1).intersects(spanned)) {
            result.push_back(i);
        }
    }
    return result;
}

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

GridPlacementPanel::GridPlacementPanel(std::shared_ptr<CompositorCheck> compositor,
                                       std::shared_ptr<ScreenCapture> capture)
    : TranslucentPanel(PanelRole::popupMenu, std::move(compositor), std::move(capture)) {
    setMouseTracking(true);
}

void GridPlacementPanel::setCells(std::vector<PlacementOverlayCell> cells, std::string gridName) {
    // The same grid shown again over the same screen keeps its drawn cells.
    if (cells != cells_) {
        cells_ = std::move(cells);
        layerStale_ = true;
        composedBackground_ = 0;
    }
    gridName_ = std::move(gridName);
    hoveredIndex_.reset();
    dragStartIndex_.reset();
    update();
}

bool GridPlacementPanel::showOn(const Rect& frame, const ScreenMapper& mapper) {
    if (!(frame == frame_)) {
        frame_ = frame;
        layerStale_ = true;
    }
    if (!showAt(frame, mapper)) {
        return false;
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
        const auto before =
            GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
        hoveredIndex_ = hovered;
        updateSelection(before);
    }
}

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

void GridPlacementPanel::updateSelection(const std::vector<std::size_t>& before) {
    const auto now = GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
    const double kx = frame_.width() > 0 ? width() / frame_.width() : 1;
    const double ky = frame_.height() > 0 ? height() / frame_.height() : 1;
    for (const auto& area : {highlight(before), highlight(now)}) {
        if (area) {
            // The cells' outlines and the highlight's stroke lie inside the
            // union; a few pixels more for antialiasing.
            const QRectF r = widgetRect(*area);
            update(QRectF(r.x() * kx, r.y() * ky, r.width() * kx, r.height() * ky)
                       .toAlignedRect()
                       .adjusted(-2, -2, 2, 2));
        }
    }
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
    updateHover(event->position());
    const auto before = GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
    dragStartIndex_ = hoveredIndex_;
    updateSelection(before);
}

void GridPlacementPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    updateHover(event->position());
    const auto selected =
        GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
    dragStartIndex_.reset();
    update();
    if (selected.empty()) {
        return;
    }
    std::vector<CellPath> paths;
    for (const std::size_t i : selected) {
        paths.push_back(cells_[i].path);
    }
    if (const auto commit = onCommit) {
        commit(paths, GridPlacementPlan::selectionName(cells_, selected, gridName_));
    }
}

void GridPlacementPanel::paintCells(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, frame_.width(), frame_.height()),
                     QColor::fromRgbF(0, 0, 0, 0.18f));
    for (const PlacementOverlayCell& cell : cells_) {
        QPainterPath path;
        path.addRoundedRect(widgetRect(cell.frame.insetBy(4, 4)), 10, 10);
        painter.fillPath(path, QColor::fromRgbF(1, 1, 1, 0.055f));
        painter.strokePath(path, QPen(QColor::fromRgbF(1, 1, 1, 0.42f), 1.5));
    }
}

const QImage& GridPlacementPanel::cellsLayer(QSize pixels, double ratio) {
    if (layerStale_ || layer_.size() != pixels || layer_.devicePixelRatio() != ratio) {
        if (layer_.size() != pixels) {
            layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        }
        layer_.setDevicePixelRatio(ratio);
        layer_.fill(Qt::transparent);
        layerStale_ = false;
        QPainter cached(&layer_);
        if (frame_.width() > 0 && frame_.height() > 0) {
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
    composedBackground_ = captured.cacheKey();
}

void GridPlacementPanel::paintInstruction(QPainter& painter, const QRectF& bounds) const {
    // The instruction in a capsule whose top lies 22 pt below the panel's top.
    const QString text = QString::fromStdString(GridPlacementPlan::instruction());
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    const QRectF capsule(bounds.center().x() - w / 2 - 18, 22, w + 36, h + 16);
    if (painter.hasClipping() && !painter.clipBoundingRect().intersects(capsule)) {
        return; // a highlight's repaint elsewhere on the panel
    }
    QPainterPath capsulePath;
    capsulePath.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(capsulePath, QColor::fromRgbF(0, 0, 0, 0.72f));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(capsule.left() + 18, capsule.top() + 8, w, h),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void GridPlacementPanel::paintBody(QPainter& painter) {
    const QImage& captured = background();
    if (!isComposited() && !captured.isNull() && captured.cacheKey() == composedBackground_) {
        painter.drawImage(rect(), captured);
    } else {
        if (!isComposited() && captured.isNull()) {
            painter.fillRect(rect(), palette().color(QPalette::Window));
        } else if (!isComposited()) {
            painter.drawImage(rect(), captured);
        }
        // With a compositor the layer replaces what the backing store held,
        // translucent pixels included: no clearing first.
        const double ratio = devicePixelRatioF();
        const QImage& layer = cellsLayer((QSizeF(size()) * ratio).toSize(), ratio);
        painter.setCompositionMode(isComposited() ? QPainter::CompositionMode_Source
                                                  : QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPointF(0, 0), layer);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    if (frame_.width() > 0 && frame_.height() > 0) {
        painter.scale(width() / frame_.width(), height() / frame_.height());
    }
    const QRectF bounds(0, 0, frame_.width(), frame_.height());
    const auto selected =
        GridPlacementPlan::selectedIndices(cells_, hoveredIndex_, dragStartIndex_);
    if (const auto united = highlight(selected)) {
        QColor fill = PanelStyle::accent(palette());
        QColor edge = fill;
        fill.setAlphaF(0.38f);
        edge.setAlphaF(0.96f);
        RoundedHighlight{widgetRect(united->insetBy(5, 5)), 12, fill, edge, 3}.paint(painter);
    }
    paintInstruction(painter, bounds);
}

// ---------------------------------------------------------------------------

GridPlacementOverlayController::GridPlacementOverlayController(
    PlacementOverlayEnvironment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment)) {
    if (!env_.schedule) {
        env_.schedule = [this](double seconds, std::function<void()> fire) {
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [timer, fire = std::move(fire)] {
                timer->deleteLater();
                fire();
            });
            timer->start(static_cast<int>(seconds * 1000));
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
    dismiss();
    for (GridPlacementPanel* panel : pool_) {
        panel->deleteLater();
    }
}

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
        if (pool_.size() <= panels_.size()) {
            pool_.push_back(new GridPlacementPanel(env_.compositor, env_.capture));
        }
        GridPlacementPanel* panel = pool_[panels_.size()];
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
            panel->onCommit = nullptr;
            panel->onCancel = nullptr;
            continue;
        }
        panels_.push_back(panel);
    }
    QPointer<GridPlacementOverlayController> self(this);
    cancelTimeout_ = env_.schedule(GridPlacementPlan::kTimeoutSeconds, [self] {
        if (self) {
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
                onSelection({*grid_, paths, screen.frame, name});
                break;
            }
        }
    }
    dismiss();
}

void GridPlacementOverlayController::dismiss() {
    if (cancelTimeout_) {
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
    panels_.clear();
}

} // namespace marvolan
