// The Layouts page's widgets offscreen over a model of fakes: what each
// selection shows, Return in each name field, the queued refresh keeping the
// list's items and selection, and the editor's widgets kept across edits.

#include "LayoutPageTestSupport.h"

#include "settings/LayoutEditorArea.h"
#include "settings/LayoutLibrarySettingsView.h"

#include <QAccessible>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::matrixGrid;
using testing::ModelFixture;

// Shows the real page over a model made by a fixture, works it with clicks and keys, and reads
// back both the model and the widgets. Input goes from a widget through the page's controller to
// the model, and the widgets follow in a queued refresh, so settle() has to run between an action
// and the checks on widgets. rowID() ties a list row to its grid. The pages of detail() are told
// apart by index: 0 for an empty library, 1 for a custom grid, 2 for a built-in one.
struct ShownPage {
    ModelFixture fixture;
    // Members are built in the order of declaration: the fixture makes the model and the page
    // takes a reference to it. Reordering these lines would use one before it exists; destruction
    // runs the other way and ends the page first.
    AppModel& model = fixture.make();
    LayoutLibrarySettingsView page{model};

    ShownPage() {
        page.resize(1000, 700);
        page.show();
        settle();
    }
    // Handles the events already posted, then refreshes at once, so that the checks do not depend
    // on when the queued refresh runs.
    void settle() {
        QCoreApplication::processEvents();
        page.refreshNow();
    }
    Uuid rowID(int row) const {
        // The item carries its grid's id as text under Qt::UserRole. The row must exist and its
        // text must parse, since both results are dereferenced.
        return *Uuid::parse(page.list()->item(row)->data(Qt::UserRole).toString().toStdString());
    }
};

TEST(LayoutLibrarySettingsViewTest, ReturnCreatesInTheFormAndOnlyRenamesInTheHeader) {
    ShownPage shown;
    EXPECT_EQ(shown.page.detail()->currentIndex(), 2); // the first grid is built in
    const auto count = shown.model.configuration.grids.size();
    shown.page.newNameField()->setFocus();
    // With the suggested name selected, the typed keys replace it instead of adding to it.
    shown.page.newNameField()->selectAll();
    QTest::keyClicks(shown.page.newNameField(), "  Desk  ");
    QTest::keyClick(shown.page.newNameField(), Qt::Key_Return);
    shown.settle();
    ASSERT_EQ(shown.model.configuration.grids.size(), count + 1);
    // The spaces around the name are trimmed, and a new grid goes to the front of the library and
    // so to row 0.
    EXPECT_EQ(shown.model.configuration.grids.front().name, "Desk");
    EXPECT_EQ(shown.rowID(0), shown.model.configuration.grids.front().id);
    EXPECT_TRUE(shown.page.list()->item(0)->isSelected());
    EXPECT_EQ(shown.page.detail()->currentIndex(), 1);
    EXPECT_EQ(shown.page.newNameField()->text(), "My layout");
    EXPECT_EQ(shown.page.renameField()->text(), "Desk");

    // Kept to compare addresses after the rename: a list cleared and filled again would hold a new
    // item here.
    QListWidgetItem* firstItem = shown.page.list()->item(0);
    shown.page.renameField()->setFocus();
    shown.page.renameField()->selectAll();
    QTest::keyClicks(shown.page.renameField(), "Studio");
    QTest::keyClick(shown.page.renameField(), Qt::Key_Return);
    shown.settle();
    EXPECT_EQ(shown.model.configuration.grids.size(), count + 1); // nothing created
    EXPECT_EQ(shown.model.configuration.grids.front().name, "Studio");
    EXPECT_EQ(shown.page.list()->item(0), firstItem); // the row was updated in place
    EXPECT_EQ(firstItem->text(), "Studio");
    EXPECT_TRUE(shown.page.undoButton()->isEnabled());

    shown.page.undoButton()->click();
    shown.settle();
    EXPECT_EQ(shown.model.configuration.grids.front().name, "Desk");
    EXPECT_EQ(shown.page.renameField()->text(), "Desk");
    // The rename was the one recorded step. Creating the grid is not a step, so nothing is left to
    // undo.
    EXPECT_FALSE(shown.page.undoButton()->isEnabled());
}

TEST(LayoutLibrarySettingsViewTest, CtrlZInTheNameFieldUndoesTypingThenTheSavedRenameInOneStep) {
    ShownPage shown;
    shown.page.createButton()->click();
    shown.settle();
    const Uuid id = shown.model.configuration.grids.front().id;
    // Looks the grid up by id at each call, so it gives the name stored at that moment; the grid
    // must still exist.
    const auto name = [&] { return shown.model.grid(id)->name; };
    // The keys go where a person's would: to the focused field of the active
    // window, past the window's shortcuts.
    shown.page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.page));
    QLineEdit* field = shown.page.renameField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "Studio");
    QTest::keyClick(field, Qt::Key_Return);
    shown.settle();
    ASSERT_EQ(name(), "Studio");

    // Typing not yet saved goes back first, as in any text field.
    QTest::keyClicks(field, "X");
    // The field reads StudioX while the model still has Studio, so this undo concerns the field's
    // text and takes back the X alone.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    shown.settle();
    EXPECT_EQ(field->text(), "Studio");
    EXPECT_EQ(name(), "Studio");
    // Then the saved rename, in one step.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    shown.settle();
    // With nothing unsaved in the field, the same keys undo the stored rename. The name goes from
    // Studio to My layout at once, not letter by letter through the earlier typing.
    EXPECT_EQ(name(), "My layout");
    EXPECT_EQ(field->text(), "My layout");
    EXPECT_FALSE(shown.page.undoButton()->isEnabled());
    // Leaving the field records nothing.
    shown.page.list()->setFocus();
    shown.settle();
    EXPECT_EQ(name(), "My layout");
    EXPECT_FALSE(shown.page.undoButton()->isEnabled());
}

