/*
 * Draws the pop-up's panel and turns clicks on its map into cell paths. The geometry is worked out
 * anew from the widget's size and font on each use, and painting and hit testing both take their
 * rectangles from cellButtons, so the clickable areas follow the drawn ones. A button's index is
 * also its cell's index in the grid, which leads a click back to a path: the press remembers the
 * index, and the release checks it and reports the cell.
 */
#include "overlays/PopupPanel.h"

#include "widgets/PanelStyle.h"
#include "widgets/Symbols.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace marvolan {

namespace {

constexpr double kCornerRadius = 20;
constexpr double kMapCornerRadius = 12;
constexpr double kCellCornerRadius = 7;
constexpr double kCellInset = 3;
constexpr double kSymbolSize = 22;
constexpr double kTextSpacing = 2;

QFont headlineFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 1.15);
    font.setBold(true);
    return font;
}

QFont captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

PopupPanel::PopupPanel(std::shared_ptr<CompositorCheck> compositor,
                       std::shared_ptr<ScreenCapture> capture)
    : TranslucentPanel(PanelRole::popupMenu, std::move(compositor), std::move(capture)) {
    resize(static_cast<int>(kWidth), static_cast<int>(kHeight));
}

QString PopupPanel::hintText() {
    return QCoreApplication::translate(
        "PopupPanel", "Arrows, HJKL or WASD move \u00B7 Return fills \u00B7 Space centres \u00B7 "
                      "Esc undoes");
}

QColor PopupPanel::blue() {
    return QColor(0, 122, 255);
}

void PopupPanel::setGrid(const Grid& grid) {
    grid_ = grid;
    // An index pressed in the old grid may name another cell in the new one, so a click under way
    // is dropped.
    pressedCell_ = -1;
    update();
}

double PopupPanel::headerHeight() const {
    const QFontMetricsF headline(headlineFont(font()));
    const QFontMetricsF caption(captionFont(font()));
    // The taller of the two text lines and the symbol decides, so that neither reaches into the
    // map.
    return std::max(headline.height() + kTextSpacing + caption.height(), kSymbolSize);
}

QRectF PopupPanel::mapArea() const {
    // Example: with a header 40 high the map starts at 18 + 40 + 14 = 72, and a panel of 480 by
    // 196 leaves it 444 by 106. A panel too small for its padding gives an empty map, not a
    // negative size.
    const double top = kPadding + headerHeight() + kSpacing;
    return QRectF(kPadding, top, std::max(width() - 2 * kPadding, 0.0),
                  std::max(height() - kPadding - top, 0.0));
}

std::vector<QRectF> PopupPanel::cellButtons() const {
    const QRectF map = mapArea();
    std::vector<QRectF> buttons;
    if (!grid_) {
        return buttons;
    }
    // The grid lays its cells out from the origin, so the map's corner is added to each. The inset
    // applies on all four sides: a cell of 100 by 50 becomes a button of 94 by 44. A cell too
    // small for it still gets an empty button, which keeps the indexes in step with the cells.
    for (const ResolvedCell& cell : grid_->cells(Rect(0, 0, map.width(), map.height()))) {
        buttons.emplace_back(map.left() + cell.frame.minX() + kCellInset,
                             map.top() + cell.frame.minY() + kCellInset,
                             std::max(cell.frame.width() - 2 * kCellInset, 0.0),
                             std::max(cell.frame.height() - 2 * kCellInset, 0.0));
    }
    return buttons;
}

bool PopupPanel::containsCursor() const {
    return isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
}

int PopupPanel::cellAt(QPointF point) const {
    const auto buttons = cellButtons();
    // The last drawn is on top: overlay cells over the tree.
    for (int i = static_cast<int>(buttons.size()) - 1; i >= 0; --i) {
        if (buttons[static_cast<std::size_t>(i)].contains(point)) {
            return i;
        }
    }
    // The point is in a gap between buttons or outside the map, or there is no grid yet.
    return -1;
}

