/*
 * Supplies the fonts, colours, shapes, labels and buttons of the settings pages, and the small
 * widgets assembled from them. Alpha variants of a colour pass through one helper and sized fonts
 * through another, which start from the palette or application font as it is at the call, so a
 * stored result does not follow a later change. Symbols travel by name: they are rendered once
 * into an icon, or redrawn at each paint by a SymbolView. The header and the empty page lay these
 * pieces out in their constructors, while ReflowRow changes its layout direction in response to
 * resize events.
 */
#include "widgets/SettingsStyle.h"

#include "widgets/PanelStyle.h"
#include "widgets/Symbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace SettingsStyle {

namespace {

// The alpha multiplies the one the colour already has: a half-transparent colour (0.5) with alpha
// 0.4 ends at 0.2. Clamping means that a factor above 1 cannot make a translucent palette colour
// stronger.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0) * colour.alphaF()));
    return colour;
}

// Text styles are sized against a 13-point body, the size they were
// designed at, so a desktop with larger text scales them together.
QFont scaled(double designSize, QFont::Weight weight = QFont::Normal) {
    QFont font = body();
    // With a 10-point application font, design size 26 gives 20 points and 13 gives 10. The floor
    // keeps the size positive, as setPointSizeF requires.
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * designSize / 13.0));
    font.setWeight(weight);
    return font;
}

} // namespace

QColor blue(double alpha) {
    return withAlpha(QColor(0, 122, 255), alpha);
}

QColor green(double alpha) {
    return withAlpha(QColor(52, 199, 89), alpha);
}

QColor orange(double alpha) {
    return withAlpha(QColor(255, 149, 0), alpha);
}

QColor red(double alpha) {
    return withAlpha(QColor(255, 59, 48), alpha);
}

QColor accent(const QPalette& palette, double alpha) {
    return withAlpha(PanelStyle::accent(palette), alpha);
}

QColor primary(const QPalette& palette, double alpha) {
    return withAlpha(PanelStyle::primaryText(palette), alpha);
}

QColor secondary(const QPalette& palette) {
    return PanelStyle::secondaryText(palette);
}

QColor tertiary(const QPalette& palette) {
    return primary(palette, 0.35);
}

QFont body() {
    return QApplication::font();
}

QFont headline() {
    return scaled(13, QFont::DemiBold);
}

QFont title2() {
    return scaled(17);
}

QFont largeTitle() {
    return scaled(26);
}

QFont caption() {
    return scaled(10);
}

QFont caption2() {
    return scaled(9.5);
}

// Starts from the system's fixed-pitch font and carries over only size and weight; italics,
// underlining or letter spacing of the argument are dropped.
QFont monospacedDigits(const QFont& font) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(font.pointSizeF());
    fixed.setWeight(font.weight());
    return fixed;
}

QFont withWeight(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // Also true for a negative width or height. Filling the empty path that is returned draws
    // nothing.
    if (rect.isEmpty()) {
        return path;
    }
    // Each corner's curve starts 1.28 radii from the corner and its control
    // points sit a quarter of that in, which bends the side into the corner
    // gradually; the curve passes as close to the corner as a circular arc.
    const double reach =
        std::min({std::max(radius, 0.0) * 1.28, rect.width() / 2, rect.height() / 2});
    // For a 100 by 40 rectangle and radius 12, reach is 15.36 and pull 3.84. Radius 20 would ask
    // for 25.6 and is held to 20, half the height, so that neighbouring curves meet on the side
    // without crossing.
    const double pull = reach * 0.25;
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    // Runs clockwise from the left end of the top side. Each curve ends exactly where the next
    // side begins, so the path stays one closed subpath and fills as a whole.
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - pull, t, r, t + pull, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - pull, r - pull, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + pull, b, l, b - pull, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + pull, l + pull, t, l + reach, t);
    path.closeSubpath();
    return path;
}

QIcon symbolIcon(std::string_view name, const QColor& colour, int size) {
    QIcon icon;
    for (const double ratio : {1.0, 2.0}) {
        const QIcon drawn = Symbols::icon(name, colour, size, ratio);
        // A ratio without a drawing is skipped; if both are, the caller gets a null icon, which it
        // can test with isNull().
        if (!drawn.isNull()) {
            icon.addPixmap(drawn.pixmap(QSize(size, size), ratio));
        }
    }
    return icon;
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* result = plainTextLabel(text, parent);
    result->setFont(font);
    return result;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* result = label(text, font, parent);
    // The colour comes from the label's own palette, so the label has to exist first. It is then
    // fixed in that palette and is not recomputed when the theme changes.
    setTextColour(*result, secondary(result->palette()));
    return result;
}

