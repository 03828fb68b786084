#pragma once

// A thumbnail of a grid: its cells as tiles inside a rectangle of the given
// width-to-height ratio. The settings pages show static thumbnails: no
// selection, no actions.

#include "core/Grid.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

namespace marvolan {

struct PreviewTile {
    CellPath path;
    QRectF rect; // from the fitted rectangle's top-left corner
    bool isPrimary = false;
};

struct PreviewLayout {
    QRectF fitted; // within the space, centred
    std::vector<PreviewTile> tiles;
};

// The largest rectangle of the ratio that fits the space, and one tile per
// cell of the grid inside it, 3 points in from the cell on every side (so
// neighbours leave 6 points between them), never of negative size. A ratio
// that is not a positive number takes the space's own shape.
PreviewLayout previewTiles(const std::optional<Grid>& grid, QSizeF space, double aspectRatio);

class GridPreview : public QWidget {
public:
    GridPreview(std::optional<Grid> grid, double aspectRatio, QSize size,
                QWidget* parent = nullptr);
    // Compared first: a refresh that changes nothing copies and draws nothing.
    void set(const std::optional<Grid>& grid, double aspectRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Grid> grid_;
    double aspectRatio_;
};

} // namespace marvolan
