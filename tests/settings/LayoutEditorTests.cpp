// The layout editor without widgets: the canvas's hit test, labels and
// cursor, the divider drag on a draft, the commands with their texts and
// history, and undo.

#include "LayoutPageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace marvolan {
namespace {

using testing::columnsGrid;
using testing::LayoutPage;
using testing::matrixGrid;
using Kind = CanvasHit::Kind;

// Feeds pointer positions and commands to the layout editor and compares the scene, grid, message
// and history that result. Each test builds a LayoutPage, whose add() also selects the grid it is
// given, and reaches the controller through editor(). Pointer tests set the canvas size first,
// because lines and regions are laid out from it; at 600 × 338, thirds fall at x = 200 and 400 and
// the middle at (300, 169). A drag is press, move with the button held, release: the moves change
// a draft, the release stores the grid and records its former state.
constexpr Size kCanvas{600, 338};
// A refused edit leaves this message behind and touches neither the grid nor the history.
const std::string kRefused = "That change is not possible in this layout";

// A root that is a single region has no split; the empty vector then makes a comparison fail
// instead of reading through null. Callers that index [0] need a grid whose root is split.
std::vector<double> rootRatios(const Grid& grid) {
    return grid.root.split() ? grid.root.split()->ratios : std::vector<double>{};
}

// Three columns, the middle one of two rows, on a 600 × 338 canvas.
struct ThreeColumns : LayoutPage {
    ThreeColumns() {
        // settingRowCount takes the count first and the column second, the reverse of the editor's
        // setRowCount: two rows in column 1. Regions are then 0 on the left, 1 and 2 in the middle
        // from top to bottom, and 3 on the right.
        add(matrixGrid("Fixture", 3, 1).settingRowCount(2, 1));
        editor().setCanvasSize(kCanvas);
    }
};

TEST(LayoutCanvasTest, HitTestFindsLinesToolbarButtonsAndRegions) {
    ThreeColumns page;
    LayoutEditorController& editor = page.editor();
    // Two lines between the columns and one between the middle column's rows. The root's lines
    // come first, so the nested one has index 2.
    ASSERT_EQ(editor.scene().lines.size(), 3u);
    EXPECT_EQ(editor.scene().lines[2].identity, "1|0");
    struct Case {
        Point point;
        Kind kind;
        std::size_t index;
    };
    // The band around a line is half open: at x = 200 it runs from 194 up to, but not including,
    // 206. At a crossing the root's line wins over the nested one.
    const Case cases[] = {
        {{200, 100}, Kind::line, 0}, // between the first two columns
        {{300, 169}, Kind::line, 2}, // between the middle column's rows
        {{203, 169}, Kind::line, 0}, // where the lines cross
        {{194, 100}, Kind::line, 0}, // the band's near edge belongs to it
        {{193.9, 100}, Kind::region, 0}, {{206, 100}, Kind::region, 1}, // the far edge does not
        {{200, 3}, Kind::none, 0}, // beyond the line's end, between regions
        {{400, 335}, Kind::none, 0},     {{500, 200}, Kind::region, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.point));
        const CanvasHit hit = editor.hitTest(c.point);
        EXPECT_EQ(hit.kind, c.kind);
        // An index has a meaning only with a hit, so the 0 in the rows for Kind::none is not
        // compared.
        if (c.kind != Kind::none) {
            EXPECT_EQ(hit.index, c.index);
        }
    }

    // Hovering the first column shows its toolbar, centred: three buttons.
    editor.pointerMoved({100, 169}, false);
    const auto bar = editor.toolbar();
    ASSERT_TRUE(bar.has_value());
    // Region 0 is 200 × 338 points with its middle at (100, 169), so a bar of 94 × 30 starts at
    // 100 − 47 = 53 and 169 − 15 = 154.
    EXPECT_EQ(bar->frame, Rect(53, 154, 94, 30));
    ASSERT_EQ(bar->buttons.size(), 3u);
    EXPECT_EQ(bar->buttons[2].action, RegionAction::remove);
    // Buttons are found before the region beneath them; x = 120 reaches the third button, the one
    // that removes.
    EXPECT_EQ(editor.hitTest({60, 160}).kind, Kind::toolbarButton);
    EXPECT_EQ(editor.hitTest({120, 170}).index, 2u);
    editor.pointerMoved({60, 160}, false); // onto the toolbar: the region stays hovered
    EXPECT_TRUE(editor.isActive(CellPath{{0}}));

