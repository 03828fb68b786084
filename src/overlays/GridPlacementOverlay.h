#pragma once

#include "core/Geometry.h"
#include "core/Grid.h"
#include "platform/DisplayService.h"
#include "platform/ScreenCapture.h"
#include "widgets/SharedWindowImage.h"
#include "widgets/TranslucentPanel.h"

#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// The choice the overlay hands back.
struct GridPlacementSelection {
    Grid grid;
    std::vector<CellPath> paths; // one or more, in the order of the overlay's cells
    Rect screenFrame;            // the full frame of the screen chosen on, screen space
    std::string name;            // the cell's name, or the grid's name and " selection" for several
};

// One cell as a panel holds it: the frame is relative to the panel's origin,
// y growing upwards (the screen space's orientation).
struct PlacementOverlayCell {
    CellPath path;
    std::string name;
    Rect frame;
    friend bool operator==(const PlacementOverlayCell&, const PlacementOverlayCell&) = default;
};

namespace GridPlacementPlan {

inline constexpr double kTimeoutSeconds = 20;
inline constexpr double kDockClearance = 8;
inline constexpr double kDockEdgeTolerance = 1;

// One screen's panel.
struct Panel {
    std::size_t screen = 0; // index into the screens given
    Rect frame;             // screen space
    std::vector<PlacementOverlayCell> cells;
};

// A panel for every screen on which the grid has cells, in the order of the
// screens (primary first). With a Dock frame (top-left-origin space) a panel
// covers its screen's full frame and the cells may reach into the strip
// beside the Dock; without one it covers the visible frame.
std::vector<Panel> panels(const Grid& grid, const std::vector<ScreenInfo>& screens,
                          const std::optional<Rect>& dockFrame);

// The first cell that holds the point (panel coordinates).
std::optional<std::size_t> cellAt(const std::vector<PlacementOverlayCell>& cells, Point point);

// The hovered cell alone; with a drag start, every cell whose frame, inset by
// 1 pt, meets the union of the start's and the hovered cell's frames, so that
// cells that only touch that union stay out.
std::vector<std::size_t> selectedIndices(const std::vector<PlacementOverlayCell>& cells,
                                         std::optional<std::size_t> hovered,
                                         std::optional<std::size_t> dragStart);

// The cell's name for one cell, else the grid's name and " selection".
std::string selectionName(const std::vector<PlacementOverlayCell>& cells,
                          const std::vector<std::size_t>& selected, const std::string& gridName);

// "Choose a position · click to place · drag to combine · right-click to cancel".
std::string instruction();

} // namespace GridPlacementPlan

// One screen's panel: dims the screen, outlines the cells, highlights the
// hovered cell or the cells a drag spans, and shows the instruction. It takes
// no keys; a drag stays with the panel where the button went down (the
// server's implicit grab).
class GridPlacementPanel final : public TranslucentPanel {
public:
    GridPlacementPanel(std::shared_ptr<CompositorCheck> compositor,
                       std::shared_ptr<ScreenCapture> capture);

    // A showing's cells, set before showOn(); the hover and any drag start
    // afresh.
    void setCells(std::vector<PlacementOverlayCell> cells, std::string gridName);

    std::function<void(const std::vector<CellPath>&, const std::string&)> onCommit;
    std::function<void()> onCancel;

