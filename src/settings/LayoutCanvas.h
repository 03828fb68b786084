#pragma once

// The layout canvas: one painting widget that draws what the editor
// controller lays out and hands it every pointer event. Its only child is the
// region toolbar, one widget moved and hidden as the hover changes and never
// deleted, since its own click can remove the region it stands on.

#include "settings/LayoutEditorController.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QToolButton;

namespace marvolan {

class LayoutCanvas : public QWidget {
public:
    LayoutCanvas(LayoutEditorController& editor, QWidget* parent = nullptr);

    // The grid or the ratio changed: lay out, draw and set the cursor again.
    void refresh(double aspectRatio);
    // Where the canvas is drawn inside the widget.
    QRectF canvasRect() const;
    QToolButton* toolbarButton(std::size_t index) const { return toolbarButtons_[index]; }
    QWidget* toolbarWidget() const { return toolbar_; }
    LayoutEditorController& editor() const { return editor_; }
    // Called after the drawing changed: a hover, a dragged line, a refresh.
    std::function<void()> onDrawingChanged;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What one region or line looks like: where it is drawn, with what.
    struct DrawnItem {
        QRectF bounds; // widget space, with room for the border's antialiasing
        double fill = 0;
        bool emphasized = false;
        QString label;
        friend bool operator==(const DrawnItem&, const DrawnItem&) = default;
    };

    Point canvasPoint(QPointF widgetPoint) const;
    void changed(bool redraw);
    // The scene as it will be drawn, in drawing order.
    std::vector<DrawnItem> drawnItems() const;
    // Schedules the repaint of what differs from the last drawing only.
    void updateChangedArea();
    void placeToolbar();
    void applyCursor();

    LayoutEditorController& editor_;
    double aspectRatio_ = 16.0 / 9.0;
    QFont labelFont_; // looked up once: a font lookup costs more than a frame
    QWidget* toolbar_;
    std::vector<QToolButton*> toolbarButtons_;
    std::optional<CanvasToolbar> shownToolbar_;
    std::optional<CanvasCursor> appliedCursor_;
    std::vector<DrawnItem> drawn_;
    QRectF drawnCanvas_;
};

} // namespace marvolan
