// The settings window's symbols, drawn in the 24 × 24 design square of
// Symbols.cpp. Filled symbols knock their inner mark out of the fill, so they
// read on any background.

#include "widgets/SymbolDrawing.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace marvolan::Symbols {

namespace {

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF point : points) {
        // On an empty path lineTo would start from (0, 0) and add a stray line from the corner of
        // the square. An empty list returns an empty path.
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

// A mark's area as the pen would stroke it, to cut out of a filled shape.
QPainterPath stroked(const QPainter& p, const QPainterPath& mark) {
    // Takes width, cap and join from the painter's current pen, so a cut-out mark is as thick as
    // the same mark drawn with drawPath. The pen must be set before this is called.
    QPainterPathStroker stroker(p.pen());
    return stroker.createStroke(mark);
}

void fillWithout(QPainter& p, const QPainterPath& shape, const QPainterPath& mark) {
    // The tint arrives as the pen's colour, so the fill uses that and leaves the brush alone. No
    // outline is drawn, so the shape keeps its exact size.
    p.fillPath(shape.subtracted(stroked(p, mark)), p.pen().color());
}

QPainterPath checkMark(QPointF origin = {0, 0}, double scale = 1) {
    // Scales about (0, 0) first and shifts afterwards. With origin (5, 4.8) and scale 0.6, the
    // corner (10.5, 15.5) lands on (11.3, 14.1).
    const auto at = [&](double x, double y) { return origin + QPointF(x, y) * scale; };
    return polyline({at(7.5, 12.5), at(10.5, 15.5), at(16.5, 8.8)});
}

QPainterPath exclamation(double top, double bottom, double dot) {
    QPainterPath path = polyline({{12, top}, {12, bottom}});
    path.moveTo(12, dot);
    // A line back to its own starting point adds nothing to a path, so the dot is 0.01 long; the
    // pen's width and cap give it its visible size.
    path.lineTo(12, dot + 0.01);
    return path;
}

// Two separate bars through the centre of the square: half 7 spans 5 to 19, half 4 spans 8 to 16
// and so fits inside the circle of radius 9.
QPainterPath plusMark(double half) {
    QPainterPath path = polyline({{12, 12 - half}, {12, 12 + half}});
    path.moveTo(12 - half, 12);
    path.lineTo(12 + half, 12);
    return path;
}

// A cloud: three lobes over a flat base.
QPainterPath cloud() {
    // The lobes are united rather than just added because the callers stroke the result, and the
    // arcs inside the cloud would otherwise show as lines.
    QPainterPath path = circle({7.5, 14.5}, 4);
    path = path.united(circle({12.5, 10.5}, 5.5));
    path = path.united(circle({17, 14.5}, 4));
    QPainterPath base;
    // The base runs between the centres of the outer lobes and ends at 18.5, where those lobes
    // reach their lowest point (14.5 + 4), so the underside is flat without a step.
    base.addRect(QRectF(7.5, 13, 9.5, 5.5));
    return path.united(base).simplified();
}

// One tall tile beside two short ones, 2 units apart. The short ones end level with the tall one:
// 13 + 7 = 4 + 16 = 20. The same path serves the outlined and the filled symbol.
QPainterPath groupOfThree() {
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 4, 10, 16), 2, 2);
    path.addRoundedRect(QRectF(14, 4, 8, 7), 2, 2);
    path.addRoundedRect(QRectF(14, 13, 8, 7), 2, 2);
    return path;
}

QPainterPath uTurn(bool backward) {
    const double sign = backward ? 1 : -1;
    // Forward mirrors x about the middle of the square: 4 becomes 20 and 9 becomes 15. The y
    // values are shared.
    const auto x = [&](double value) { return backward ? value : 24 - value; };
    QPainterPath path;
    path.moveTo(x(9), 19);
    path.lineTo(x(14), 19);
    path.arcTo(QRectF(backward ? 9 : 5, 9, 10, 10), -90 * sign, 180 * sign);
    path.lineTo(x(4), 9);
    // The head is a subpath of its own, with its tip on the end of the shaft.
    path.moveTo(x(8), 5);
    path.lineTo(x(4), 9);
    path.lineTo(x(8), 13);
    return path;
}

} // namespace

