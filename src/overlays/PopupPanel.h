#pragma once

#include "core/Grid.h"
#include "widgets/TranslucentPanel.h"

#include <QRectF>

#include <optional>

#include <functional>
#include <vector>

namespace marvolan {

// The pop-up's panel: the grid's name, the key hint, and a map of the grid's
// cells, each a button that asks for its cell. The map shows no marker for the
// keyboard's selection.
class PopupPanel final : public TranslucentPanel {
public:
    static constexpr double kWidth = 480;
    static constexpr double kHeight = 196;
    static constexpr double kPadding = 18;
    static constexpr double kSpacing = 14;

    PopupPanel(std::shared_ptr<CompositorCheck> compositor, std::shared_ptr<ScreenCapture> capture);

    void setGrid(const Grid& grid);
    const std::optional<Grid>& grid() const { return grid_; }

    // A click on a cell's button, with the cell's path.
    std::function<void(const CellPath&)> onCellClicked;
    // Any button press inside the panel.
    std::function<void()> onPressed;

    // Widget coordinates: the map, and each cell's button in the order of
    // the grid's cells.
    QRectF mapArea() const;
    std::vector<QRectF> cellButtons() const;
    // Whether the pointer is over the panel now.
    bool containsCursor() const;

    static QString hintText();
    static QColor blue();

protected:
    void paintBody(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double headerHeight() const;
    int cellAt(QPointF point) const;

    std::optional<Grid> grid_;
    int pressedCell_ = -1;
};

} // namespace marvolan