    // While a line is dragged no region is active and no toolbar is shown.
    editor.pointerPressed({200, 100});
    // The true says that the mouse button is held, which turns the press on the line into a drag.
    editor.pointerMoved({210, 100}, true);
    ASSERT_TRUE(editor.isDragging());
    EXPECT_FALSE(editor.toolbar().has_value());
    // The same point hit a button before; with the toolbar gone it falls through to the region.
    EXPECT_EQ(editor.hitTest({60, 160}).kind, Kind::region);
    editor.pointerMoved({100, 169}, true);
    EXPECT_FALSE(editor.isActive(CellPath{{0}}));
}

TEST(LayoutCanvasTest, ShortLinesSmallRegionsAndLabels) {
    LayoutPage page;
    page.add(columnsGrid("Fixture", {1, 1}));
    LayoutEditorController& editor = page.editor();
    editor.setCanvasSize({600, 10}); // a line of 10 points takes no pointer
    // The line stays in the scene; its empty hit area is what keeps the pointer from finding it.
    EXPECT_TRUE(editor.scene().lines[0].hitArea.isEmpty());
    EXPECT_EQ(editor.hitTest({300, 5}).kind, Kind::none);

    editor.setCanvasSize(kCanvas);
    const CanvasRegion& half = editor.scene().regions[0];
    EXPECT_TRUE(half.showsLabel);
    // Width comes first: half the canvas wide and all of it high.
    EXPECT_EQ(half.label, QString::fromUtf8("50 × 100%"));
    EXPECT_EQ(half.accessibleName, QStringLiteral("Region 50 by 100 percent"));

    // Halves are rounded away from zero; each percentage on its own.
    page.add(columnsGrid("Eighths", {7, 1}));
    editor.setCanvasSize({800, 338});
    // Rounding halves to even would give 12 here. The two figures add up to 101, as neither is
    // adjusted to fit the other.
    EXPECT_EQ(editor.scene().regions[1].widthPercent, 13); // 12.5
    EXPECT_EQ(editor.scene().regions[0].widthPercent, 88); // 87.5
    // Regions of 54 × 30 points or less inside carry no label, of 100 × 36 no toolbar.
    editor.setCanvasSize({120, 36});
    // Seven eighths of 120 points is 105, so it is the height and not the width that costs this
    // region its label.
    EXPECT_FALSE(editor.scene().regions[0].showsLabel);
    editor.pointerMoved({50, 18}, false);
    EXPECT_TRUE(editor.isActive(CellPath{{0}}));
    EXPECT_FALSE(editor.toolbar().has_value());
}

TEST(LayoutCanvasTest, AOneRegionGridOffersNoRemoveAndNoNeighbours) {
    LayoutPage page;
    page.add(matrixGrid("One", 2, 1).settingColumnCount(1));
    LayoutEditorController& editor = page.editor();
    editor.setCanvasSize(kCanvas);
    EXPECT_TRUE(editor.scene().lines.empty());
    editor.pointerMoved({300, 169}, false);
    ASSERT_TRUE(editor.toolbar().has_value());
    // One fewer than for a region that can be removed.
    EXPECT_EQ(editor.toolbar()->buttons.size(), 2u);
    const auto target = editor.menuTarget({300, 169});
    ASSERT_TRUE(target.has_value());
    // A lone region has no neighbour to take over its room or to be made equal to it.
    EXPECT_FALSE(target->canRemove);
    EXPECT_FALSE(target->canEqualizeNeighbours);
}

