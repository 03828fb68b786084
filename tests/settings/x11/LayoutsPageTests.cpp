// The Layouts page on a real X server: a window over a model whose
// configuration is a file, driven with xdotool at the widgets' rectangles in
// root coordinates, the file read back with the model's decoder after each
// step.

// First: its application must be a widget application before the model's
// test support makes a plain one.
#include "widgets/GuiEnvironment.h"

#include "widgets/FontconfigLeaks.h"

#include "PageDriving.h"
#include "model/ModelTestSupport.h"
#include "settings/LayoutEditorArea.h"
#include "settings/LayoutLibrarySettingsView.h"
#include "x11/TestClients.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace marvolan {
namespace {

using testing::FakeServices;
using testing::runProgram;
using testing::waitUntil;
using testing::xdotool;

// xdotool gets whole pixels: 373.6 becomes "374", where std::to_string of the double would give
// "373.600000".
std::string number(double value) {
    return std::to_string(static_cast<int>(std::lround(value)));
}

// Input goes in through the X server and results are mostly read back from the file, so a test
// covers the whole way from a click to the saved configuration. Each test has its own folder and
// starts without a configuration file.
class LayoutsPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<FileConfigurationStore>(folder.path(), fakes.syncStore);
        services = fakes.services();
        // The fakes serve everything except the configuration, which goes to a real file. This
        // must be in place before open(), which hands the services to the model.
        services.configurationStore = store.get();
        open();
    }
    void TearDown() override {
        // The page refers to the model, so the window that owns the page goes first.
        window.reset();
        model.reset();
    }

    // The window over a new model of the same file, as after a restart.
    void open() {
        // The old page must be gone before its model is replaced. Pointers to widgets of the old
        // page are invalid after this call.
        window.reset();
        model = std::make_unique<AppModel>(services);
        window = std::make_unique<QWidget>();
        page = new LayoutLibrarySettingsView(*model, window.get());
        ASSERT_TRUE(testing::showActive(*window, page, QSize(1100, 780)));
        ASSERT_TRUE(waitUntil([&] { return page->list()->count() > 0; }));
        settle();
    }
    // The first pass delivers input that is still waiting, the refresh redraws the page at once,
    // and the second pass handles the events which that redraw has posted.
    void settle() {
        QCoreApplication::processEvents();
        page->refreshNow();
        QCoreApplication::processEvents();
    }

    // Two equal columns named "Fixture", stored and selected.
    Uuid addFixture() {
        // The fixture goes to the front of the list, so after two calls the later grid is in row 0
        // and the earlier one in row 1. It is written straight into the configuration, not through
        // the editor, so it leaves no step to undo.
        Grid fixture = Grid::matrix(Uuid::random(), "Fixture", {1, 1}, {1},
                                    {kAllDisplayClasses.begin(), kAllDisplayClasses.end()}, 1,
                                    GridGaps(0, 0, true, true));
        // Taken before the grid is moved into the configuration.
        const Uuid id = fixture.id;
        model->configuration.grids.insert(model->configuration.grids.begin(), std::move(fixture));
        model->persistConfiguration();
        page->controller().select(id);
        settle();
        return id;
    }

    // Gives an empty string while there is no file. Tests that wait for the first save check for
    // that before they decode.
    std::string bytes() const {
        QFile file(folder.filePath("configuration.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    MarvolanConfiguration document() const { return ConfigurationStore::decode(bytes()); }
    // Reads the file anew on each call, so a wait on it sees the save as soon as it is there. It
    // returns a copy because the decoded list is local, and throws when the id is missing, which
    // ends a wait as a failed test.
    Grid stored(const Uuid& id) const {
        const auto grids = document().grids;
        const auto it = std::find_if(grids.begin(), grids.end(),
                                     [&](const Grid& grid) { return grid.id == id; });
        if (it == grids.end()) {
            throw std::runtime_error("grid not in the file");
        }
        return *it;
    }
    // A grid whose root is a single cell has no split and gives an empty list, so callers that
    // index the result need a grid with at least two parts.
    static std::vector<double> ratios(const Grid& grid) {
        return grid.root.split() ? grid.root.split()->ratios : std::vector<double>{};
    }

    // Root coordinates of a point of a widget; the centre without one.
    static QPoint root(QWidget* widget, std::optional<QPointF> at = std::nullopt) {
        return testing::onScreen(widget, at);
    }
    static void moveTo(QPoint point) {
        ASSERT_EQ(xdotool({"mousemove", number(point.x()), number(point.y())}), 0);
    }
    // Moving and clicking in one xdotool run leaves no gap in which the pointer could be
    // elsewhere. A failed ASSERT in these helpers leaves only the helper, not the test that called
    // it.
    static void click(QPoint point) {
        ASSERT_EQ(xdotool({"mousemove", number(point.x()), number(point.y()), "click", "1"}), 0);
    }
    static void type(const std::string& text) {
        ASSERT_EQ(xdotool({"type", "--delay", "1", text}), 0);
    }
    static void key(const std::string& name) { ASSERT_EQ(xdotool({"key", name}), 0); }
    // The delete confirmation, mapped where the window manager placed it and
    // focused: until then it can still stand where Qt asked for it, and a
    // click there misses the button.
    void awaitConfirmation() {
        ASSERT_TRUE(waitUntil([&] {
            QMessageBox* box = page->deleteConfirmation();
            return box != nullptr && box->isVisible() && box->windowHandle() &&
                   box->windowHandle()->isExposed();
        }));
        // With --sync xdotool returns once the X server has the dialog active. Qt learns of that
        // only through its event loop, hence the second wait.
        ASSERT_EQ(xdotool({"windowactivate", "--sync",
                           std::to_string(page->deleteConfirmation()->winId())}),
                  0);
        ASSERT_TRUE(waitUntil([&] { return page->deleteConfirmation()->isActiveWindow(); }));
        settle();
    }
    // A point of the canvas, in the canvas's own space.
    QPoint onCanvas(double x, double y) const {
        // The canvas is drawn inside its widget, so the corner of canvasRect() is added before
        // mapping to the screen.
        LayoutCanvas* canvas = page->editorArea()->canvas();
        return root(canvas, canvas->canvasRect().topLeft() + QPointF(x, y));
    }
    double canvasWidth() const { return page->editorArea()->canvas()->canvasRect().width(); }
    double canvasHeight() const { return page->editorArea()->canvas()->canvasRect().height(); }

    // Declared in the order of use: the store writes into the folder, the services point to the
    // store, and the model and window come after them. Destruction runs the other way.
    FakeServices fakes;
    QTemporaryDir folder;
    std::unique_ptr<FileConfigurationStore> store;
    Services services;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    // Owned by the window and set anew by each open().
    LayoutLibrarySettingsView* page = nullptr;
};

TEST_F(LayoutsPage, ReturnInTheNewNameFieldCreatesTheLayout) {
    click(root(page->newNameField()));
    key("ctrl+a");
    // The spaces around the name are there on purpose: the stored name must be "Desk" without
    // them.
    type("  Desk  ");
    key("Return");
    ASSERT_TRUE(
        waitUntil([&] { return !bytes().empty() && document().grids.front().name == "Desk"; }));
    const Grid desk = document().grids.front();
    EXPECT_EQ(desk.columnCount(), 3);
    EXPECT_EQ(desk.rowCounts(), (std::vector<std::int64_t>{2, 2, 2}));
    ASSERT_TRUE(waitUntil([&] { return page->list()->currentRow() == 0; }));
    EXPECT_EQ(page->controller().selectedGridID(), desk.id);
    // After the layout is created the field is back at its default name, ready for the next one.
    EXPECT_EQ(page->newNameField()->text(), "My layout");
}

TEST_F(LayoutsPage, ANameTypedThenAnotherRowClickedRenamesTheFirstGrid) {
    // The grid added first ends up in row 1, below the one added after it, which is selected.
    const Uuid second = addFixture();
    const Uuid first = addFixture();
    click(root(page->renameField()));
    key("ctrl+a");
    type("Wide");
    QListWidget* list = page->list();
    // An item's rectangle is in the viewport's coordinates, not the list's, so the viewport is the
    // widget to map from.
    click(root(list->viewport(), QPointF(list->visualItemRect(list->item(1)).center())));
    ASSERT_TRUE(waitUntil([&] { return page->controller().selectedGridID() == second; }));
    // No Return is pressed, so leaving the field has to save the name, and it must go to the grid
    // it was typed for, not to the one just selected.
    ASSERT_TRUE(waitUntil([&] { return stored(first).name == "Wide"; }));
    EXPECT_EQ(stored(second).name, "Fixture");
    settle();
    EXPECT_EQ(page->renameField()->text(), "Fixture");
}

TEST_F(LayoutsPage, CustomizingABuiltInGridSelectsAnEditableCopy) {
    page->controller().select(model->configuration.grids.front().id);
    settle();
    // Index 2 is the page shown for a built-in grid and index 1, expected below, the one for an
    // editable grid.
    ASSERT_EQ(page->detail()->currentIndex(), 2);
    const std::string name = model->configuration.grids.front().name;
    click(root(page->customizeButton()));
    ASSERT_TRUE(waitUntil(
        [&] { return !bytes().empty() && document().grids.front().name == name + " copy"; }));
    const Uuid copy = document().grids.front().id;
    EXPECT_FALSE(model->isBuiltInGrid(copy));
    ASSERT_TRUE(waitUntil([&] { return page->detail()->currentIndex() == 1; }));
    EXPECT_EQ(page->controller().selectedGridID(), copy);
    EXPECT_EQ(page->list()->currentRow(), 0);
    EXPECT_TRUE(page->renameField()->isEnabled());
}

TEST_F(LayoutsPage, DeleteAsksFirstAndCancelChangesNothing) {
    const Uuid doomed = addFixture();
    // Every profile's palette refers to the grid, so that the deletion has references to clear as
    // well as the grid itself.
    for (AspectRatioProfile& profile : model->configuration.aspectRatioProfiles) {
        profile.paletteGridIDs.push_back(doomed);
    }
    model->persistConfiguration();
    const std::string before = bytes();

    click(root(page->deleteButton()));
    // A failed ASSERT inside the helper would only leave the helper. This wrapper ends the test
    // too, before it uses a dialog that may not be there.
    ASSERT_NO_FATAL_FAILURE(awaitConfirmation());
    click(root(page->deleteConfirmation()->button(QMessageBox::Cancel)));
    ASSERT_TRUE(waitUntil([&] { return page->deleteConfirmation() == nullptr; }));
    settle();
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(page->controller().selectedGridID(), doomed);

    click(root(page->deleteButton()));
    ASSERT_NO_FATAL_FAILURE(awaitConfirmation());
    QAbstractButton* destroy = nullptr;
    // The confirming button is found by its text, while Cancel above is a standard button and can
    // be asked for directly.
    for (QAbstractButton* button : page->deleteConfirmation()->buttons()) {
        if (button->text() == "Delete layout") {
            destroy = button;
        }
    }
    ASSERT_NE(destroy, nullptr);
    click(root(destroy));
    ASSERT_TRUE(waitUntil([&] {
        const auto grids = document().grids;
        return std::none_of(grids.begin(), grids.end(),
                            [&](const Grid& grid) { return grid.id == doomed; });
    }));
    for (const AspectRatioProfile& profile : document().aspectRatioProfiles) {
        EXPECT_EQ(std::count(profile.paletteGridIDs.begin(), profile.paletteGridIDs.end(), doomed),
                  0);
    }
    settle();
    // With the selected grid gone, the selection falls back to the first one left.
    EXPECT_EQ(page->controller().selectedGridID(), model->configuration.grids.front().id);
    EXPECT_EQ(page->list()->currentRow(), 0);
}

TEST_F(LayoutsPage, ADragIsSavedOnceAtTheReleaseAndUndoneStepByStep) {
    const Uuid id = addFixture();
    const std::string before = bytes();
    const double w = canvasWidth();
    const double y = canvasHeight() / 2;
    const QPoint start = onCanvas(w / 2, y);
    // The release point is close to a third but not on it: 0.34 differs from 1/3 by about 0.0067.
    // The tolerance of 1e-9 below therefore passes only if the line snaps to the third.
    const QPoint end = onCanvas(0.34 * w, y);
    std::vector<std::string> steps{"mousemove", number(start.x()), number(start.y()), "mousedown",
                                   "1"};
    // The pointer moves one pixel at a time with the button held, as a hand would. The button
    // stays down after xdotool ends, so the draft can be checked before the release.
    for (int x = start.x() - 1; x >= end.x(); --x) {
        steps.insert(steps.end(), {"mousemove", std::to_string(x), number(start.y())});
    }
    ASSERT_EQ(xdotool(steps), 0);
    LayoutEditorController& editor = page->controller().editor();
    ASSERT_TRUE(waitUntil(
        [&] { return editor.draft() && std::abs(ratios(*editor.draft())[0] - 1.0 / 3.0) < 1e-9; }));
    EXPECT_EQ(bytes(), before); // nothing is written while the line is held
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !editor.draft(); }));
    const auto dragged = ratios(stored(id));
    EXPECT_NEAR(dragged[0], 1.0 / 3.0, 1e-9);
    EXPECT_NEAR(dragged[1], 2.0 / 3.0, 1e-9);

    // The right column's toolbar splits it side by side.
    settle();
    moveTo(onCanvas(0.75 * w, y + 40));
    // The second move, one pixel on, gives the canvas a motion within the column after the pointer
    // has arrived there. The right column now runs from 1/3 to 1, so 0.75 lies inside it.
    moveTo(onCanvas(0.75 * w, y + 41));
    LayoutCanvas* canvas = page->editorArea()->canvas();
    ASSERT_TRUE(waitUntil([&] { return canvas->toolbarWidget()->isVisible(); }));
    click(root(canvas->toolbarButton(0)));
    ASSERT_TRUE(waitUntil([&] { return stored(id).columnCount() == 3; }));
    const Grid split = stored(id);
    // Halving the column of 2/3 gives 1/3 and 1/3, and the new column joins the same row of
    // columns, so all three are equal.
    for (double ratio : ratios(split)) {
        EXPECT_NEAR(ratio, 1.0 / 3.0, 1e-9);
    }
    EXPECT_EQ(split.cells(Rect(0, 0, 1, 1))[2].leaf.name, "Fixture 2 +");

    // Ctrl+Z takes the changes back one at a time, then does nothing.
    settle();
    key("ctrl+z");
    ASSERT_TRUE(waitUntil([&] { return stored(id).columnCount() == 2; }));
    EXPECT_NEAR(ratios(stored(id))[0], 1.0 / 3.0, 1e-9);
    key("ctrl+z");
    // The second step takes back the whole drag, from 1/3 to 0.5 at once, although the pointer
    // passed through many positions.
    ASSERT_TRUE(waitUntil([&] { return std::abs(ratios(stored(id))[0] - 0.5) < 1e-9; }));
    settle();
    EXPECT_FALSE(page->undoButton()->isEnabled());
    const std::string undone = bytes();
    key("ctrl+z");
    settle();
    EXPECT_EQ(bytes(), undone);
}

