/*
 * Strokes small line symbols from a table of painter calls keyed by name, onto any painter or into
 * an icon. Each lookup goes through find(), which searches the panels' table and then the settings
 * window's. draw() maps the 24 × 24 design square onto the box and sets the pen, so a table entry
 * only strokes in design units; icon() runs draw() on a transparent pixmap. The panels' table is a
 * function-local static, built at first use and not changed after, so pointers to its entries stay
 * valid.
 */
#include "widgets/Symbols.h"

#include "widgets/SymbolDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace marvolan::Symbols {

namespace {

// Each symbol is drawn in a 24 × 24 design square; the painter is scaled to
// the box.

void arrowHead(QPainterPath& path, QPointF tip, QPointF towards) {
    // Two strokes of length 6 from the tip, 45° either side of the shaft.
    const double angle = std::atan2(towards.y() - tip.y(), towards.x() - tip.x());
    // With the tip at (4, 4) and the shaft towards (10, 10) the angle is 45°, so the strokes run
    // at 0° and 90° and end at (10, 4) and (4, 10). Only the direction of `towards` counts, not
    // its distance.
    for (const double turn : {-M_PI / 4, M_PI / 4}) {
        // Starts a new subpath for each stroke. The path's position is left at the end of the
        // second one, so a caller must move before it draws on.
        path.moveTo(tip);
        path.lineTo(tip + QPointF(6 * std::cos(angle + turn), 6 * std::sin(angle + turn)));
    }
}

const std::map<std::string_view, Drawing>& drawings() {
    static const std::map<std::string_view, Drawing> table = {
        {"xmark",
         [](QPainter& p) {
             p.drawLine(QPointF(6, 6), QPointF(18, 18));
             p.drawLine(QPointF(18, 6), QPointF(6, 18));
         }},
        {"chevron.left",
         [](QPainter& p) {
             QPainterPath path;
             path.moveTo(15, 5);
             path.lineTo(8, 12);
             path.lineTo(15, 19);
             p.drawPath(path);
         }},
        {"arrow.up.left.and.arrow.down.right",
         [](QPainter& p) {
             QPainterPath path;
             path.moveTo(4, 4);
             path.lineTo(10, 10);
             arrowHead(path, QPointF(4, 4), QPointF(10, 10));
             path.moveTo(20, 20);
             path.lineTo(14, 14);
             arrowHead(path, QPointF(20, 20), QPointF(14, 14));
             p.drawPath(path);
         }},
        {"square.grid.2x2",
         [](QPainter& p) {
             for (const QPointF corner :
                  {QPointF(3, 3), QPointF(13, 3), QPointF(3, 13), QPointF(13, 13)}) {
                 p.drawRoundedRect(QRectF(corner, QSizeF(8, 8)), 1.5, 1.5);
             }
         }},
        {"display",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 3, 20, 13), 2, 2);
             p.drawLine(QPointF(12, 16), QPointF(12, 20));
             p.drawLine(QPointF(7, 20.5), QPointF(17, 20.5));
         }},
        {"menubar.rectangle",
         [](QPainter& p) {
             // A screen with the panel's strip along its top.
             p.drawRoundedRect(QRectF(2, 4, 20, 16), 2.5, 2.5);
             p.drawLine(QPointF(2, 8.5), QPointF(22, 8.5));
         }},
        {"magnifyingglass",
         [](QPainter& p) {
             p.drawEllipse(QPointF(10, 10), 6, 6);
             p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
         }},
        {"info.circle",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawLine(QPointF(12, 11), QPointF(12, 17));
             // The pen's round cap turns a point into a dot as wide as the stroke.
             p.drawPoint(QPointF(12, 7.5));
         }},
        {"arrow.triangle.2.circlepath",
         [](QPainter& p) {
             // Two arcs chasing each other round a circle, each ending in a
             // head: the upper one turns right, the lower one left.
             QPainterPath path;
             const QRectF ring(4.5, 4.5, 15, 15);
             // Qt's angles run counterclockwise from three o'clock, so a sweep of -140 goes
             // clockwise from 160° over the top to 20°. The lower arc goes from -20° to -160°,
             // which leaves a gap of 40° at either side for the heads.
             path.arcMoveTo(ring, 160);
             path.arcTo(ring, 160, -140);
             // Has to be read before any head is added, since arrowHead moves the path's position.
             const QPointF upperTip = path.currentPosition();
             path.arcMoveTo(ring, -20);
             path.arcTo(ring, -20, -140);
             const QPointF lowerTip = path.currentPosition();
             // The offset points back along the arc, up and slightly left of the tip, so that the
             // head points down.
             arrowHead(path, upperTip, upperTip + QPointF(-1.5, -4));
             arrowHead(path, lowerTip, lowerTip + QPointF(1.5, 4));
             p.drawPath(path);
         }},
        {"rectangle.on.rectangle",
         [](QPainter& p) {
             // A window in front of another, the back one showing at the top
             // and the left.
             p.drawRoundedRect(QRectF(7, 8, 14, 11), 2, 2);
             // Nothing is filled, so the front frame hides nothing: the back outline stays open
             // and leaves out the edges that would lie behind it.
             QPainterPath back;
             back.moveTo(3, 15);
             back.lineTo(3, 6.5);
             back.quadTo(3, 4, 5.5, 4);
             back.lineTo(17, 4);
             p.drawPath(back);
         }},
        {"keyboard.badge.ellipsis",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2, 6, 16, 11), 2, 2);
             for (int row = 0; row < 2; ++row) {
                 for (int column = 0; column < 4; ++column) {
                     // Keys at x 5.5, 8.5, 11.5 and 14.5, in rows at y 9.5 and 12.5.
                     p.drawPoint(QPointF(5.5 + column * 3, 9.5 + row * 3));
                 }
             }
             p.drawLine(QPointF(6, 15), QPointF(14, 15));
             for (int dot = 0; dot < 3; ++dot) {
                 p.drawPoint(QPointF(16 + dot * 2.5, 20));
             }
         }},
    };
    return table;
}