TEST(LayoutCanvasTest, MenusAndToolbarsActOnlyOnTheRegionTheyOpenedFor) {
    LayoutPage page;
    page.add(columnsGrid("Fixture", {1, 1, 1}));
    LayoutEditorController& editor = page.editor();
    editor.setCanvasSize(kCanvas);
    // The target stands for the region under the point when the menu opens, and the toolbar below
    // does the same for the hovered region. Both are kept past the next edit on purpose.
    const auto target = editor.menuTarget({100, 100});
    ASSERT_TRUE(target.has_value());
    EXPECT_TRUE(target->canEqualizeNeighbours);
    editor.pointerMoved({100, 100}, false);
    const auto bar = editor.toolbar();
    ASSERT_TRUE(bar.has_value());
    // Path {0} stays valid but now names the former second column, so comparing paths alone would
    // let both outdated actions through.
    editor.remove(CellPath{{0}}); // another leaf now stands at that path
    const Grid after = page.selected();
    editor.menuChosen(*target, RegionAction::splitSideBySide);
    editor.toolbarClicked(*bar, RegionAction::remove);
    EXPECT_EQ(page.selected(), after);

    // A target taken from the grid as it is now is accepted again.
    const auto next = editor.menuTarget({100, 100});
    editor.menuChosen(*next, RegionAction::equalizeNeighbours);
    EXPECT_EQ(page.message(), "Made neighbouring regions equal");
    EXPECT_EQ(rootRatios(page.selected()), (std::vector<double>{0.5, 0.5}));
}