TEST_F(LayoutsPage, CtrlZWhileDraggingLeavesTheDragAndTheHistoryAlone) {
    const Uuid id = addFixture();
    LayoutEditorController& editor = page->controller().editor();
    // Splits the right column into two rows, giving row counts of 1 and 2. It also puts one step
    // into the history, so that Ctrl+Z would have something to take back.
    editor.split(CellPath{{1}}, SplitAxis::vertical);
    settle();
    const Grid split = stored(id);
    ASSERT_TRUE(page->undoButton()->isEnabled());

    const double w = canvasWidth();
    // A quarter of the way down the pointer is on the column line but away from the middle, where
    // the new row line meets it.
    const QPoint start = onCanvas(w / 2, canvasHeight() / 4);
    const QPoint end = onCanvas(0.34 * w, canvasHeight() / 4);
    ASSERT_EQ(xdotool({"mousemove", number(start.x()), number(start.y()), "mousedown", "1",
                       "mousemove", number(start.x() - 2), number(start.y()), "mousemove",
                       number(end.x()), number(end.y())}),
              0);
    ASSERT_TRUE(waitUntil([&] { return editor.isDragging() && editor.draft(); }));
    settle();
    // The history still holds the split, so it is the drag alone that disables the button.
    EXPECT_FALSE(page->undoButton()->isEnabled());
    key("ctrl+z");
    settle();
    EXPECT_EQ(stored(id), split);
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !editor.isDragging() && !editor.draft(); }));
    const Grid dragged = stored(id);
    EXPECT_NEAR(ratios(dragged)[0], 1.0 / 3.0, 1e-9);
    EXPECT_EQ(dragged.rowCounts(), (std::vector<std::int64_t>{1, 2}));
    // The split and the drag: the key press neither removed the first step nor kept the second
    // from being recorded.
    EXPECT_EQ(page->controller().history().size(), 2u);
}

