// The rows steppers under the Layouts canvas: where they go when columns are
// narrow, that a click lands on the stepper of the column it is under, and
// that they follow a dragged line while it moves.
#include "LayoutPageTestSupport.h"
#include "SettingsPageSupport.h"

#include "settings/LayoutEditorArea.h"
#include "settings/LayoutLibrarySettingsView.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::matrixGrid;
using testing::ModelFixture;
using P = SteppersLayout::Place;

// Each centre is a fraction of the row's width, and with every stepper 80 wide the left edge is
// centre × rowWidth − 40: 0.5 of 400 gives 160. The second number of a place is the line it stands
// on, counted from 0.
TEST(SteppersLayout, StepsDownOnlyWhereNeighboursWouldMeet) {
    struct Case {
        const char* name;
        std::vector<double> centres;
        int rowWidth;
        std::vector<P> expected;
    };
    const std::vector<Case> cases{
        {"one column", {0.5}, 400, {{160, 0}}},
        {"three wide columns", {1 / 6.0, 0.5, 5 / 6.0}, 600, {{60, 0}, {260, 0}, {460, 0}}},
        // Kept inside the row at both ends.
        {"narrow edge columns", {0.02, 0.98}, 400, {{0, 0}, {320, 0}}},
        // 50 points apart: every other one a line down.
        {"ten narrow columns",
         {0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.95},
         500,
         {{0, 0},
          {35, 1},
          {85, 0},
          {135, 1},
          {185, 0},
          {235, 1},
          {285, 0},
          {335, 1},
          {385, 0},
          {420, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<int> widths(c.centres.size(), 80);
        EXPECT_EQ(SteppersLayout::places(c.centres, widths, c.rowWidth), c.expected) << c.name;
    }
    // The count is the highest line used plus one, not the number of places, and an empty row
    // still counts as one line.
    EXPECT_EQ(SteppersLayout::lineCount({}), 1);
    EXPECT_EQ(SteppersLayout::lineCount({{0, 0}, {10, 2}}), 3);
}

// The page refers to the model that the fixture makes, so the three members must stay in this
// order.
struct ShownEditor : ::testing::Test {
    ModelFixture fixture;
    AppModel& model = fixture.make();
    LayoutLibrarySettingsView page{model};

    // The grid goes in at the front so that front() finds it both here and in the tests. It is
    // selected only once the page is shown and settled.
    void show(Grid grid, QSize size) {
        model.configuration.grids.insert(model.configuration.grids.begin(), std::move(grid));
        page.resize(size);
        page.show();
        testing::settlePage();
        page.controller().select(model.configuration.grids.front().id);
        testing::settlePage();
        page.refreshNow();
    }
    ColumnRowControlsView& rows() { return *page.editorArea()->rowControls(); }
};

// The click goes to whatever widget the page finds at that point, not straight to the button. A
// neighbour lying on top would therefore take the click and leave this column's row count at 1.
TEST_F(ShownEditor, EachStepperTakesTheClicksOfItsOwnColumnWithTwelveColumns) {
    show(matrixGrid("Twelve", 12, 1), QSize(700, 700));
    ASSERT_EQ(rows().shownCount(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        CountStepper* stepper = rows().steppers()[i];
        QPushButton* more = stepper->moreButton();
        const QPoint centre = more->mapTo(&page, more->rect().center());
        EXPECT_EQ(page.childAt(centre), more) << "column " << i + 1;
        QTest::mouseClick(page.childAt(centre), Qt::LeftButton);
        testing::settlePage();
        page.refreshNow();
        EXPECT_EQ(model.configuration.grids.front().rowCounts()[i], 2) << "column " << i + 1;
    }
}

// Moving the line by a fifth of the drawn width widens the first column from 0.5 to 0.7 of it, so
// the column's middle moves by a tenth. The check asks for half of that, a twentieth.
TEST_F(ShownEditor, SteppersFollowADraggedLineBeforeItIsReleased) {
    show(matrixGrid("Two", 2, 1), QSize(900, 700));
    LayoutCanvas* canvas = page.editorArea()->canvas();
    const QRectF drawn = canvas->canvasRect();
    const QPoint line(qRound(drawn.center().x()), qRound(drawn.center().y()));
    const QPoint moved = line + QPoint(qRound(drawn.width() / 5), 0);
    CountStepper* first = rows().steppers()[0];
    const int before = first->x();

    // sendEvent delivers before it returns, so the position read while the button is held needs no
    // settling or refresh in between.
    const auto send = [canvas](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseMove, line, Qt::NoButton);
    send(QEvent::MouseButtonPress, line, Qt::LeftButton);
    send(QEvent::MouseMove, moved, Qt::LeftButton);
    ASSERT_TRUE(page.controller().editor().draft().has_value());
    EXPECT_GT(first->x(), before + drawn.width() / 20); // under the moving column's middle
    const int whileHeld = first->x();

    send(QEvent::MouseButtonRelease, moved, Qt::NoButton);
    // The draft is gone after this, so the unchanged position has to come from the stored grid.
    testing::settlePage();
    page.refreshNow();
    EXPECT_FALSE(page.controller().editor().draft().has_value());
    EXPECT_EQ(first->x(), whileHeld); // no jump at the release
}

} // namespace
} // namespace marvolan