TEST(LayoutEditorDragTest, StepsSnapAndKeepTheirFloorOnADraft) {
    struct Case {
        double fraction;
        double expected;
    };
    // On 600 points, 0.34 is x = 204 and snaps to a third, 0.4321 is 259.26 and goes to the
    // nearest hundredth, 0.01 is 6 and is held at the floor of 0.05, and 0.5 stays.
    const Case cases[] = {{0.34, 1.0 / 3.0}, {0.4321, 0.43}, {0.01, 0.05}, {0.5, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        LayoutPage page;
        const Grid stored = page.add(columnsGrid("Fixture", {1, 1}));
        LayoutEditorController& editor = page.editor();
        editor.setCanvasSize(kCanvas);
        // Read after add(), so that storing the fixture is not counted as a write of the drag.
        const int writes = page.writes();
        const GridDivider line = editor.scene().lines[0].divider;
        editor.drag(line, 0.9 * kCanvas.width); // each step starts from the stored grid
        // The second argument is where the line should be, in points from the canvas's left edge,
        // not how far it moved.
        editor.drag(line, c.fraction * kCanvas.width);
        // A draft exists for 0.5 too, although the line is back where it started; the lines below
        // dereference it.
        ASSERT_TRUE(editor.draft().has_value());
        EXPECT_NEAR(rootRatios(*editor.draft())[0], c.expected, 1e-9);
        EXPECT_EQ(page.selected(), stored);
        EXPECT_EQ(page.writes(), writes);
        // A step that cannot be made keeps the draft.
        GridDivider gone = line;
        // Two columns give no split at path {4}, so this step has nothing to move.
        gone.splitPath = CellPath{{4}};
        const Grid before = *editor.draft();
        editor.drag(gone, 100);
        EXPECT_EQ(*editor.draft(), before);
    }
}

TEST(LayoutEditorDragTest, TheReleaseCommitsOnceAndRecordsTheGridBefore) {
    LayoutPage page;
    const Grid stored = page.add(columnsGrid("Fixture", {1, 1}));
    LayoutEditorController& editor = page.editor();
    editor.setCanvasSize(kCanvas);
    editor.pointerPressed({300, 100});
    editor.pointerMoved({301, 100}, true);
    // 204 / 600 = 0.34 snaps to a third. The earlier move to 301 leaves no entry of its own, since
    // moves do not reach the history.
    editor.pointerMoved({204, 100}, true);
    EXPECT_EQ(page.selected(), stored);
    editor.pointerReleased();
    EXPECT_FALSE(editor.draft().has_value());
    EXPECT_FALSE(editor.isDragging());
    EXPECT_NEAR(rootRatios(page.selected())[0], 1.0 / 3.0, 1e-9);
    EXPECT_EQ(page.message(), "Resized regions");
    ASSERT_EQ(page.page.history().size(), 1u);
    // The snapshot is the stored grid and not a draft, so a single undo puts the line back in the
    // middle.
    EXPECT_EQ(page.page.history().snapshots().back(), stored);
}

TEST(LayoutEditorDragTest, AReleaseInPlaceRecordsOneSnapshotAndWritesNothing) {
    LayoutPage page;
    const Grid stored = page.add(columnsGrid("Fixture", {1, 1}));
    LayoutEditorController& editor = page.editor();
    editor.setCanvasSize(kCanvas);
    // Set by hand, so that a message written by the release would show.
    page.model.lastActionMessage = "Before";
    const int writes = page.writes();
    // The first round records the grid before the drag although the release changes nothing. The
    // second would record an equal grid, which the history does not add again, so the size stays
    // at 1.
    for (int i = 0; i < 2; ++i) {
        editor.pointerPressed({300, 100});
        editor.pointerMoved({302, 100}, true);
        editor.pointerMoved({300, 100}, true);
        editor.pointerReleased();
    }
    EXPECT_EQ(page.selected(), stored);
    EXPECT_EQ(page.writes(), writes);
    EXPECT_EQ(page.message(), "Before");
    EXPECT_EQ(page.page.history().size(), 1u);
    // A press and release without moving is no drag.
    editor.pointerPressed({300, 100});
    editor.pointerReleased();
    EXPECT_EQ(page.page.history().size(), 1u);
}

// One row of the command table: an edit, the message it must leave, and a predicate on the
// resulting grid that looks at the trait the command is about.
struct CommandCase {
    const char* name;
    std::function<void(LayoutEditorController&)> command;
    std::string text;
    std::function<bool(const Grid&)> shape;
};

TEST(LayoutEditorCommandTest, EachCommandEditsRecordsAndReports) {
    const CellPath first{{0}};
    // The rows start from columns of 1 to 3, that is 0.25 and 0.75, so making them equal is a real
    // change; with equal columns the two equalizing rows would record nothing.
    const CommandCase cases[] = {
        {"columns", [](auto& e) { e.setColumnCount(4); }, "Changed the number of columns",
         [](const Grid& g) { return g.columnCount() == 4; }},
        {"rows", [](auto& e) { e.setRowCount(3); }, "Changed the number of rows",
         [](const Grid& g) {
             return g.rowCounts() == std::vector<std::int64_t>{3, 3};
         }},
        {"column rows", [](auto& e) { e.setRowCount(0, 4); }, "Changed the rows in column 1",
         [](const Grid& g) {
             // setRowCount(0, 4) names the column first, counted from 0, while the message counts
             // from 1. Column 0 gets four rows and column 1 keeps its one.
             return g.rowCounts() == std::vector<std::int64_t>{4, 1};
         }},
        {"equal", [](auto& e) { e.makeEqual(); }, "Made all regions equal",
         [](const Grid& g) {
             return rootRatios(g) == std::vector<double>{0.5, 0.5};
         }},
        {"side by side", [&](auto& e) { e.split(first, SplitAxis::horizontal); },
         "Split the region side by side", [](const Grid& g) { return g.columnCount() == 3; }},
        {"top and bottom", [&](auto& e) { e.split(first, SplitAxis::vertical); },
         "Split the region top and bottom",
         [](const Grid& g) {
             // The split stays inside column 0, so there are still two columns and the first has
             // two rows.
             return g.rowCounts() == std::vector<std::int64_t>{2, 1};
         }},
        {"remove", [&](auto& e) { e.remove(first); }, "Removed the region",
         [](const Grid& g) { return g.cells(Rect(0, 0, 1, 1)).size() == 1; }},
        {"neighbours", [](auto& e) { e.equalize(CellPath{}); }, "Made neighbouring regions equal",
         [](const Grid& g) {
             // The empty path names the root, whose children are the two columns.
             return rootRatios(g) == std::vector<double>{0.5, 0.5};
         }},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each row, so that the history holds just the step of the command under
        // test.
        LayoutPage page;
        const Grid stored = page.add(columnsGrid("Fixture", {1, 3}));
        c.command(page.editor());
        EXPECT_EQ(page.message(), c.text);
        EXPECT_TRUE(c.shape(page.selected()));
        ASSERT_EQ(page.page.history().size(), 1u);
        EXPECT_EQ(page.page.history().snapshots().back(), stored);
        EXPECT_TRUE(page.page.canUndo());
        // The same command again changes nothing more for most rows; an
        // unchanged result records nothing.
        const Grid after = page.selected();
        // No command above leaves more than four columns, so path {9} names nothing in any result
        // and the edit is refused.
        page.editor().equalize(CellPath{{9}});
        EXPECT_EQ(page.message(), kRefused);
        EXPECT_EQ(page.selected(), after);
        EXPECT_EQ(page.page.history().size(), 1u);
    }
}

TEST(LayoutEditorCommandTest, RefusedAndUnchangedEditsRecordNothing) {
    LayoutPage page;
    // Parentheses make twelve equal weights; braces would make a list of 12 and 1. Twelve is the
    // most columns a grid takes, and the overlap supplies the overlay cell for the first refusal.
    page.add(testing::withOverlap(columnsGrid("Fixture", std::vector<double>(12, 1.0))));
    LayoutEditorController& editor = page.editor();
    const Grid stored = page.selected();
    // An overlay cell can be named by a path, but it cannot be split.
    editor.split(CellPath::overlayCell(0), SplitAxis::horizontal);
    EXPECT_EQ(page.message(), kRefused);
    // Reset so that the refusal text checked next must come from the next edit and not from the
    // one above.
    page.model.lastActionMessage = "Ready";
    editor.split(CellPath{{0}}, SplitAxis::horizontal); // a thirteenth column
    EXPECT_EQ(page.message(), kRefused);
    page.model.lastActionMessage = "Ready";
    // Asking for the count already there is neither a success nor a refusal, so even the message
    // stays.
    editor.setColumnCount(12); // already twelve
    EXPECT_EQ(page.message(), "Ready");
    EXPECT_EQ(page.selected(), stored);
    EXPECT_EQ(page.page.history().size(), 0u);
    EXPECT_FALSE(page.page.canUndo());
}

TEST(LayoutEditorCommandTest, MixedRowsStepFromTheLargestCount) {
    LayoutPage page;
    // Column 0 keeps two rows and column 1 gets three. There is no common count to show, so value
    // is empty and stepping starts from 3.
    page.add(matrixGrid("Fixture", 2, 2).settingRowCount(3, 1));
    const CountStepperState rows = page.editor().rowsStepper();
    EXPECT_FALSE(rows.value.has_value());
    EXPECT_EQ(rows.fallback, 3);
    EXPECT_EQ(rows.decreased(), 2);
    // 3 − 1 = 2 is applied to both columns; column 0 had two already, and now that they agree the
    // stepper has a value again.
    page.editor().setRowCount(rows.decreased());
    EXPECT_EQ(page.selected().rowCounts(), (std::vector<std::int64_t>{2, 2}));
    EXPECT_EQ(page.editor().rowsStepper().value, 2);
    // The members are value, fallback, minimum and maximum: two columns within 1 to 12.
    EXPECT_EQ(page.editor().columnsStepper(), (CountStepperState{2, 1, 1, 12}));
}

TEST(LayoutEditorCommandTest, RowControlsSitUnderTheMiddleOfEachColumn) {
    LayoutPage page;
    // One row in column 1, then three in column 2, which leaves {2, 1, 3}.
    page.add(matrixGrid("Fixture", 3, 2).settingRowCount(1, 1).settingRowCount(3, 2));
    const auto controls = page.editor().columnControls();
    ASSERT_EQ(controls.size(), 3u);
    const std::int64_t rows[] = {2, 1, 3};
    // Centres are fractions of the canvas width, so no canvas size is needed: a column from 1/3 to
    // 2/3 has its middle at 0.5.
    const double centres[] = {1.0 / 6, 0.5, 5.0 / 6};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(controls[i].stepper.value, rows[i]);
        EXPECT_NEAR(controls[i].centre, centres[i], 1e-9);
    }
    page.editor().setRowCount(2, 5);
    EXPECT_EQ(page.message(), "Changed the rows in column 3");

    // A stack of rows is one column under the whole canvas.
    page.add(matrixGrid("Stack", 1, 3));
    const auto single = page.editor().columnControls();
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].stepper.value, 3);
    EXPECT_DOUBLE_EQ(single[0].centre, 0.5);
}