TEST_F(LayoutsPage, ADoubleClickedLineMakesItsNeighboursEqualForGood) {
    const Uuid id = addFixture();
    model->editGrid(id, "Set up", [](const Grid& grid) {
        // Weights of 1 and 3 become shares of 0.25 and 0.75, so the line stands at a quarter of
        // the canvas width, where the test clicks.
        return grid.updatingMatrixRatios(std::vector<double>{1, 3}, std::vector<double>{1});
    });
    settle();
    const double x = 0.25 * canvasWidth();
    const QPoint line = onCanvas(x, canvasHeight() / 2);
    // Two clicks 80 ms apart at one spot are close enough together to count as a double click.
    ASSERT_EQ(xdotool({"mousemove", number(line.x()), number(line.y()), "click", "--repeat", "2",
                       "--delay", "80", "1"}),
              0);
    ASSERT_TRUE(waitUntil([&] { return std::abs(ratios(stored(id))[0] - 0.5) < 1e-9; }));
    EXPECT_EQ(*model->lastActionMessage, "Made neighbouring regions equal");

    // A new model reads the file again, so the equal columns seen below come from what was saved,
    // not from memory. The page is new as well, and the grid has to be selected again.
    open();
    page->controller().select(id);
    settle();
    ASSERT_TRUE(page->controller().selectedGrid().has_value());
    EXPECT_NEAR(ratios(*page->controller().selectedGrid())[0], 0.5, 1e-9);
    EXPECT_EQ(page->editorArea()->canvas()->isVisible(), true);
}

} // namespace
} // namespace marvolan
