/*
 * Builds the controls around the canvas and passes their clicks to the editor controller. A click
 * changes no widget by itself: the steppers show new counts when refresh() reads the controller
 * again. The steppers under the columns are also refreshed whenever the canvas reports a changed
 * drawing. SteppersLayout works out their places from plain numbers, and ColumnRowControlsView
 * applies those to the widgets and sets its own height to match.
 */
#include "settings/LayoutEditorArea.h"

#include "settings/SettingsText.h"
#include "widgets/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace {

constexpr int kLineHeight = 26;
constexpr int kStepperGap = 4;

} // namespace

std::vector<SteppersLayout::Place> SteppersLayout::places(const std::vector<double>& centres,
                                                          const std::vector<int>& widths,
                                                          int rowWidth) {
    std::vector<Place> result;
    std::vector<int> lineEnds; // the right edge of the last stepper on each line
    for (std::size_t i = 0; i < centres.size() && i < widths.size(); ++i) {
        const int width = widths[i];
        const int wanted = static_cast<int>(std::lround(centres[i] * rowWidth - width / 2.0));
        // The lower bound is applied last, so a stepper wider than the row starts at 0 and not
        // left of it.
        const int left = std::max(0, std::min(wanted, rowWidth - width));
        std::size_t line = 0;
        // Compares with right edges alone, which relies on the centres coming from left to right.
        while (line < lineEnds.size() && left < lineEnds[line] + kStepperGap) {
            ++line;
        }
        if (line == lineEnds.size()) {
            lineEnds.push_back(0);
        }
        lineEnds[line] = left + width;
        result.push_back({left, static_cast<int>(line)});
    }
    return result;
}

// Never less than 1, so the row keeps the height of one line even without steppers.
int SteppersLayout::lineCount(const std::vector<Place>& places) {
    int lines = 1;
    for (const Place& place : places) {
        lines = std::max(lines, place.line + 1);
    }
    return lines;
}

ColumnRowControlsView::ColumnRowControlsView(LayoutEditorController& editor, QWidget* parent)
    : QWidget(parent)
    , editor_(editor) {
    setFixedHeight(kLineHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(settingsText("Rows per column"));
}

void ColumnRowControlsView::refresh() {
    const auto controls = editor_.columnControls();
    centres_.clear();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Makes at most one stepper per pass, since the list is never more than one short here.
        // The handler keeps the index, not the column: a stepper holds its position in the list
        // for good, so it serves whichever column is at that position now.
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
    // Set before place(), which measures this many steppers and leaves the hidden ones alone.
    shown_ = controls.size();
    for (std::size_t i = shown_; i < steppers_.size(); ++i) {
        steppers_[i]->hide();
    }
    place();
}

// Each stepper under the middle of its column, inside the row. Where columns
// are too narrow for their steppers side by side, a stepper that would meet
// its neighbour goes one line down, so none covers another or takes its
// clicks; the row grows by those lines.
void ColumnRowControlsView::place() {
    std::vector<int> widths;
    for (std::size_t i = 0; i < shown_; ++i) {
        widths.push_back(steppers_[i]->sizeHint().width());
    }
    const auto places = SteppersLayout::places(centres_, widths, width());
    for (std::size_t i = 0; i < places.size(); ++i) {
        CountStepper* stepper = steppers_[i];
        const int height = stepper->sizeHint().height();
        const int middle = kLineHeight / 2 + places[i].line * kLineHeight;
        stepper->setGeometry(places[i].left, middle - height / 2, widths[i], height);
    }
    const int height = SteppersLayout::lineCount(places) * kLineHeight;
    // A new height brings a resize event, which runs place() again. That pass finds the same
    // height for the same width and stops here.
    if (height != this->height()) {
        setFixedHeight(height);
    }
}

// The centres are fractions of the width, so a new width needs new places but no new counts.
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
    makeEqual_ = new QPushButton(
        SettingsStyle::symbolIcon("equal.square", colours.color(QPalette::ButtonText)),
        settingsText("Make equal"));
    // Otherwise Return could press this button when the area stands in a dialog.
    makeEqual_->setAutoDefault(false);
    makeEqual_->setToolTip(
        settingsText("Give every column and every row in a column the same size"));
    connect(makeEqual_, &QPushButton::clicked, this, [this] { editor_.makeEqual(); });
    // In a narrow window "Make equal" goes below the steppers.
    column->addWidget(new ReflowRow(controls, makeEqual_, this));

    canvas_ = new LayoutCanvas(editor_, this);
    column->addWidget(canvas_);
    rowControls_ = new ColumnRowControlsView(editor_, this);
    column->addWidget(rowControls_);
    // The steppers follow a dragged line as the canvas does, not only at the
    // release.
    canvas_->onDrawingChanged = [this] { rowControls_->refresh(); };

    auto* help = SettingsStyle::secondaryLabel(
        settingsText("Hover over a region to split it side by side or top and bottom, or to "
                     "remove it. Drag any line to resize; it snaps to halves, thirds and "
                     "quarters. Double-click a line to make its neighbours equal. Changes save "
                     "immediately and sync through the sync folder."),
        SettingsStyle::caption());
    help->setWordWrap(true);
    column->addWidget(help);
}

// The row controls are refreshed explicitly, so they are right even if the canvas finds nothing to
// redraw.
void LayoutEditorArea::refresh(double aspectRatio) {
    columns_->set(editor_.columnsStepper());
    rows_->set(editor_.rowsStepper());
    canvas_->refresh(aspectRatio);
    rowControls_->refresh();
}

} // namespace marvolan
