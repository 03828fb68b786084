/*
 * Computes and paints two small sketches: a grid's cells as rounded tiles on a card, and a window
 * gliding into the left half of a screen. Free functions turn a grid or a progress value, plus a
 * size, into rectangles; the widgets' paint events convert these to QRectF and fill them with
 * SettingsStyle shapes and colours. The setters store a new state and ask for a repaint when it
 * differs from the old one. The window sketch also keeps a pixmap of its still parts, which resize
 * and palette events empty and the next paint rebuilds.
 */
#include "shell/OnboardingIllustrations.h"

#include "widgets/SettingsStyle.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace marvolan {

namespace {

Rect centredAt(Point centre, double width, double height) {
    return Rect(centre.x - width / 2, centre.y - height / 2, width, height);
}

QRectF qt(const Rect& rect) {
    return QRectF(rect.minX(), rect.minY(), rect.width(), rect.height());
}

// Linear and not clamped here: a progress outside 0 to 1 would overshoot, so interpolated() clamps
// first. mix(232, 142, 0.5) gives 187.
double mix(double from, double to, double progress) {
    return from + (to - from) * progress;
}

} // namespace

std::vector<MiniatureTile> OnboardingGridLayout::tiles(const std::optional<Grid>& grid, Size size) {
    std::vector<MiniatureTile> result;
    if (!grid) {
        return result;
    }
    for (const ResolvedCell& cell : grid->cells(Rect(0, 0, size.width, size.height))) {
        const Rect& frame = cell.frame;
        // Moving the origin by half the spacing and shrinking by the whole leaves equal margins: a
        // 100 by 60 cell at (0, 0) becomes (2.5, 2.5, 95, 55). A cell narrower than 5 keeps its
        // entry with width 0, so the result still matches the grid's cells one to one.
        result.push_back({Rect(frame.minX() + kSpacing / 2, frame.minY() + kSpacing / 2,
                               std::max(frame.width() - kSpacing, 0.0),
                               std::max(frame.height() - kSpacing, 0.0)),
                          cell.leaf.isPrimary});
    }
    return result;
}

// In the default 360 by 180 the screen is (10, 10, 340, 160) with its middle at (180, 90). The
// window spans x 64 to 296 at progress 0 and 31 to 173 at progress 1, while the target stays at
// 187 to 329. Another size moves window, target and buttons along with the middle but does not
// scale them.
PermissionPreviewShapes WindowPermissionLayout::interpolated(double progress, Size size) {
    progress = std::clamp(progress, 0.0, 1.0);
    PermissionPreviewShapes shapes;
    shapes.screen = Rect(kPadding, kPadding, std::max(size.width - 2 * kPadding, 0.0),
                         std::max(size.height - 2 * kPadding, 0.0));
    const Point middle = shapes.screen.center();
    const double windowWidth = mix(kWideWindow, kHalfWindow, progress);
    const double windowOffset = mix(0, -kHalfOffset, progress);
    shapes.window = centredAt({middle.x + windowOffset, middle.y}, windowWidth, kWindowHeight);
    shapes.target = centredAt({middle.x + kHalfOffset, middle.y}, kHalfWindow, kWindowHeight);
    // The buttons keep their place near the window's top-left corner.
    const Point stack{middle.x + mix(-72, -119, progress), middle.y - 43};
    // Three buttons of 10 and two gaps of 6 add up to the stack width of 42; a change to one of
    // these constants has to be carried into the others. At progress 0 in the default size the
    // buttons start at x 87, 103 and 119.
    const double left = stack.x - kButtonStackWidth / 2;
    for (std::size_t i = 0; i < shapes.buttons.size(); ++i) {
        shapes.buttons[i] = Rect(left + static_cast<double>(i) * (kButtonSize + kButtonSpacing),
                                 stack.y - kButtonSize / 2, kButtonSize, kButtonSize);
    }
    return shapes;
}

PermissionPreviewShapes WindowPermissionLayout::shapes(bool isAnimating, Size size) {
    return interpolated(isAnimating ? 1 : 0, size);
}

// ---- Views -----------------------------------------------------------------

OnboardingGridPreview::OnboardingGridPreview(QSize size, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(size);
    // Clicks go to what lies beneath, as if the preview were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnboardingGridPreview::setGrid(std::optional<Grid> grid) {
    if (grid == grid_) {
        return;
    }
    grid_ = std::move(grid);
    update();
}

void OnboardingGridPreview::paintEvent(QPaintEvent*) {
    using namespace OnboardingGridLayout;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(SettingsStyle::continuousRoundedRect(QRectF(rect()), kCardRadius),
                     SettingsStyle::blue(kCardOpacity));
    for (const MiniatureTile& tile :
         tiles(grid_, Size{static_cast<double>(width()), static_cast<double>(height())})) {
        // tiles() keeps an entry for a cell too small to show; it is dropped here.
        if (tile.frame.width() <= 0 || tile.frame.height() <= 0) {
            continue;
        }
        painter.fillPath(SettingsStyle::continuousRoundedRect(qt(tile.frame), kTileRadius),
                         SettingsStyle::blue(tile.isPrimary ? kPrimaryOpacity : kOtherOpacity));
    }
}

