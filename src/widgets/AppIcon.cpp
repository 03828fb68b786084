/*
 * Draws one icon from constants in a 256-unit square, as pixels or as SVG text. icon() builds on
 * image() and image() on paint(), so a change in paint() reaches every bitmap. svg() shares only
 * the constants and builds its shapes itself, so a new shape or another order of drawing must be
 * added in both places. The badge exists only in the painted form.
 */
#include "widgets/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>

namespace marvolan::AppIcon {

namespace {

// The drawing in a 256 × 256 design square, shared by the painter and the
// SVG writer so that both show one picture.
constexpr double kDesign = 256;

struct Shape {
    double x, y, width, height, radius;
};

constexpr Shape kPlate{16, 16, 224, 224, 52};
constexpr Shape kLeftPane{52, 66, 70, 124, 12};
constexpr Shape kRightPane{134, 66, 70, 124, 12};
constexpr QRgb kPlateColour = 0xff2f6fe0;
constexpr QRgb kPlateEdgeColour = 0xff1f56b8;
constexpr double kPlateEdgeWidth = 6;
constexpr QRgb kPaneColour = 0xffffffff;

constexpr double kBadgeRadius = 56;
// The centre is (200, 56), so the badge spans 144 to 256 across and 0 to 112 down, touching the
// square's top and right edges and covering the plate's corner.
constexpr double kBadgeCentreX = kDesign - kBadgeRadius;
constexpr double kBadgeCentreY = kBadgeRadius;
constexpr QRgb kBadgeColour = 0xffe02b2b;

QRectF rect(const Shape& shape) {
    return QRectF(shape.x, shape.y, shape.width, shape.height);
}

// `extra` goes straight after the closing quote of the fill, so it must begin with a space. An
// element longer than the buffer would be cut short and leave the document malformed.
std::string svgRect(const Shape& shape, const char* fill, const char* extra = "") {
    char text[256];
    std::snprintf(
        text, sizeof text,
        "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"%s/>\n", shape.x,
        shape.y, shape.width, shape.height, shape.radius, fill, extra);
    return text;
}

// Drops the alpha: 0xff2f6fe0 becomes "#2f6fe0". The buffer holds just the sign, six digits and
// the terminator.
std::string hex(QRgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(colour), qGreen(colour), qBlue(colour));
    return text;
}

} // namespace

void paint(QPainter& painter, const QRectF& box, bool badged) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving before scaling keeps the offset in the box's own units. A box of 100 × 40 at the
    // origin gives side 40, a move to (30, 0) and a scale of 40 / 256.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kDesign, side / kDesign);
    // The edge lies inside the plate, so the plate keeps its size.
    const double inset = kPlateEdgeWidth / 2;
    painter.setPen(QPen(QColor::fromRgb(kPlateEdgeColour), kPlateEdgeWidth));
    painter.setBrush(QColor::fromRgb(kPlateColour));
    // The path runs from 19 to 237 with radius 49, so the stroke, 3 units to either side, ends
    // exactly at the plate's 16 and 240.
    painter.drawRoundedRect(rect(kPlate).adjusted(inset, inset, -inset, -inset),
                            kPlate.radius - inset, kPlate.radius - inset);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(kPaneColour));
    for (const Shape& pane : {kLeftPane, kRightPane}) {
        painter.drawRoundedRect(rect(pane), pane.radius, pane.radius);
    }
    if (badged) {
        painter.setBrush(QColor::fromRgb(kBadgeColour));
        painter.drawEllipse(QPointF(kBadgeCentreX, kBadgeCentreY), kBadgeRadius, kBadgeRadius);
    }
    painter.restore();
}

QImage image(int size, bool badged) {
    // Sizes below 1 become 1, since a painter cannot draw on a null image. The pixels start
    // uninitialised, hence the fill before painting.
    QImage result(std::max(size, 1), std::max(size, 1), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, QRectF(0, 0, result.width(), result.height()), badged);
    // The painter must let go of the image before it is returned.
    painter.end();
    return result;
}

QIcon icon(bool badged) {
    QIcon result;
    for (const int size : kSizes) {
        // QPixmap needs a QGuiApplication; image() and svg() do without one.
        result.addPixmap(QPixmap::fromImage(image(size, badged)));
    }
    return result;
}

std::string svg() {
    const double inset = kPlateEdgeWidth / 2;
    // The same inset as in paint(): position 19, side 218, radius 49.
    const Shape edgedPlate{kPlate.x + inset, kPlate.y + inset, kPlate.width - kPlateEdgeWidth,
                           kPlate.height - kPlateEdgeWidth, kPlate.radius - inset};
    char stroke[96];
    std::snprintf(stroke, sizeof stroke, " stroke=\"%s\" stroke-width=\"%g\"",
                  hex(kPlateEdgeColour).c_str(), kPlateEdgeWidth);
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                       "viewBox=\"0 0 256 256\">\n";
    text += svgRect(edgedPlate, hex(kPlateColour).c_str(), stroke);
    text += svgRect(kLeftPane, hex(kPaneColour).c_str());
    text += svgRect(kRightPane, hex(kPaneColour).c_str());
    text += "</svg>\n";
    return text;
}

} // namespace marvolan::AppIcon