TEST(LayoutLibrarySettingsViewTest, TheDeleteConfirmationCancelsOnReturnAndEscape) {
    ShownPage shown;
    shown.page.createButton()->click();
    shown.settle();
    const Uuid id = shown.model.configuration.grids.front().id;
    // Return and Enter press the default button and Escape the escape button, so both must be
    // Cancel for the grid to outlive all three keys. Each round opens the box anew for the same
    // grid.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        shown.page.deleteButton()->click();
        // click() returns while the box is still open, so it can be examined here; a blocking
        // exec() would return only after it was closed.
        QMessageBox* box = shown.page.deleteConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
        EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
        QTest::keyClick(box, key);
        shown.settle();
        EXPECT_EQ(shown.page.deleteConfirmation(), nullptr);
        EXPECT_TRUE(shown.model.grid(id).has_value()) << key;
    }
}

TEST(LayoutLibrarySettingsViewTest, SelectingShowsEachKindOfDetail) {
    ShownPage shown;
    // The first grid is built in, so the button makes a copy, which takes row 0 and pushes the
    // original down to row 1.
    shown.page.customizeButton()->click();
    shown.settle();
    EXPECT_EQ(shown.page.detail()->currentIndex(), 1);
    EXPECT_EQ(shown.page.list()->currentRow(), 0);
    shown.page.list()->setCurrentRow(1);
    shown.settle();
    EXPECT_EQ(shown.page.controller().selectedGridID(), shown.rowID(1));
    EXPECT_EQ(shown.page.detail()->currentIndex(), 2);

    shown.model.configuration.grids.clear();
    shown.model.lastActionMessage = "Cleared"; // any change of the model
    shown.settle();
    EXPECT_EQ(shown.page.list()->count(), 0);
    EXPECT_EQ(shown.page.detail()->currentIndex(), 0);
}

TEST(LayoutLibrarySettingsViewTest, TheEditorKeepsItsWidgetsWhileItsOwnControlsChangeTheGrid) {
    ShownPage shown;
    shown.model.configuration.grids.insert(shown.model.configuration.grids.begin(),
                                           matrixGrid("Fixture", 2, 1));
    // The grid was put straight into the model, which does not select it, so the test does.
    shown.page.controller().select(shown.model.configuration.grids.front().id);
    shown.settle();
    LayoutEditorArea* area = shown.page.editorArea();
    ASSERT_EQ(area->rowControls()->shownCount(), 2u);
    // Kept across the edits below to show that the stepper is hidden and reused. Rebuilding the
    // controls on each edit would delete the button being clicked.
    CountStepper* second = area->rowControls()->steppers()[1];
    second->moreButton()->click(); // the second column gets two rows
    shown.settle();
    EXPECT_EQ(shown.model.configuration.grids.front().rowCounts(),
              (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(*shown.model.lastActionMessage, "Changed the rows in column 2");
    area->columnsStepper()->fewerButton()->click(); // one column: the second stepper hides
    shown.settle();
    EXPECT_EQ(area->rowControls()->shownCount(), 1u);
    // The controls keep more steppers than they show: one is visible, and the second waits for the
    // next added column.
    EXPECT_EQ(area->rowControls()->steppers()[1], second);
    EXPECT_FALSE(second->isVisible());

    // The toolbar follows the hover and its remove button removes its region.
    area->columnsStepper()->moreButton()->click();
    shown.settle();
    LayoutCanvas* canvas = area->canvas();
    const QPointF origin = canvas->canvasRect().topLeft();
    // A quarter of the way across is the middle of the first of two equal columns. canvasRect()
    // need not start at the widget's corner, so its origin is added.
    const QPoint inFirst = (origin + QPointF(canvas->canvasRect().width() / 4, 30)).toPoint();
    QTest::mouseMove(canvas, inFirst);
    // sendEvent delivers this move before it returns, with no button held, so the hover is in
    // place for the check on the toolbar.
    QMouseEvent move(QEvent::MouseMove, QPointF(inFirst), canvas->mapToGlobal(QPointF(inFirst)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    ASSERT_TRUE(canvas->toolbarWidget()->isVisible());
    // Button 2 is the one that removes, and it acts on the hovered region, so the hover has to
    // come first.
    canvas->toolbarButton(2)->click();
    shown.settle();
    EXPECT_EQ(shown.model.configuration.grids.front().columnCount(), 1);
    EXPECT_EQ(*shown.model.lastActionMessage, "Removed the region");

    // Assistive technology sees the toolbar, then each region and line.
    area->columnsStepper()->moreButton()->click();
    shown.settle();
    QAccessibleInterface* drawn = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_NE(drawn, nullptr);
    // Two regions and one line end the list; what stands before them are child widgets. With one
    // such widget, the regions are children 1 and 2 and the line is child 3.
    const int widgets = drawn->childCount() - 3;
    ASSERT_GE(widgets, 1);
    EXPECT_EQ(drawn->child(widgets)->text(QAccessible::Name), "Region 50 by 100 percent");
    EXPECT_EQ(drawn->child(widgets + 2)->text(QAccessible::Name), "Column divider");
    // Parent and index must lead back to the same place, since assistive tools walk the tree in
    // both directions.
    EXPECT_EQ(drawn->child(widgets + 2)->parent(), drawn);
    EXPECT_EQ(drawn->indexOfChild(drawn->child(widgets + 1)), widgets + 1);
    EXPECT_TRUE(drawn->child(widgets + 1)->rect().isValid());
}

} // namespace
} // namespace marvolan