void PopupPanel::paintBody(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the one-pixel outline lies wholly inside the widget and is not
    // cut at its edge.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath plate;
    plate.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(plate, PanelStyle::panelFill(palette()));
    painter.setPen(QPen(withAlpha(Qt::white, 0.18), 1));
    painter.drawPath(plate);

    // Header: the grid's name over the hint, the keyboard symbol at the right.
    const QFont headline = headlineFont(font());
    const QFont caption = captionFont(font());
    // Leaves 8 between text and symbol: at a width of 480 the text gets 480 - 36 - 22 - 8 = 414,
    // and longer text is elided.
    const double textWidth = width() - 2 * kPadding - kSymbolSize - 8;
    const QFontMetricsF headlineMetrics(headline);
    const QFontMetricsF captionMetrics(caption);
    const double header = headerHeight();
    const double textHeight = headlineMetrics.height() + kTextSpacing + captionMetrics.height();
    // Centres the two lines when the symbol is the taller part; otherwise the offset is zero.
    double y = kPadding + (header - textHeight) / 2;
    painter.setFont(headline);
    painter.setPen(PanelStyle::primaryText(palette()));
    painter.drawText(
        QRectF(kPadding, y, textWidth, headlineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        headlineMetrics.elidedText(QString::fromStdString(grid_ ? grid_->name : std::string()),
                                   Qt::ElideRight, textWidth));
    y += headlineMetrics.height() + kTextSpacing;
    painter.setFont(caption);
    painter.setPen(PanelStyle::secondaryText(palette()));
    painter.drawText(QRectF(kPadding, y, textWidth, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(hintText(), Qt::ElideRight, textWidth));
    Symbols::draw(painter, "keyboard.badge.ellipsis",
                  QRectF(width() - kPadding - kSymbolSize, kPadding + (header - kSymbolSize) / 2,
                         kSymbolSize, kSymbolSize),
                  blue());

    // The map.
    const QRectF map = mapArea();
    QPainterPath mapShape;
    mapShape.addRoundedRect(map, kMapCornerRadius, kMapCornerRadius);
    painter.fillPath(mapShape, withAlpha(blue(), 0.08));
    const auto cells =
        grid_ ? grid_->cells(Rect(0, 0, map.width(), map.height())) : std::vector<ResolvedCell>{};
    // Made from the same map size as the cells above, so both lists match index by index; the
    // cells are needed here only for their primary flag.
    const auto buttons = cellButtons();
    painter.setPen(QPen(withAlpha(blue(), 0.7), 1));
    for (std::size_t i = 0; i < cells.size() && i < buttons.size(); ++i) {
        QPainterPath cell;
        cell.addRoundedRect(buttons[i], kCellCornerRadius, kCellCornerRadius);
        painter.fillPath(cell, withAlpha(blue(), cells[i].leaf.isPrimary ? 0.48 : 0.22));
        painter.drawPath(cell);
    }
}

void PopupPanel::mousePressEvent(QMouseEvent* event) {
    // Runs before the hit test, so if the handler sets another grid, the press is tested against
    // that one.
    if (onPressed) {
        onPressed();
    }
    // A press of another button stores -1 and so cancels a left click under way.
    pressedCell_ = event->button() == Qt::LeftButton ? cellAt(event->position()) : -1;
}

void PopupPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before any check, so every release ends the click, whether or not it counts.
    const int pressed = std::exchange(pressedCell_, -1);
    // The click counts only when the left button comes up over the cell it went down on; dragging
    // off the cell first cancels it.
    if (pressed < 0 || event->button() != Qt::LeftButton || cellAt(event->position()) != pressed) {
        return;
    }
    if (!grid_) {
        return;
    }
    // The same rectangle size as in cellButtons, so the pressed index finds the same cell here.
    const auto cells = grid_->cells(Rect(0, 0, mapArea().width(), mapArea().height()));
    if (static_cast<std::size_t>(pressed) < cells.size() && onCellClicked) {
        onCellClicked(cells[static_cast<std::size_t>(pressed)].path);
    }
}

} // namespace marvolan
