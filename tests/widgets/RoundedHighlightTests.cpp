/*
 * Holds RoundedHighlight's paint() against its paintAsPath(), pixel by pixel. Each case paints the
 * same highlight on two copies of one noise image, under the same translation, scale and device
 * pixel ratio. The largest channel difference is then gathered twice: over the whole image, and
 * over the part well inside the rim. The test runs once on an opaque and once on a translucent
 * image format.
 */
#include "widgets/GuiEnvironment.h"
#include "widgets/RoundedHighlight.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>

namespace marvolan {
namespace {

// Noise, so that a piece drawn in the wrong place or twice shows: opaque
// pixels, and on ARGB targets every third one translucent.
QImage noise(QImage::Format format) {
    QImage image(700, 520, format);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        // Rows can be written as QRgb because both formats under test take 32 bits a pixel; a 16-
        // or 24-bit format would not fit this loop.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = random.generate() | 0xff000000;
            // The premultiplied format stores colours already multiplied by alpha: at alpha 90 a
            // channel of 255 is kept as 90.
            row[x] = format == QImage::Format_ARGB32_Premultiplied && (x + y) % 3 == 0
                         ? qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), 90))
                         : c;
        }
    }
    return image;
}

// The largest difference in one channel, not the sum: (10, 20, 30) against (11, 19, 30) gives 1.
int difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

struct HighlightCase {
    const char* name;
    QRectF rect;
    // Not multiplied by scale: with {3, 5} and scale 2, a left edge of 10.5 lands at 3 + 2 * 10.5
    // = 24.
    QPoint translation; // of the painter
    double scale;       // of the painter
    double ratio = 1;   // device pixels per unit of the image
};

const HighlightCase kCases[] = {
    {"a third of a screen, fractional edges", {142.3333 + 5, 5, 142.3333 - 10, 500}, {}, 1},
    {"fractional everywhere", {20.25, 30.75, 640.5, 470.3}, {}, 1},
    {"painter moved by whole pixels", {20.5, 10.5, 300, 200}, {37, 11}, 1},
    {"just large enough for the pieces", {10, 10, 30, 30}, {}, 1},
    {"too small for them", {10.5, 10.5, 20, 24}, {}, 1},
    {"scaled painter, two pixels a unit", {10.5, 10.25, 200, 150}, {3, 5}, 2},
    {"scaled painter, one and a half pixels a unit", {10.5, 10.25, 300, 250}, {}, 1.5},
    {"image of two device pixels a unit", {10.5, 10.25, 200, 150}, {4, 2}, 1, 2},
};

class RoundedHighlightTest : public ::testing::TestWithParam<QImage::Format> {};

// Against QPainter::drawPath of the same shape: the inside exactly, the
// antialiased rim within one step, nothing outside touched.
TEST_P(RoundedHighlightTest, DrawsWhatDrawPathDraws) {
    QColor fill(0x30, 0x8c, 0xc6);
    QColor edge = fill;
    // Translucent, so that a pixel blended twice differs from one blended once.
    fill.setAlphaF(0.38f);
    edge.setAlphaF(0.96f);
    const QImage base = noise(GetParam());
    for (const HighlightCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const RoundedHighlight highlight{c.rect, 12, fill, edge, 3};
        QImage expected = base.copy();
        QImage drawn = base.copy();
        for (QImage* image : {&expected, &drawn}) {
            // Set before the painter opens on the image, as QPainter takes the ratio over when it
            // begins.
            image->setDevicePixelRatio(c.ratio);
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(c.translation);
            painter.scale(c.scale, c.scale);
            if (image == &expected) {
                highlight.paintAsPath(painter);
            } else {
                highlight.paint(painter);
            }
        }
        // The painter's whole transform, in which the step written last acts first. In the last
        // case the left edge goes from 10.5, plus 4, times 2, to device pixel 29.
        const QRectF device = QTransform::fromScale(c.ratio, c.ratio)
                                  .translate(c.translation.x(), c.translation.y())
                                  .scale(c.scale, c.scale)
                                  .mapRect(c.rect);
        const QRectF inside = device.adjusted(17, 17, -17, -17);
        int worst = 0;
        int worstInside = 0;
        for (int y = 0; y < base.height(); ++y) {
            for (int x = 0; x < base.width(); ++x) {
                const int d = difference(expected.pixel(x, y), drawn.pixel(x, y));
                worst = std::max(worst, d);
                if (inside.contains(QPointF(x + 0.5, y + 0.5))) {
                    worstInside = std::max(worstInside, d);
                }
            }
        }
        EXPECT_LE(worst, 1);
        EXPECT_EQ(worstInside, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, RoundedHighlightTest,
                         ::testing::Values(QImage::Format_RGB32,
                                           QImage::Format_ARGB32_Premultiplied),
                         [](const auto& info) {
                             // Test names have to differ, so a third format needs a name of its
                             // own here.
                             return info.param == QImage::Format_RGB32 ? "Opaque" : "Translucent";
                         });

} // namespace
} // namespace marvolan
