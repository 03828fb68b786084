/*
 * Builds the shared pieces of the form pages out of plain Qt layouts and the common style helpers.
 * Sections and rows return what the caller goes on to fill or place, while the status line keeps
 * the last look it was given and redraws only for a new one.
 */
#include "settings/SettingsForm.h"

#include "widgets/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace marvolan {

namespace style = SettingsStyle;

namespace SettingsForm {

QVBoxLayout* addSection(QVBoxLayout& page, const QString& title, QWidget* parent) {
    auto* header =
        style::secondaryLabel(title, style::withWeight(style::caption(), QFont::DemiBold), parent);
    header->setContentsMargins(4, 6, 0, 0);
    page.addWidget(header);
    // The layout made on the box becomes the box's own, so the caller adds rows to it but does not
    // delete it.
    auto* box = new SettingsGroupBox(0.035, 10, parent);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(14, 10, 14, 10);
    rows->setSpacing(8);
    page.addWidget(box);
    return rows;
}

QLabel* caption(const QString& text, QWidget* parent) {
    QLabel* label = style::secondaryLabel(text, style::caption(), parent);
    label->setWordWrap(true);
    return label;
}

QWidget* labelledRow(const QString& title, QWidget* content, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* label = style::label(title, style::body(), row);
    line->addWidget(label);
    line->addStretch(1);
    // The content moves into the row, which then owns it, whatever parent it was made with.
    content->setParent(row);
    line->addWidget(content);
    // The title names the control for assistive technology too, and a mnemonic in it would move
    // the focus there.
    label->setBuddy(content);
    content->setAccessibleName(title);
    return row;
}

QColor tint(StatusLook::Tint tint, const QPalette& palette) {
    switch (tint) {
    case StatusLook::Tint::green:
        return style::green();
    case StatusLook::Tint::orange:
        return style::orange();
    case StatusLook::Tint::blue:
        return style::blue();
    case StatusLook::Tint::red:
        return style::red();
    case StatusLook::Tint::secondary:
        break;
    }
    // Secondary leaves the switch by its break and takes its colour from the palette.
    return style::secondary(palette);
}

} // namespace SettingsForm

StatusLabel::StatusLabel(QWidget* parent)
    : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    symbol_ = new SymbolView({}, style::secondary(palette()), {14, 14}, this);
    text_ = style::label({}, style::body(), this);
    line->addWidget(symbol_);
    line->addWidget(text_);
}

void StatusLabel::set(const StatusLook& look) {
    // A first look equal to the default shown_ must still be drawn; the empty text tells that
    // nothing has been set yet.
    if (look == shown_ && !text_->text().isEmpty()) {
        return;
    }
    shown_ = look;
    const QColor colour = SettingsForm::tint(look.tint, palette());
    symbol_->setSymbol(look.symbol, colour);
    text_->setText(look.text);
    style::setTextColour(*text_, colour);
    setAccessibleName(look.text);
}

QString StatusLabel::text() const {
    return text_->text();
}

} // namespace marvolan