TEST(LayoutEditHistoryTest, HoldsFiftyAndUndoesOnlyTheSelectedGrid) {
    LayoutPage page;
    const Grid original = page.add(columnsGrid("Fixture", {1, 1}));
    // The count alternates between 3 and 2 from a grid of two, so each of the 51 edits is a change
    // and records a snapshot. That is one more than the history holds, and the original drops out.
    for (int i = 0; i < 51; ++i) {
        page.editor().setColumnCount(i % 2 == 0 ? 3 : 2);
    }
    EXPECT_EQ(page.page.history().size(), 50u);
    int undone = 0;
    while (page.page.canUndo()) {
        page.page.undoLastChange();
        EXPECT_EQ(page.message(), "Undid layout change");
        ++undone;
    }
    EXPECT_EQ(undone, 50);
    // The oldest snapshot left is the grid after the first edit, which had three columns.
    EXPECT_EQ(page.selected().columnCount(), 3); // the oldest change stays
    page.page.undoLastChange();                  // nothing left: nothing happens

    EditHistory history;
    history.record(original);
    history.record(original);
    EXPECT_EQ(history.size(), 1u);
    // Undo needs a selected grid that the snapshots belong to; no selection and a foreign id both
    // fail that.
    EXPECT_FALSE(history.canUndo(std::nullopt));
    EXPECT_FALSE(history.canUndo(Uuid::random()));
}