    bool showOn(const Rect& frame, const ScreenMapper& mapper);
    const Rect& frame() const { return frame_; }
    const std::vector<PlacementOverlayCell>& cells() const { return cells_; }
    std::optional<std::size_t> hoveredIndex() const { return hoveredIndex_; }
    std::optional<std::size_t> dragStartIndex() const { return dragStartIndex_; }
    // A widget position in panel coordinates (points, y up).
    Point panelPoint(QPointF widgetPosition) const;
    QRectF widgetRect(const Rect& panelRect) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintBody(QPainter& painter) override;
    bool paintsBackground() const override { return true; }
    void drawOnBackground(QImage& captured) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateHover(QPointF widgetPosition);
    // Repaints only where the highlight was and where it is now.
    void updateSelection(const std::vector<std::size_t>& before);
    // Where a paint must change for the selection to show or to go.
    QRect selectionArea(const std::vector<std::size_t>& selected);
    std::optional<Rect> highlight(const std::vector<std::size_t>& selected) const;
    // The dimming and the cells' outlines, in points.
    void paintCells(QPainter& painter) const;
    // The dimming and the cells over a clear image of the given size.
    const QImage& cellsLayer(QSize pixels, double ratio);
    QRectF instructionCapsule() const;
    void paintInstruction(QPainter& painter) const;
    // The highlight of the selected cells and the instruction over it, in
    // points.
    void paintSelection(QPainter& painter, const std::vector<std::size_t>& selected) const;
    // Points (y down) to the pixels of an image of the panel of that size.
    QTransform toPixels(QSize pixels) const;
    QSize pixelSize() const;
    // With a compositor a paint copies pixels prepared once for the cells
    // and the panel's size instead of drawing them: the panel without a
    // highlight and with the highlight of every cell that has room for its
    // own.
    void prepareComposed();
    // Where a lone cell's highlight is copied from, device pixels; none for
    // a selection of several cells or a cell whose highlight would reach
    // another's.
    std::optional<QRect> litArea(const std::vector<std::size_t>& selected) const;
    void paintComposed(QPainter& painter);
    // Puts a lone cell's highlight change on screen at once, from pixels the
    // server shares; false where it cannot, and a paint must do it.
    bool putSelection(const std::vector<std::size_t>& before, const std::vector<std::size_t>& now);
    // Brings the backing store up to what was put on screen past it.
    void storeUnstored();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<PlacementOverlayCell> cells_;
    std::string gridName_;
    Rect frame_;
    std::optional<std::size_t> hoveredIndex_;
    std::optional<std::size_t> dragStartIndex_;
    QImage layer_; // cellsLayer's result, kept between showings while it holds
    bool layerStale_ = true;
    // prepareComposed's results, kept between showings while they hold.
    QImage plain_;                               // dimming, cells and instruction
    QImage lit_;                                 // the same with the cells' highlights
    QImage underInstruction_;                    // plain_ where the instruction lies, without it
    QRect instructionArea_;                      // device pixels
    std::vector<std::optional<QRect>> litAreas_; // a cell's, device pixels
    bool composedStale_ = true;
    std::unique_ptr<SharedWindowImage> plainShared_; // plain_'s pixels
    std::unique_ptr<SharedWindowImage> litShared_;   // lit_'s pixels
    bool fullyPainted_ = false;     // since the showing; the backing store holds it all
    QRegion unstored_;              // put on screen, but not yet into the backing store
    qint64 composedBackground_ = 0; // the background that holds the layer
};

// What the overlay reads of the desktop.
struct PlacementOverlayEnvironment {
    std::shared_ptr<DisplayService> displays;
    // The Dock's frame (top-left-origin space), read once per showing.
    std::function<std::optional<Rect>()> dockFrame;
    std::shared_ptr<CompositorCheck> compositor;
    std::shared_ptr<ScreenCapture> capture;
    // Calls `fire` once after the delay unless the returned function is
    // called first; a single-shot QTimer when not given.
    std::function<std::function<void()>(double seconds, std::function<void()> fire)> schedule;
};

// Lets the user pick one cell or a union of neighbouring cells of a grid with
// the mouse, on any screen: a click places, a drag combines, a right click
// cancels and the overlay closes by itself after 20 s. Main thread only.
class GridPlacementOverlayController final : public QObject {
public:
    explicit GridPlacementOverlayController(PlacementOverlayEnvironment environment,
                                            QObject* parent = nullptr);
    ~GridPlacementOverlayController() override;

    std::function<void(const GridPlacementSelection&)> onSelection;
    bool useSpaceBesideDock = true;

    // Closes any open overlay and opens one for the grid.
    void show(const Grid& grid);
    void dismiss();

    const std::vector<GridPlacementPanel*>& panels() const { return panels_; }
    bool isTimeoutPending() const { return static_cast<bool>(cancelTimeout_); }

private:
    void commit(const std::string& screenIdentifier, const std::vector<CellPath>& paths,
                const std::string& name);

    PlacementOverlayEnvironment env_;
    std::optional<Grid> grid_;
    std::vector<GridPlacementPanel*> panels_; // the open ones
    // Kept between showings, so that a showing needs no new native windows
    // and backing stores; owned by the controller.
    std::vector<GridPlacementPanel*> pool_;
    std::function<void()> cancelTimeout_;
};

} // namespace marvolan
