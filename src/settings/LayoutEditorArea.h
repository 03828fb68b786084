#pragma once

// The editor area of a selected custom grid: the column and row steppers
// with "Make equal", the canvas, one rows stepper under each column, and the
// help text. Every control goes to the editor controller; refresh() shows
// the grid the controller shows now, reusing every widget.

#include "settings/CountStepper.h"
#include "settings/LayoutCanvas.h"
#include "settings/LayoutEditorController.h"

#include <QWidget>

#include <vector>

class QPushButton;

namespace marvolan {

// Where the per-column steppers go in a row of the given width: under their
// columns' centres (fractions of the width), on the first line where they
// meet no stepper before them.
namespace SteppersLayout {
struct Place {
    int left = 0;
    int line = 0;
    friend bool operator==(const Place&, const Place&) = default;
};
std::vector<Place> places(const std::vector<double>& centres, const std::vector<int>& widths,
                          int rowWidth);
int lineCount(const std::vector<Place>& places);
} // namespace SteppersLayout

// One rows stepper under the middle of each top-level column. Steppers are
// kept and hidden, never deleted, since a stepper's own click changes how
// many columns there are.
class ColumnRowControlsView : public QWidget {
public:
    ColumnRowControlsView(LayoutEditorController& editor, QWidget* parent = nullptr);
    void refresh();
    const std::vector<CountStepper*>& steppers() const { return steppers_; }
    std::size_t shownCount() const { return shown_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    LayoutEditorController& editor_;
    std::vector<CountStepper*> steppers_;
    std::vector<double> centres_;
    std::size_t shown_ = 0;
};

class LayoutEditorArea : public QWidget {
public:
    LayoutEditorArea(LayoutEditorController& editor, QWidget* parent = nullptr);
    void refresh(double aspectRatio);

    CountStepper* columnsStepper() const { return columns_; }
    CountStepper* rowsStepper() const { return rows_; }
    QPushButton* makeEqualButton() const { return makeEqual_; }
    LayoutCanvas* canvas() const { return canvas_; }
    ColumnRowControlsView* rowControls() const { return rowControls_; }

private:
    LayoutEditorController& editor_;
    CountStepper* columns_;
    CountStepper* rows_;
    QPushButton* makeEqual_;
    LayoutCanvas* canvas_;
    ColumnRowControlsView* rowControls_;
};

} // namespace marvolan