// The panels' symbols and the settings window's, in one lookup.
const Drawing* find(std::string_view name) {
    // The panels' table comes first, so its drawing wins if both tables hold a name.
    for (const auto* table : {&drawings(), &settingsDrawings()}) {
        if (const auto it = table->find(name); it != table->end()) {
            return &it->second;
        }
    }
    return nullptr;
}

} // namespace

const std::vector<std::string_view>& names() {
    // Gathered once, at the first call: the panels' names, then the settings window's, each group
    // in the sorted order of its map.
    static const std::vector<std::string_view> list = [] {
        std::vector<std::string_view> result;
        for (const auto* table : {&drawings(), &settingsDrawings()}) {
            for (const auto& [name, drawing] : *table) {
                result.push_back(name);
            }
        }
        return result;
    }();
    return list;
}

bool isKnown(std::string_view name) {
    return find(name) != nullptr;
}

bool draw(QPainter& painter, std::string_view name, const QRectF& box, const QColor& colour,
          double weight) {
    const Drawing* drawing = find(name);
    // An empty box also gives false, and the painter is not touched in either case.
    if (drawing == nullptr || box.isEmpty()) {
        return false;
    }
    const double side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves before scaling, so the offset is in the caller's units. A box of 48 × 24 has a side of
    // 24, and the symbol starts 12 in from the left.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24, side / 24);
    // The width is in design units and is scaled with the drawing: at weight 1 a box of 48 gets a
    // line of 3.6. Weights below 0.5 count as 0.5.
    QPen pen(colour, 1.8 * std::max(0.5, weight), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    (*drawing)(painter);
    painter.restore();
    return true;
}

QIcon icon(std::string_view name, const QColor& colour, int size, double devicePixelRatio) {
    if (!isKnown(name) || size <= 0) {
        return {};
    }
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Rounded up so that the symbol is not cut: size 15 at ratio 1.5 needs 22.5 pixels and gets
    // 23.
    const int pixels = static_cast<int>(std::ceil(size * ratio));
    QPixmap pixmap(pixels, pixels);
    // Set before the painter opens, so that draw() can work in logical units.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter, name, QRectF(0, 0, size, size), colour);
    painter.end();
    return QIcon(pixmap);
}

} // namespace marvolan::Symbols