TEST(LayoutEditHistoryTest, UndoAfterARenameRestoresNameAndRegions) {
    LayoutPage page;
    const Grid original = page.add(columnsGrid("Fixture", {1, 1}));
    // Typing changes the field alone. submitName() stores the name and records a step, so the
    // rename and the split take two undos.
    page.page.editRenameText("Desk");
    page.page.submitName();
    page.editor().split(CellPath{{1}}, SplitAxis::horizontal);
    page.page.undoLastChange();
    page.page.undoLastChange();
    EXPECT_EQ(page.selected(), original);
    EXPECT_EQ(page.page.renameText(), "Fixture");
    EXPECT_FALSE(page.page.canUndo());

    // Another selection empties the history; coming back leaves Undo off.
    page.editor().makeEqual();
    page.editor().split(CellPath{{1}}, SplitAxis::vertical);
    const Uuid id = original.id;
    // The fixture was added at the front, so the last grid is a different one.
    page.page.select(page.model.configuration.grids.back().id);
    page.page.select(id);
    EXPECT_FALSE(page.page.canUndo());
}

TEST(LayoutEditorMendTest, NothingUndoesOrEditsUnderAHeldLine) {
    LayoutPage page;
    page.add(columnsGrid("Fixture", {1, 1}));
    LayoutEditorController& editor = page.editor();
    editor.setCanvasSize(kCanvas);
    // Leaves one step to undo and the column line still at x = 300, so both the undo and the drag
    // have something to work on.
    editor.split(CellPath{{1}}, SplitAxis::vertical);
    const Grid split = page.selected();
    ASSERT_TRUE(page.page.canUndo());

    editor.pointerPressed({300, 100});
    editor.pointerMoved({250, 100}, true);
    // The step is still recorded but held back during the drag, because an undo or a command now
    // would change the grid under the held line.
    EXPECT_FALSE(page.page.canUndo());
    page.page.undoLastChange();
    editor.setColumnCount(4);
    EXPECT_EQ(page.selected(), split);
    editor.pointerMoved({204, 100}, true);
    editor.pointerReleased();
    const Grid dragged = page.selected();
    EXPECT_NEAR(rootRatios(dragged)[0], 1.0 / 3.0, 1e-9);
    // Four columns, or no row split, would mean that one of the blocked calls had gone through.
    EXPECT_EQ(dragged.rowCounts(), (std::vector<std::int64_t>{1, 2}));
    ASSERT_EQ(page.page.history().size(), 2u); // the split, then the drag
    page.page.undoLastChange();
    EXPECT_EQ(page.selected(), split);
}

