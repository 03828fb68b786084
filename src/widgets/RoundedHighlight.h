#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace marvolan {

// A rounded rectangle filled with one colour and stroked with another, as
// QPainter::drawPath would draw it, for rectangles as large as a screen.
// The path raster engine spends most of such a draw rasterising the long
// straight edges and handing the rows to its thread pool; here only a small
// copy of the shape with the same corners and the same sub-pixel edge
// positions is rasterised, its edge rows and columns are repeated along the
// sides, and the inside is filled as plain rectangles. The inside's pixels
// are exactly the path's; the antialiased rim may differ from them by one
// step of rounding. Falls back to drawPath under a rotation, an uneven
// scaling or a move by part of a pixel.
struct RoundedHighlight {
    QRectF rect;   // the path's rectangle, painter coordinates
    double radius; // of the corners
    QColor fill;
    QColor edge;
    double edgeWidth; // of the stroke, centred on the path

    void paint(QPainter& painter) const;
    // The plain drawPath rendering, the reference.
    void paintAsPath(QPainter& painter) const;

private:
    // The pieces, for a painter whose units are device pixels; false for a
    // shape too small to take them.
    bool paintPieces(QPainter& painter) const;
};

} // namespace marvolan