void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    // Labels read WindowText, buttons ButtonText and text fields Text, so setting all three serves
    // any of them. Without a colour group, setColor covers the disabled state too, which therefore
    // looks the same as the enabled one.
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(role, colour);
    }
    widget.setPalette(palette);
}

// Reads the text and tooltip once. Call it after they are set, and again if they change.
void nameForAccessibility(QAbstractButton& button) {
    button.setAccessibleName(button.text().isEmpty() ? button.toolTip() : button.text());
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Inside a dialog a push button is auto-default, so Enter could trigger it while it has the
    // focus; this turns that off.
    button->setAutoDefault(false);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }").arg(blue().name()));
    nameForAccessibility(*button);
    return button;
}

QPushButton* prominentButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    // Plain name() writes #rrggbb and would lose the alpha, so the two translucent colours use
    // HexArgb: white at alpha 200 becomes #c8ffffff. darker(120) divides the brightness by 1.2 for
    // the pressed state.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 6px; padding: 5px 14px; }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(blue().name(), blue().darker(120).name(),
                                   blue(0.35).name(QColor::HexArgb),
                                   QColor(255, 255, 255, 200).name(QColor::HexArgb)));
    nameForAccessibility(*button);
    return button;
}

QPushButton* symbolButton(std::string_view symbol, const QString& help, const QColor& colour,
                          QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setIcon(symbolIcon(symbol, colour, 16));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(26, 24);
    button->setToolTip(plainToolTip(help));
    // Set from the help text itself. The button has no text, so nameForAccessibility would read
    // the tooltip, in whatever form plainToolTip gave it.
    button->setAccessibleName(help);
    return button;
}

QString escapedMnemonics(const QString& text) {
    // replace() edits in place, hence the copy. "R&D" becomes "R&&D", shown as "R&D"; a second
    // pass would double it again, so escape a text only once, where it is put on the control.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace SettingsStyle

SymbolView::SymbolView(std::string name, const QColor& colour, QSize size, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
    , colour_(colour) {
    setFixedSize(size);
    // Clicks and hovering go to the widget underneath, so a symbol placed on a clickable parent
    // does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(std::string name, const QColor& colour) {
    // Setting the same symbol again costs no repaint.
    if (name == name_ && colour == colour_) {
        return;
    }
    name_ = std::move(name);
    colour_ = colour;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Symbols::draw(painter, name_, QRectF(rect()), colour_);
}

SettingsGroupBox::SettingsGroupBox(double opacity, double radius, QWidget* parent)
    : QFrame(parent)
    , opacity_(opacity)
    , radius_(radius) {}

void SettingsGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The palette is read at each paint, so the plate follows a theme change. QFrame's own
    // painting is not called, so a frame style set on this widget would not show.
    painter.fillPath(SettingsStyle::continuousRoundedRect(QRectF(rect()), radius_),
                     SettingsStyle::primary(palette(), opacity_));
}

namespace {

// The 48-point tile behind a page's symbol.
class SymbolTile : public QWidget {
public:
    explicit SymbolTile(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(48, 48);
        symbol_ = new SymbolView({}, SettingsStyle::blue(), QSize(25, 25), this);
        // Integer division gives 11, which leaves 11 pixels to the left and above and 12 to the
        // right and below.
        symbol_->move((48 - 25) / 2, (48 - 25) / 2);
    }
    void setSymbol(std::string name) { symbol_->setSymbol(std::move(name), SettingsStyle::blue()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(SettingsStyle::continuousRoundedRect(QRectF(rect()), 12),
                         SettingsStyle::blue(0.11));
    }

private:
    SymbolView* symbol_;
};

} // namespace

SettingsPageHeader::SettingsPageHeader(const QString& title, const QString& subtitle,
                                       std::string symbol, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 18);
    row->setSpacing(14);
    auto* tile = new SymbolTile(this);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Both labels start empty; set() fills them at the end, so construction and later updates take
    // the same path.
    title_ = SettingsStyle::label(
        {}, SettingsStyle::withWeight(SettingsStyle::title2(), QFont::Bold), this);
    subtitle_ = SettingsStyle::secondaryLabel({}, SettingsStyle::body(), this);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // Must come before set(), which reaches the symbol through tile_.
    tile_ = tile;
    set(title, subtitle, std::move(symbol));
}

void SettingsPageHeader::set(const QString& title, const QString& subtitle, std::string symbol) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    // The cast holds because tile_ is assigned only in the constructor, and always from a
    // SymbolTile. The header sees a plain QWidget, as the tile's class is local to this source
    // file.
    static_cast<SymbolTile*>(tile_)->setSymbol(std::move(symbol));
}