TEST(LayoutEditorMendTest, AReleaseMovesTheLineOfTheGridStoredNow) {
    LayoutPage page;
    const Grid stored = page.add(columnsGrid("Fixture", {1, 1}));
    LayoutEditorController& editor = page.editor();
    editor.setCanvasSize(kCanvas);
    editor.pointerPressed({300, 100});
    editor.pointerMoved({204, 100}, true);
    // A synced copy changes the grid while the line is held.
    page.model.editGrid(stored.id, "Synced", [](const Grid& grid) {
        // This goes through the model and not the editor, while the draft still comes from the
        // grid without the new rows.
        return grid.splittingRegion(CellPath{{0}}, SplitAxis::vertical);
    });
    // The snapshot has to be this grid and not the one from the press; otherwise an undo would
    // throw the synced rows away.
    const Grid synced = page.selected();
    editor.pointerReleased();
    // The rows come from the synced copy and the third from the drag. Storing the draft as it was
    // would have lost the rows.
    EXPECT_EQ(page.selected().rowCounts(), (std::vector<std::int64_t>{2, 1}));
    EXPECT_NEAR(rootRatios(page.selected())[0], 1.0 / 3.0, 1e-9);
    EXPECT_EQ(page.page.history().snapshots().back(), synced);

    // A line that no longer exists at the release commits nothing.
    editor.pointerPressed({300, 100});
    editor.pointerMoved({150, 100}, true);
    page.model.editGrid(stored.id, "Synced",
                        [](const Grid& grid) { return grid.settingColumnCount(1); });
    const Grid single = page.selected();
    const auto history = page.page.history().size();
    editor.pointerReleased();
    EXPECT_EQ(page.selected(), single);
    EXPECT_EQ(page.page.history().size(), history);
    EXPECT_FALSE(editor.draft().has_value());
}

TEST(LayoutEditorMendTest, TheCursorFollowsTheLineUnderThePointer) {
    LayoutPage page;
    page.add(columnsGrid("Fixture", {1, 2}));
    LayoutEditorController& editor = page.editor();
    editor.setCanvasSize(kCanvas);
    editor.pointerMoved({200, 100}, false);
    EXPECT_EQ(editor.cursor(), CanvasCursor::resizeLeftRight);
    editor.makeEqual(); // the line moves away from under the pointer
    // The line goes from 200 to 300 while the pointer stays at 200; this call has the hover worked
    // out again for that same position.
    page.page.modelChanged();
    EXPECT_EQ(editor.cursor(), CanvasCursor::arrow);
    EXPECT_FALSE(editor.hoveredDivider().has_value());

    // Held while dragging, even outside the canvas; gone after the release.
    editor.pointerMoved({300, 100}, false);
    editor.pointerPressed({300, 100});
    editor.pointerMoved({320, 100}, true);
    editor.pointerLeft();
    EXPECT_EQ(editor.cursor(), CanvasCursor::resizeLeftRight);
    editor.pointerReleased();
    EXPECT_EQ(editor.cursor(), CanvasCursor::arrow);
    // Adds a line between rows at half the height, 169, which crosses x = 100.
    editor.split(CellPath{{0}}, SplitAxis::vertical);
    editor.pointerMoved({100, 169}, false);
    EXPECT_EQ(editor.cursor(), CanvasCursor::resizeUpDown);
}

} // namespace
} // namespace marvolan