WindowPermissionPreview::WindowPermissionPreview(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(static_cast<int>(WindowPermissionLayout::kViewSize.width),
                 static_cast<int>(WindowPermissionLayout::kViewSize.height));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WindowPermissionPreview::setProgress(double progress) {
    if (progress == progress_) {
        return;
    }
    // The old area has to be taken before progress_ changes: repainting the new one alone would
    // leave remains of the window where it was.
    const QRect before = movingArea(progress_);
    progress_ = progress;
    update(before.united(movingArea(progress_)));
}

// Bounds of the window and its buttons, rounded outwards to whole pixels. At progress 0 in the
// default size that is (64, 32, 232, 116), and (62, 30, 236, 120) with the margin.
QRect WindowPermissionPreview::movingArea(double progress) const {
    const PermissionPreviewShapes shapes = WindowPermissionLayout::interpolated(
        progress, Size{static_cast<double>(width()), static_cast<double>(height())});
    QRectF area = qt(shapes.window);
    for (const Rect& button : shapes.buttons) {
        area = area.united(qt(button));
    }
    // The antialiased edges reach half a pixel out.
    return area.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void WindowPermissionPreview::resizeEvent(QResizeEvent*) {
    // A null pixmap marks the background as stale; paintEvent() then draws it at the new size.
    background_ = QPixmap();
}

void WindowPermissionPreview::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The screen is filled with the palette's window colour, so the cached pixmap would go on
        // showing the old one.
        background_ = QPixmap();
    }
    QWidget::changeEvent(event);
}

void WindowPermissionPreview::renderBackground() {
    const double ratio = devicePixelRatioF();
    // Allocated in device pixels: 540 by 270 for 360 by 180 at a ratio of 1.5. The ratio is set
    // before the painter starts, so that drawing uses the same logical coordinates as the shapes.
    background_ = QPixmap((QSizeF(size()) * ratio).toSize());
    background_.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    background_.fill(Qt::transparent);
    // Any progress would do here, as the screen's rectangle depends on the size alone.
    const PermissionPreviewShapes shapes = WindowPermissionLayout::interpolated(
        0, Size{static_cast<double>(width()), static_cast<double>(height())});
    QPainter painter(&background_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow below the screen: a few widening, fading outlines.
    for (int ring = 4; ring >= 1; --ring) {
        // The outset runs from 12 down to 3 and the radius from 34 down to 25, each ring with
        // alpha 7 of 255. The fills overlap, so the shadow is darkest where all four lie on top of
        // each other.
        const QRectF shadow =
            qt(shapes.screen).translated(0, 12).adjusted(-ring * 3, -ring * 3, ring * 3, ring * 3);
        painter.fillPath(SettingsStyle::continuousRoundedRect(shadow, 22 + ring * 3),
                         QColor(0, 0, 0, static_cast<int>(255 * 0.12 / 4)));
    }
    painter.fillPath(SettingsStyle::continuousRoundedRect(qt(shapes.screen), 22),
                     palette().color(QPalette::Window));
}

void WindowPermissionPreview::paintEvent(QPaintEvent* event) {
    // The pixel ratio can change without a resize, for instance on a move to another screen, so it
    // is compared at each paint.
    if (background_.isNull() || background_.devicePixelRatioF() != devicePixelRatioF()) {
        renderBackground();
    }
    const PermissionPreviewShapes shapes = WindowPermissionLayout::interpolated(
        progress_, Size{static_cast<double>(width()), static_cast<double>(height())});
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, background_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const QRectF window = qt(shapes.window);
    QLinearGradient gradient(window.topLeft(), window.bottomLeft());
    gradient.setColorAt(0, SettingsStyle::blue().lighter(120));
    gradient.setColorAt(1, SettingsStyle::blue());
    painter.fillPath(SettingsStyle::continuousRoundedRect(window, 12), gradient);

    QPen dashed(SettingsStyle::blue(0.32), 2);
    // 3.5 and 3 pen widths of 2 make a pattern of 7 on and 6 off.
    dashed.setDashPattern({7.0 / 2, 6.0 / 2}); // Qt counts dashes in pen widths
    painter.setPen(dashed);
    // Without a brush the target stays hollow, and the window shows through where the two overlap
    // early in the slide.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(SettingsStyle::continuousRoundedRect(qt(shapes.target), 12));

    // Drops the dashed pen, which would otherwise outline the buttons.
    painter.setPen(Qt::NoPen);
    // In the order of shapes.buttons: close, minimize, zoom.
    const std::array<QColor, 3> colours{SettingsStyle::red(0.8), QColor(255, 204, 0, 230),
                                        SettingsStyle::green(0.8)};
    for (std::size_t i = 0; i < shapes.buttons.size(); ++i) {
        painter.setBrush(colours[i]);
        painter.drawEllipse(qt(shapes.buttons[i]));
    }
}

} // namespace marvolan
