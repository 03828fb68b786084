/*
 * Turns a grid into tile rectangles and paints them as a thumbnail. previewTiles() does the
 * geometry without a widget: it fits a rectangle of the wanted ratio into the space, lets the grid
 * resolve its cells inside it and shrinks them to tiles. GridPreview stores the grid and ratio,
 * and paintEvent() computes the layout anew at each paint, so set() only has to replace the two
 * values and ask for a repaint.
 */
#include "settings/GridPreview.h"

#include "widgets/SettingsStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace {

constexpr double kTileInset = 3;

// In a space of 200 × 100 (ratio 2), a ratio of 1.6 is limited by the height and gives 160 × 100,
// while a ratio of 4 is limited by the width and gives 200 × 50. Empty sides return early, which
// keeps the division by height away from zero.
QSizeF fittedSize(QSizeF space, double aspectRatio) {
    const double width = std::max(space.width(), 0.0);
    const double height = std::max(space.height(), 0.0);
    if (!(std::isfinite(aspectRatio) && aspectRatio > 0) || width == 0 || height == 0) {
        return {width, height};
    }
    if (width / height > aspectRatio) {
        return {height * aspectRatio, height};
    }
    return {width, width / aspectRatio};
}

} // namespace

PreviewLayout previewTiles(const std::optional<Grid>& grid, QSizeF space, double aspectRatio) {
    const QSizeF size = fittedSize(space, aspectRatio);
    PreviewLayout layout;
    // Half of the spare room goes on either side: 160 in a width of 200 starts at x = 20.
    layout.fitted = QRectF(QPointF((std::max(space.width(), 0.0) - size.width()) / 2,
                                   (std::max(space.height(), 0.0) - size.height()) / 2),
                           size);
    if (!grid) {
        return layout;
    }
    // The cells are resolved from (0, 0), so tiles are relative to the fitted rectangle, and
    // paintEvent() has to translate by its corner. A cell 80 wide gives a tile of 74; one 5 wide
    // gives 0, not -1.
    for (const ResolvedCell& cell : grid->cells(Rect(0, 0, size.width(), size.height()))) {
        const Rect& frame = cell.frame;
        layout.tiles.push_back({cell.path,
                                QRectF(frame.minX() + kTileInset, frame.minY() + kTileInset,
                                       std::max(frame.width() - 2 * kTileInset, 0.0),
                                       std::max(frame.height() - 2 * kTileInset, 0.0)),
                                cell.leaf.isPrimary});
    }
    return layout;
}

GridPreview::GridPreview(std::optional<Grid> grid, double aspectRatio, QSize size, QWidget* parent)
    : QWidget(parent)
    , grid_(std::move(grid))
    , aspectRatio_(aspectRatio) {
    setFixedSize(size);
    // Mouse events pass through to the widget beneath, so a thumbnail inside a row does not
    // swallow its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GridPreview::set(const std::optional<Grid>& grid, double aspectRatio) {
    if (grid == grid_ && aspectRatio == aspectRatio_) {
        return;
    }
    grid_ = grid;
    aspectRatio_ = aspectRatio;
    update();
}

void GridPreview::paintEvent(QPaintEvent*) {
    const PreviewLayout layout = previewTiles(grid_, QSizeF(size()), aspectRatio_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(layout.fitted.topLeft());
    // Without a grid there are no tiles, and this background is all that is drawn.
    painter.fillPath(
        SettingsStyle::continuousRoundedRect(QRectF(QPointF(0, 0), layout.fitted.size()), 12),
        SettingsStyle::blue(0.08));
    const QPen outline(SettingsStyle::blue(0.6), 1);
    for (const PreviewTile& tile : layout.tiles) {
        const QPainterPath shape = SettingsStyle::continuousRoundedRect(tile.rect, 7);
        painter.fillPath(shape, SettingsStyle::blue(tile.isPrimary ? 0.42 : 0.2));
        painter.strokePath(shape, outline);
    }
}

} // namespace marvolan
