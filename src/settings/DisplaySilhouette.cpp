/*
 * Draws a screen on a stand for a given aspect ratio. silhouetteScreen works out both rectangles
 * without painting, and paintEvent calls it anew each time, so the widget stores just the ratio
 * and a new one only asks for a repaint.
 */
#include "settings/DisplaySilhouette.h"

#include "widgets/SettingsStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace {

constexpr double kNarrowestRatio = 0.55;
constexpr double kStandGap = 1;
constexpr QSizeF kStand{13, 2};

} // namespace

SilhouetteShape silhouetteScreen(QSizeF space, double aspectRatio) {
    const double width = std::max(space.width(), 0.0);
    const double height = std::max(space.height(), 0.0);
    const double ratio =
        std::isfinite(aspectRatio) ? std::max(aspectRatio, kNarrowestRatio) : kNarrowestRatio;
    // A space of 40 by 30 with ratio 2 gives min(25, 20) = 20. The stack is then 20 + 1 + 2 = 23
    // high and starts at 3.5, with the stand at 24.5.
    const double screenHeight = std::max(0.0, std::min(height - 5, width / ratio));
    const double stackHeight = screenHeight + kStandGap + kStand.height();
    const double top = (height - stackHeight) / 2;
    return {QRectF(0, top, width, screenHeight),
            QRectF((width - kStand.width()) / 2, top + screenHeight + kStandGap, kStand.width(),
                   kStand.height())};
}

DisplaySilhouette::DisplaySilhouette(double aspectRatio, QSize size, QWidget* parent)
    : QWidget(parent)
    , aspectRatio_(aspectRatio) {
    setFixedSize(size);
    // Mouse events pass through to the widget beneath, so a silhouette placed on a button does not
    // swallow its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DisplaySilhouette::setAspectRatio(double aspectRatio) {
    if (aspectRatio != aspectRatio_) {
        aspectRatio_ = aspectRatio;
        update();
    }
}

void DisplaySilhouette::paintEvent(QPaintEvent*) {
    const SilhouetteShape shape = silhouetteScreen(QSizeF(size()), aspectRatio_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath screen = SettingsStyle::continuousRoundedRect(shape.screen, 4);
    painter.fillPath(screen, SettingsStyle::blue(0.13));
    QPen outline(SettingsStyle::blue(0.65), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.strokePath(screen, outline);
    QPainterPath stand;
    // Radii of half the height give the stand fully round ends.
    stand.addRoundedRect(shape.stand, shape.stand.height() / 2, shape.stand.height() / 2);
    QColor standColour = SettingsStyle::secondary(palette());
    // Scales the palette colour's own alpha, so a translucent colour becomes fainter still.
    standColour.setAlphaF(standColour.alphaF() * 0.65f);
    painter.fillPath(stand, standColour);
}

} // namespace marvolan