QString SettingsPageHeader::title() const {
    return title_->text();
}

QString SettingsPageHeader::subtitle() const {
    return subtitle_->text();
}

ReflowRow::ReflowRow(QLayout* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , leading_(leading)
    , trailing_(trailing) {
    row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(10);
    // The row takes over both parts: the leading layout becomes its child and must not already
    // belong to another layout, and the trailing widget is reparented to the row.
    row_->addLayout(leading_);
    row_->addStretch(1);
    row_->addWidget(trailing_);
}

// The layout's direction is the only record of the state, so there is no separate flag to keep in
// step.
bool ReflowRow::isStacked() const {
    return row_->direction() == QBoxLayout::TopToBottom;
}

// The narrowest width that holds both parts side by side: leading 100, spacing 10 and trailing 80
// give 190. An explicit minimum on the trailing widget counts when it exceeds its hint. The result
// does not depend on the current direction, so stacking cannot move the threshold.
int ReflowRow::oneLineWidth() const {
    return leading_->minimumSize().width() + row_->spacing() +
           trailing_->minimumSizeHint().expandedTo(trailing_->minimumSize()).width();
}

// As narrow as the wider part: below one line's width the parts stack.
QSize ReflowRow::minimumSizeHint() const {
    // With parts of 100 and 80 this reports 100, not 190. Reporting the one-line width would stop
    // a parent layout from ever making the row narrow enough to stack. The height comes from the
    // layout in its current direction.
    const QSize stacked =
        QSize(std::max(leading_->minimumSize().width(), trailing_->minimumSizeHint().width()), 0);
    return stacked.expandedTo(QSize(0, row_->minimumSize().height()));
}

void ReflowRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reflow(width());
}

void ReflowRow::reflow(int width) {
    const bool stack = width < oneLineWidth();
    // Resizes that do not cross the threshold end here, as does one caused by updateGeometry()
    // below, so the row does not keep laying itself out again.
    if (stack == isStacked()) {
        return;
    }
    row_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // When stacked, left alignment keeps the trailing widget from being stretched over the full
    // width; the empty alignment restores the normal filling of its cell.
    row_->setAlignment(trailing_, stack ? Qt::AlignLeft : Qt::Alignment());
    // Stacking changes the minimum height, so the parent layout has to ask for it again.
    updateGeometry();
}

EmptyStateView::EmptyStateView(std::string symbol, const QString& title, const QString& description,
                               QWidget* parent)
    : QWidget(parent) {
    setMinimumHeight(420);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    // This stretch and the one at the end share the spare height equally and so centre the
    // content. addAction() relies on the closing stretch staying the last item.
    column->addStretch(1);
    auto* image =
        new SymbolView(std::move(symbol), SettingsStyle::secondary(palette()), QSize(44, 44), this);
    column->addWidget(image, 0, Qt::AlignHCenter);
    auto* heading = SettingsStyle::label(
        title, SettingsStyle::withWeight(SettingsStyle::title2(), QFont::Bold), this);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    // The description takes the page's width and centres its lines in it: a
    // wrapped label aligned as a whole in its row is given the height of the
    // one line it first guessed, and the rest of its lines are cut.
    auto* text = SettingsStyle::secondaryLabel(description, SettingsStyle::body(), this);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    // A hidden label takes no room in the layout, so without a description an action follows the
    // title directly.
    text->setVisible(!description.isEmpty());
    column->addWidget(text);
    column->addStretch(1);
}

// The column starts with five items, so the first button goes in at index 4, before the closing
// stretch. A second call inserts at 5, below the first button.
QPushButton* EmptyStateView::addAction(const QString& text) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* button = SettingsStyle::prominentButton(text, this);
    // Above the closing stretch, centred under the description.
    column->insertWidget(column->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

} // namespace marvolan
