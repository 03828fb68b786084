#include "settings/LayoutEditorArea.h"

#include "settings/SettingsText.h"
#include "widgets/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace marvolan {

ColumnRowControlsView::ColumnRowControlsView(LayoutEditorController& editor, QWidget* parent)
    : QWidget(parent)
    , editor_(editor) {
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(settingsText("Rows per column"));
}

void ColumnRowControlsView::refresh() {
    const auto controls = editor_.columnControls();
    centres_.clear();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (i == steppers_.size()) {
            auto* stepper = new CountStepper(
                controls[i].stepper,
                [this, i](std::int64_t rows) {
                    editor_.setRowCount(static_cast<std::int64_t>(i), rows);
                },
                this);
            steppers_.push_back(stepper);
        }
        CountStepper* stepper = steppers_[i];
        stepper->set(controls[i].stepper);
        const QString help = settingsText("Rows in column %1").arg(i + 1);
        stepper->setToolTip(help);
        stepper->setAccessibleName(help);
        stepper->show();
        centres_.push_back(controls[i].centre);
    }
    shown_ = controls.size();
    for (std::size_t i = shown_; i < steppers_.size(); ++i) {
        steppers_[i]->hide();
    }
    place();
}

void ColumnRowControlsView::place() {
    for (std::size_t i = 0; i < shown_; ++i) {
        CountStepper* stepper = steppers_[i];
        const QSize size = stepper->sizeHint();
        const double x = centres_[i] * width() - size.width() / 2.0;
        stepper->setGeometry(static_cast<int>(std::lround(x)), 13 - size.height() / 2, size.width(),
                             size.height());
    }
}

void ColumnRowControlsView::resizeEvent(QResizeEvent*) {
    place();
}

LayoutEditorArea::LayoutEditorArea(LayoutEditorController& editor, QWidget* parent)
    : QWidget(parent)
    , editor_(editor) {
    const QPalette& colours = palette();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(18);
    const auto labelled = [&](const char* title, CountStepper* stepper) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(8);
        pair->addWidget(SettingsStyle::secondaryLabel(settingsText(title), SettingsStyle::body()));
        pair->addWidget(stepper);
        controls->addLayout(pair);
    };
    columns_ = new CountStepper(editor_.columnsStepper(),
                                [this](std::int64_t count) { editor_.setColumnCount(count); });
    columns_->setAccessibleName(settingsText("Columns"));
    rows_ = new CountStepper(editor_.rowsStepper(),
                             [this](std::int64_t count) { editor_.setRowCount(count); });
    rows_->setToolTip(settingsText("Sets the number of rows in every column"));
    rows_->setAccessibleName(settingsText("Rows"));
    labelled("Columns", columns_);
    labelled("Rows", rows_);
    controls->addStretch(1);
    makeEqual_ = new QPushButton(
        SettingsStyle::symbolIcon("equal.square", colours.color(QPalette::ButtonText)),
        settingsText("Make equal"));
    makeEqual_->setAutoDefault(false);
    makeEqual_->setToolTip(
        settingsText("Give every column and every row in a column the same size"));
    connect(makeEqual_, &QPushButton::clicked, this, [this] { editor_.makeEqual(); });
    controls->addWidget(makeEqual_);
    column->addLayout(controls);

    canvas_ = new LayoutCanvas(editor_, this);
    column->addWidget(canvas_);
    rowControls_ = new ColumnRowControlsView(editor_, this);
    column->addWidget(rowControls_);

    auto* help = SettingsStyle::secondaryLabel(
        settingsText("Hover over a region to split it side by side or top and bottom, or to "
                     "remove it. Drag any line to resize; it snaps to halves, thirds and "
                     "quarters. Double-click a line to make its neighbours equal. Changes save "
                     "immediately and sync through the sync folder."),
        SettingsStyle::caption());
    help->setWordWrap(true);
    column->addWidget(help);
}

void LayoutEditorArea::refresh(double aspectRatio) {
    columns_->set(editor_.columnsStepper());
    rows_->set(editor_.rowsStepper());
    canvas_->refresh(aspectRatio);
    rowControls_->refresh();
}

} // namespace marvolan