// Maps symbol names to functions that draw them. The table is built on the first call and the same
// one is returned afterwards; its keys view string literals, so they stay valid for the whole run.
// The functions give only coordinates in the design square and take thickness and tint from the
// pen, so the caller must set the painter's scale and pen first. A new symbol needs just an entry
// here.
const std::map<std::string_view, Drawing>& settingsDrawings() {
    static const std::map<std::string_view, Drawing> table = {
        {"plus", [](QPainter& p) { p.drawPath(plusMark(7)); }},
        {"minus", [](QPainter& p) { p.drawLine(QPointF(5, 12), QPointF(19, 12)); }},
        {"plus.circle",
         [](QPainter& p) {
             // Radius 9 spans 3 to 21, which leaves room for the outer half of the pen's width
             // within the square.
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawPath(plusMark(4));
         }},
        {"minus.circle",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawLine(QPointF(8, 12), QPointF(16, 12));
         }},
        {"chevron.up",
         [](QPainter& p) {
             p.drawPath(polyline({{5, 15.5}, {12, 8.5}, {19, 15.5}}));
         }},
        {"chevron.down",
         [](QPainter& p) {
             p.drawPath(polyline({{5, 8.5}, {12, 15.5}, {19, 8.5}}));
         }},
        {"chevron.right",
         [](QPainter& p) {
             p.drawPath(polyline({{9, 5}, {16, 12}, {9, 19}}));
         }},
        {"checkmark.circle",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawPath(checkMark());
         }},
        {"checkmark.circle.fill",
         [](QPainter& p) {
             // Radius 10 instead of the outlined circle's 9: a fill gains no pen width at its
             // edge, so it needs the larger radius to look about as big.
             fillWithout(p, circle({12, 12}, 10), checkMark());
         }},
        {"exclamationmark.circle",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawPath(exclamation(7, 13, 16.5));
         }},
        {"exclamationmark.triangle.fill",
         [](QPainter& p) {
             QPainterPath triangle;
             triangle.addPolygon(QPolygonF({{12, 2.5}, {22.5, 20.5}, {1.5, 20.5}}));
             // addPolygon leaves the shape open; this adds the side from the lower left corner
             // back to the top.
             triangle.closeSubpath();
             fillWithout(p, triangle, exclamation(9, 14.5, 17.5));
         }},
        {"trash",
         [](QPainter& p) {
             p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
             p.drawPath(polyline({{9, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {15, 6.5}}));
             p.drawPath(polyline({{6, 6.5}, {7, 20.5}, {17, 20.5}, {18, 6.5}}));
             p.drawLine(QPointF(10, 10), QPointF(10, 17));
             p.drawLine(QPointF(14, 10), QPointF(14, 17));
         }},
        {"gearshape",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 3, 3);
             p.drawEllipse(QPointF(12, 12), 7, 7);
             // Eight teeth, 45 degrees apart, each running from the rim at radius 7 out to 10.
             // Tooth 1 goes from about (16.95, 16.95) to (19.07, 19.07).
             for (int tooth = 0; tooth < 8; ++tooth) {
                 const double angle = tooth * M_PI / 4;
                 const QPointF direction(std::cos(angle), std::sin(angle));
                 p.drawLine(QPointF(12, 12) + direction * 7, QPointF(12, 12) + direction * 10);
             }
         }},
        {"keyboard",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
             for (int row = 0; row < 2; ++row) {
                 for (int column = 0; column < 5; ++column) {
                     // A point is drawn as large as the pen is wide, so the keys grow with the
                     // line thickness. They stand at x 6 to 18 in steps of 3, in rows at 9.5 and
                     // 12.5.
                     p.drawPoint(QPointF(6 + column * 3, 9.5 + row * 3));
                 }
             }
             p.drawLine(QPointF(8, 15.5), QPointF(16, 15.5));
         }},
        {"lifepreserver",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawEllipse(QPointF(12, 12), 4, 4);
             for (int quarter = 0; quarter < 4; ++quarter) {
                 // Starting at 45 degrees puts the four bands on the diagonals; each joins the
                 // inner ring at radius 4 to the outer one at 9.
                 const double angle = M_PI / 4 + quarter * M_PI / 2;
                 const QPointF direction(std::cos(angle), std::sin(angle));
                 p.drawLine(QPointF(12, 12) + direction * 4, QPointF(12, 12) + direction * 9);
             }
         }},
        {"laptopcomputer",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(4, 5, 16, 11), 1.5, 1.5);
             p.drawLine(QPointF(1.5, 19), QPointF(22.5, 19));
         }},
        {"aspectratio",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 5, 20, 14), 2.5, 2.5);
             // The two corner marks are the same shape turned half round about (12, 12): the
             // corner (6, 9) answers to (18, 15).
             p.drawPath(polyline({{6, 12}, {6, 9}, {9, 9}}));
             p.drawPath(polyline({{15, 15}, {18, 15}, {18, 12}}));
         }},
        {"app.badge",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3, 6, 15, 15), 4, 4);
             // Set only after the rounded rectangle is drawn, which would otherwise be filled as
             // well. The dot is both filled and stroked, so it comes out half a pen width larger
             // than its radius of 3.
             p.setBrush(p.pen().color());
             p.drawEllipse(QPointF(18.5, 5.5), 3, 3);
         }},
        {"rectangle.3.group", [](QPainter& p) { p.drawPath(groupOfThree()); }},
        {"rectangle.3.group.fill",
         [](QPainter& p) { p.fillPath(groupOfThree(), p.pen().color()); }},
        {"rectangle.split.2x1",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
             p.drawLine(QPointF(12, 4), QPointF(12, 20));
         }},
        {"rectangle.split.1x2",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
             p.drawLine(QPointF(2, 12), QPointF(22, 12));
         }},
        {"equal.square",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
             p.drawLine(QPointF(8, 10), QPointF(16, 10));
             p.drawLine(QPointF(8, 14), QPointF(16, 14));
         }},
        {"doc.on.doc",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(9, 2, 11, 14), 2, 2);
             p.drawRoundedRect(QRectF(4, 8, 11, 14), 2, 2);
         }},
        {"arrow.uturn.backward", [](QPainter& p) { p.drawPath(uTurn(true)); }},
        {"arrow.uturn.forward", [](QPainter& p) { p.drawPath(uTurn(false)); }},
        {"lock",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
             p.drawPath(polyline({{8, 11}, {8, 8}}));
             // drawArc counts in sixteenths of a degree, from three o'clock anticlockwise. This
             // half circle runs from (16, 8) over the top to (8, 8), the upper ends of the two
             // legs.
             p.drawArc(QRectF(8, 4, 8, 8), 0, 180 * 16);
             p.drawPath(polyline({{16, 8}, {16, 11}}));
         }},
        {"checkmark.icloud",
         [](QPainter& p) {
             p.drawPath(cloud());
             p.drawPath(checkMark({5, 4.8}, 0.6));
         }},
        {"exclamationmark.icloud",
         [](QPainter& p) {
             p.drawPath(cloud());
             p.drawPath(exclamation(10, 13.5, 16));
         }},
        {"icloud.slash",
         [](QPainter& p) {
             p.drawPath(cloud());
             p.drawLine(QPointF(3, 3), QPointF(21, 21));
         }},
        {"arrow.triangle.2.circlepath.icloud",
         [](QPainter& p) {
             p.drawPath(cloud());
             // Each arc sweeps 150 degrees, from 30 to 180 and from 210 to 360, which leaves two
             // gaps of 30 degrees on opposite sides.
             p.drawArc(QRectF(9.5, 11, 6, 5), 30 * 16, 150 * 16);
             p.drawArc(QRectF(9.5, 11, 6, 5), 210 * 16, 150 * 16);
         }},
    };
    return table;
}

} // namespace marvolan::Symbols
