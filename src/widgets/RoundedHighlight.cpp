#include "widgets/RoundedHighlight.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marvolan {

namespace {

void drawRoundedRect(QPainter& painter, const QRectF& rect, const RoundedHighlight& shape) {
    QPainterPath path;
    path.addRoundedRect(rect, shape.radius, shape.radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(shape.edge, shape.edgeWidth));
    painter.setBrush(shape.fill);
    painter.drawPath(path);
    painter.restore();
}

// A strip as long as `length` whose every column is column `column` of the
// rows [top, top + height) of the image.
QImage repeatColumn(const QImage& image, int column, int top, int height, int length) {
    QImage strip(length, height, image.format());
    for (int y = 0; y < height; ++y) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(top + y))[column];
        auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
        std::fill(row, row + length, pixel);
    }
    return strip;
}

// A strip as tall as `length` whose every row is the part [left, left +
// width) of row `row` of the image.
QImage repeatRow(const QImage& image, int row, int left, int width, int length) {
    QImage strip(width, length, image.format());
    const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(row)) + left;
    for (int y = 0; y < length; ++y) {
        std::memcpy(strip.scanLine(y), source, sizeof(QRgb) * static_cast<std::size_t>(width));
    }
    return strip;
}

} // namespace

void RoundedHighlight::paintAsPath(QPainter& painter) const {
    drawRoundedRect(painter, rect, *this);
}

void RoundedHighlight::paint(QPainter& painter) const {
    // The pieces are placed on whole device pixels: drawn in device pixels,
    // the shape scaled with them, under any painter that only scales
    // uniformly and moves by whole pixels.
    const QTransform toDevice = painter.deviceTransform();
    const double scale = toDevice.m11();
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 0;
    if (toDevice.type() > QTransform::TxScale || scale <= 0 || toDevice.m22() != scale ||
        ratio <= 0) {
        paintAsPath(painter);
        return;
    }
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    const QTransform base = painter.deviceTransform();
    const bool wholePixels = base.type() <= QTransform::TxTranslate &&
                             base.dx() == std::floor(base.dx()) &&
                             base.dy() == std::floor(base.dy());
    const bool drawn =
        wholePixels && RoundedHighlight{toDevice.mapRect(rect).translated(-base.dx(), -base.dy()),
                                        radius * scale, fill, edge, edgeWidth * scale}
                           .paintPieces(painter);
    painter.restore();
    if (!drawn) {
        paintAsPath(painter);
    }
}

bool RoundedHighlight::paintPieces(QPainter& painter) const {
    // Pixels at least `margin` inside the outer bounds lie past the stroke
    // and the corners' arcs: only the fill covers them, whole.
    const int margin = static_cast<int>(std::ceil(radius + edgeWidth / 2)) + 3;
    const double outset = edgeWidth / 2 + 1;
    const QRect bounds = rect.adjusted(-outset, -outset, outset, outset).toAlignedRect();
    const int length = bounds.width() - 2 * margin;
    const int height = bounds.height() - 2 * margin;
    if (length < 2 || height < 2) {
        return false;
    }
    // The same shape with its sides shortened by whole pixels: its corners
    // and the sub-pixel places of its edges are the large one's.
    const int spriteWidth = 2 * margin + 2;
    const int spriteHeight = 2 * margin + 2;
    QImage sprite(spriteWidth, spriteHeight, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    {
        QPainter small(&sprite);
        drawRoundedRect(small,
                        QRectF(rect.x() - bounds.x(), rect.y() - bounds.y(),
                               rect.width() - (bounds.width() - spriteWidth),
                               rect.height() - (bounds.height() - spriteHeight)),
                        *this);
    }
    const int left = bounds.x();
    const int top = bounds.y();
    const int right = bounds.x() + bounds.width() - margin;
    const int bottom = bounds.y() + bounds.height() - margin;
    const int spriteRight = spriteWidth - margin;
    const int spriteBottom = spriteHeight - margin;

    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(left, top), sprite, QRect(0, 0, margin, margin));
    painter.drawImage(QPoint(right, top), sprite, QRect(spriteRight, 0, margin, margin));
    painter.drawImage(QPoint(left, bottom), sprite, QRect(0, spriteBottom, margin, margin));
    painter.drawImage(QPoint(right, bottom), sprite,
                      QRect(spriteRight, spriteBottom, margin, margin));
    painter.drawImage(QPoint(left + margin, top), repeatColumn(sprite, margin, 0, margin, length));
    painter.drawImage(QPoint(left + margin, bottom),
                      repeatColumn(sprite, margin, spriteBottom, margin, length));
    painter.drawImage(QPoint(left, top + margin), repeatRow(sprite, margin, 0, margin, height));
    painter.drawImage(QPoint(right, top + margin),
                      repeatRow(sprite, margin, spriteRight, margin, height));
    // In bands: a fill of more rows than this is split over the thread
    // pool, and the wait for it costs more than the blending on a busy
    // machine.
    constexpr int kBand = 64;
    for (int y = 0; y < height; y += kBand) {
        painter.fillRect(
            QRect(left + margin, top + margin + y, length, std::min(kBand, height - y)), fill);
    }
    return true;
}

} // namespace marvolan
