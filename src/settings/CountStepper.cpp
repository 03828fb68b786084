/*
 * Shows a count between a minus and a plus button and reports the value a press asks for. The
 * state object decides what is allowed and what the next value is; the widget only displays it. A
 * press does not change the widget's own state: it passes the proposed value to the handler, and
 * the host answers through set(), which redraws the controls.
 */
#include "settings/CountStepper.h"

#include "settings/SettingsText.h"
#include "widgets/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace marvolan {

// Without a value the text is a dash, while assistive technology gets the word "Mixed" from
// accessibleValue().
QString CountStepperState::countText() const {
    return value ? QString::number(*value) : QStringLiteral("\u2013");
}

QString CountStepperState::accessibleValue() const {
    return value ? QString::number(*value) : settingsText("Mixed");
}

CountStepper::CountStepper(CountStepperState state, ChangeHandler onChange, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , onChange_(std::move(onChange)) {
    const QColor ink = palette().color(QPalette::WindowText);
    fewer_ = SettingsStyle::symbolButton("minus", settingsText("Fewer"), ink, this);
    more_ = SettingsStyle::symbolButton("plus", settingsText("More"), ink, this);
    for (QPushButton* button : {fewer_, more_}) {
        button->setFixedSize(26, 22);
        button->setToolTip({});
    }
    count_ = SettingsStyle::label(
        {},
        SettingsStyle::withWeight(SettingsStyle::monospacedDigits(SettingsStyle::body()),
                                  QFont::Medium),
        this);
    // The minimum width keeps the buttons from shifting as the count changes between short texts,
    // such as 9 and 10.
    count_->setMinimumWidth(24);
    count_->setAlignment(Qt::AlignCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    row->addWidget(fewer_, 0, Qt::AlignVCenter);
    row->addWidget(count_, 0, Qt::AlignVCenter);
    row->addWidget(more_, 0, Qt::AlignVCenter);

    // The host may replace this stepper's state from inside the handler; the
    // buttons stay, so nothing is deleted in its own signal.
    connect(fewer_, &QPushButton::clicked, this, [this] {
        // The limit is tested again at the press, and an empty handler is skipped because calling
        // an empty std::function throws.
        if (state_.canDecrease() && onChange_) {
            onChange_(state_.decreased());
        }
    });
    connect(more_, &QPushButton::clicked, this, [this] {
        if (state_.canIncrease() && onChange_) {
            onChange_(state_.increased());
        }
    });
    apply();
}

void CountStepper::set(const CountStepperState& state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    apply();
}

// Must follow each change of state_, so that the buttons, the text and the accessible descriptions
// agree.
void CountStepper::apply() {
    fewer_->setEnabled(state_.canDecrease());
    more_->setEnabled(state_.canIncrease());
    count_->setText(state_.countText());
    setAccessibleDescription(state_.accessibleValue());
    count_->setAccessibleName(state_.accessibleValue());
}

void CountStepper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QColor fill = SettingsStyle::secondary(palette());
    // Scales the colour's own opacity instead of replacing it: 0.5 becomes 0.05.
    fill.setAlphaF(fill.alphaF() * 0.1);
    // A radius of half the height gives fully round ends: 11 for a height of 22.
    painter.fillPath(SettingsStyle::continuousRoundedRect(bounds, bounds.height() / 2), fill);
}

} // namespace marvolan
