// The Layouts page's library without widgets: the count stepper's rules, the
// drawing ratio, creating, renaming, copying and deleting grids, and the
// selection they leave.

#include "LayoutPageTestSupport.h"

#include "core/GridPresetLibrary.h"

#include <gtest/gtest.h>

#include <optional>

namespace marvolan {
namespace {

using testing::LayoutPage;
using testing::matrixGrid;

// Checks the library's rules on plain objects: the count stepper and the preview ratio as
// functions of their input, then the controller that creates, renames, copies and deletes grids in
// a model. New grids go to the front and become the selection, which is why tests read front()
// after create() or a copy. A typed name waits in the controller until it is saved, and a change
// of selection starts the undo history afresh. Changes made directly on the model reach the name
// field through modelChanged().
TEST(CountStepperStateTest, EnablesStepsAndTexts) {
    struct Case {
        CountStepperState state;
        bool fewer, more;
        std::int64_t down, up;
        const char* shown;
        const char* read;
    };
    // A state lists value, fallback, minimum and maximum. At 1 within 1 to 8, stepping down is
    // disabled, yet decreased() still gives 0: the arithmetic does not look at the range.
    const Case cases[] = {
        {{1, 1, 1, 8}, false, true, 0, 2, "1", "1"},
        {{8, 1, 1, 8}, true, false, 7, 9, "8", "8"},
        {{std::nullopt, 3, 1, 8}, true, true, 2, 4, "\u2013", "Mixed"},
        // A mixed count steps below the range; the receiver clamps it.
        {{std::nullopt, 1, 1, 8}, true, true, 0, 2, "\u2013", "Mixed"},
        {{std::nullopt, 8, 1, 8}, true, false, 7, 9, "\u2013", "Mixed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Without a value, stepping down is allowed even from a fallback of 1, while stepping up
        // still stops at a fallback of 8.
        EXPECT_EQ(c.state.canDecrease(), c.fewer);
        EXPECT_EQ(c.state.canIncrease(), c.more);
        EXPECT_EQ(c.state.decreased(), c.down);
        EXPECT_EQ(c.state.increased(), c.up);
        EXPECT_EQ(c.state.countText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(c.state.accessibleValue(), QString::fromUtf8(c.read));
    }
}

TEST(PreviewAspectRatioTest, FollowsTheMainScreenWithinItsLimits) {
    struct Case {
        std::optional<Size> screen;
        double ratio;
    };
    // 1920 / 1080, about 1.78, is kept; 3840 / 1080, about 3.56, is cut to 3.2, and 1080 / 1920,
    // about 0.56, is raised to 1.4. Without a screen the ratio is 16:9, and a height of half a
    // point ends at the upper limit.
    const Case cases[] = {
        {Size{1920, 1080}, 16.0 / 9.0}, {Size{3840, 1080}, 3.2}, {Size{1080, 1920}, 1.4},
        {std::nullopt, 16.0 / 9.0},     {Size{1920, 0.5}, 3.2},  {Size{2, 1}, 2.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(previewAspectRatio(c.screen), c.ratio);
    }
}

TEST(LayoutLibraryControllerTest, AppearingSelectsTheFirstGridAndListsEveryGrid) {
    LayoutPage page;
    page.page.appear();
    const auto& grids = page.model.configuration.grids;
    ASSERT_FALSE(grids.empty());
    EXPECT_EQ(page.page.selectedGridID(), grids.front().id);
    EXPECT_EQ(page.page.renameText(), grids.front().name);
    const auto rows = page.page.rows();
    ASSERT_EQ(rows.size(), grids.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, grids[i].id);
        // The count is the number of regions the grid yields when laid out; 100 × 100 is just an
        // area to lay it out in.
        EXPECT_EQ(rows[i].cellCount, grids[i].cells(Rect(0, 0, 100, 100)).size());
    }
    EXPECT_EQ(page.page.detail(), LayoutLibraryController::Detail::builtIn);
}

TEST(LayoutLibraryControllerTest, AnEmptyLibraryShowsTheEmptyState) {
    LayoutPage page;
    // Emptied before appear(), so there is no first grid to select.
    page.model.configuration.grids.clear();
    page.page.appear();
    EXPECT_FALSE(page.page.selectedGridID().has_value());
    EXPECT_EQ(page.page.detail(), LayoutLibraryController::Detail::empty);
    EXPECT_EQ(page.page.renameText(), "");
    // A selected grid that goes away leaves the empty state too.
    LayoutPage other;
    const Grid& mine = other.add(matrixGrid("Mine", 2, 1));
    // Copied out, because the reference points into the library's list and must not be read after
    // the erase below.
    const Uuid id = mine.id;
    other.model.configuration.grids.erase(other.model.configuration.grids.begin());
    // The selection keeps the id of the missing grid. detail() looks it up in the model, so it
    // reports the empty state without a call to modelChanged().
    EXPECT_EQ(other.page.selectedGridID(), id);
    EXPECT_EQ(other.page.detail(), LayoutLibraryController::Detail::empty);
}

TEST(LayoutLibraryControllerTest, CreatingSelectsTheNewGridAndResetsTheName) {
    LayoutPage page;
    page.page.appear();
    // An empty name is replaced by one made from the counts, columns first: three columns of two
    // rows become 3×2.
    page.page.newName = "";
    page.page.create();
    const Grid& created = page.model.configuration.grids.front();
    EXPECT_EQ(created.name, "3×2");
    EXPECT_EQ(created.columnCount(), 3);
    EXPECT_EQ(created.rowCounts(), (std::vector<std::int64_t>{2, 2, 2}));
    EXPECT_EQ(page.page.selectedGridID(), created.id);
    EXPECT_EQ(page.page.newName, "My layout");
    EXPECT_EQ(page.page.renameText(), "3×2");
    EXPECT_EQ(page.page.detail(), LayoutLibraryController::Detail::custom);

    // Counts are clamped to what a grid may hold and kept for the next one.
    page.page.newName = "  Desk  ";
    page.page.newColumns = 40;
    page.page.newRows = 0;
    page.page.create();
    // Taken anew, since the second grid now stands in front and the earlier reference can no
    // longer be relied on.
    const Grid& desk = page.model.configuration.grids.front();
    EXPECT_EQ(desk.name, "Desk");
    EXPECT_EQ(desk.columnCount(), 12);
    // The 0 rows became 1. Parentheses give twelve elements of 1; braces would give the two
    // elements 12 and 1.
    EXPECT_EQ(desk.rowCounts(), std::vector<std::int64_t>(12, 1));
    // The grid gets the clamped 12 while the form keeps the 40 that was entered.
    EXPECT_EQ(page.page.newColumns, 40);
}

TEST(LayoutLibraryControllerTest, TheFormPreviewIsMadeOnlyWhenItsInputsChange) {
    LayoutPage page;
    const auto first = page.page.newLayoutPreview();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->columnCount(), 3);
    EXPECT_EQ(first->fineSubdivision, 8);
    // Equal ids show that the earlier grid came back and was not built a second time.
    EXPECT_EQ(page.page.newLayoutPreview()->id, first->id); // same inputs, same grid
    page.page.newRows = 4;
    EXPECT_EQ(page.page.newLayoutPreview()->rowCounts(), (std::vector<std::int64_t>{4, 4, 4}));
    page.page.newColumns = 0;
    // The preview does not clamp the way create() does: no columns means no grid to draw.
    EXPECT_FALSE(page.page.newLayoutPreview().has_value());
}

TEST(LayoutLibraryControllerTest, RenameTrimsAndIgnoresBlankOrUnchangedNames) {
    LayoutPage page;
    const Uuid id = page.add(matrixGrid("Desk", 2, 1)).id;
    const int writes = page.writes();
    // Blank text is no name, and the last entry trims to the current one, so none of the three may
    // write or record anything.
    for (const char* ignored : {"", "   ", " Desk "}) {
        page.page.editRenameText(ignored);
        page.page.submitName();
        EXPECT_EQ(page.page.renameText(), ignored); // the field keeps the text
    }
    EXPECT_EQ(page.writes(), writes);
    EXPECT_EQ(page.page.history().size(), 0u);

    page.page.editRenameText("  Studio \n");
    // Losing the focus saves as submitName() does. Trimming takes the line break too, and the
    // field then shows the stored form.
    page.page.renameFocusLost();
    EXPECT_EQ(page.model.grid(id)->name, "Studio");
    EXPECT_EQ(page.page.renameText(), "Studio");
    EXPECT_EQ(page.page.history().size(), 1u);
    EXPECT_TRUE(page.page.canUndo());
}

TEST(LayoutLibraryControllerTest, ATypedNameGoesToTheGridItWasTypedFor) {
    LayoutPage page;
    const Uuid second = page.add(matrixGrid("Second", 2, 1)).id;
    // Added last, so it is the selected grid and the one the typed name belongs to.
    const Uuid first = page.add(matrixGrid("First", 3, 1)).id;
    page.page.editRenameText("Wide");
    // The selection moves before the field hears that it lost its focus.
    page.page.select(second);
    // The selection is already Second here. Saving the old text under the current selection would
    // rename the wrong grid, so this late call must leave Second alone.
    page.page.renameFocusLost();
    EXPECT_EQ(page.model.grid(first)->name, "Wide");
    EXPECT_EQ(page.model.grid(second)->name, "Second");
    EXPECT_EQ(page.page.renameText(), "Second");
    EXPECT_FALSE(page.page.canUndo()); // the history started afresh
}

TEST(LayoutLibraryControllerTest, AnUneditedFieldFollowsANameChangedElsewhere) {
    LayoutPage page;
    const Uuid id = page.add(matrixGrid("Desk", 2, 1)).id;
    page.model.renameGrid(id, "Synced"); // an import or a synced copy
    // The rename went past the field, so the page has to be told before the field can follow.
    page.page.modelChanged();
    EXPECT_EQ(page.page.renameText(), "Synced");
    // The field shows text the user did not type, so leaving it is no rename.
    page.page.renameFocusLost();
    EXPECT_EQ(page.model.grid(id)->name, "Synced");

    // What the user typed is not overwritten by a change elsewhere.
    page.page.editRenameText("Mine");
    page.model.renameGrid(id, "Again");
    page.page.modelChanged();
    EXPECT_EQ(page.page.renameText(), "Mine");
    page.page.renameFocusLost();
    // The typed text wins over the name set in the meantime, because the field counts as edited
    // until it is saved.
    EXPECT_EQ(page.model.grid(id)->name, "Mine");
}

TEST(LayoutLibraryControllerTest, CopyingABuiltInGridSelectsTheCopy) {
    LayoutPage page;
    page.page.appear();
    // Held by value, since the copy is inserted at the front and shifts the grids in the list.
    const Grid builtIn = page.selected();
    ASSERT_TRUE(page.model.isBuiltInGrid(builtIn.id));
    page.page.customizeCopy();
    const Grid& copy = page.model.configuration.grids.front();
    EXPECT_EQ(copy.name, builtIn.name + " copy");
    EXPECT_EQ(page.page.selectedGridID(), copy.id);
    EXPECT_EQ(page.page.detail(), LayoutLibraryController::Detail::custom);
}

TEST(LayoutLibraryControllerTest, DeletingSelectsTheFirstGridAndCancelKeepsEverything) {
    LayoutPage page;
    page.add(matrixGrid("Other", 2, 1));
    const Uuid doomed = page.add(matrixGrid("Doomed", 2, 1)).id;
    const auto before = page.model.configuration.grids;
    // This only raises the flag for the question; the grid goes in confirmDelete().
    page.page.requestDelete();
    EXPECT_TRUE(page.page.confirmingDelete);
    page.page.cancelDelete();
    EXPECT_EQ(page.model.configuration.grids, before);
    EXPECT_EQ(page.page.selectedGridID(), doomed);

    page.page.requestDelete();
    page.page.confirmDelete();
    EXPECT_FALSE(page.model.grid(doomed).has_value());
    EXPECT_FALSE(page.page.confirmingDelete);
    EXPECT_EQ(page.page.selectedGridID(), page.model.configuration.grids.front().id);
    // Other was added just before Doomed and stood right behind it, so it is the first grid once
    // Doomed is gone.
    EXPECT_EQ(page.selected().name, "Other");
}

TEST(LayoutLibraryControllerTest, ARefusalLeavesThePage) {
    LayoutPage page;
    page.model.configuration.grids.clear();
    const Uuid only = page.add(matrixGrid("Only", 2, 1)).id;
    page.editor().setColumnCount(3);
    // The refused deletion needs a recorded step that it could wrongly clear.
    ASSERT_EQ(page.page.history().size(), 1u);
    page.page.newName = "Desk";
    page.page.newColumns = 5;
    page.page.editRenameText("Typed");
    const auto grids = page.model.configuration.grids;
    const int writes = page.writes();
    // Compares the page with the values captured above: a new name, five columns and an unsaved
    // rename, all different from their defaults, so a reset would show.
    const auto unchanged = [&] {
        EXPECT_EQ(page.model.configuration.grids, grids);
        EXPECT_EQ(page.writes(), writes);
        EXPECT_EQ(page.page.selectedGridID(), only);
        EXPECT_EQ(page.page.history().size(), 1u);
        EXPECT_TRUE(page.page.canUndo());
        EXPECT_EQ(page.page.renameText(), "Typed");
        EXPECT_TRUE(page.page.renameEdited());
        EXPECT_EQ(page.page.newName, "Desk");
        EXPECT_EQ(page.page.newColumns, 5);
    };

    // The model keeps the last grid of the library.
    page.page.requestDelete();
    page.page.confirmDelete();
    // The question closes even though the model kept the grid.
    EXPECT_FALSE(page.page.confirmingDelete);
    unchanged();

    // A built-in grid that a synced document no longer has cannot be copied.
    LayoutPage synced;
    synced.page.appear();
    const Uuid builtIn = *synced.page.selectedGridID();
    ASSERT_TRUE(synced.model.isBuiltInGrid(builtIn));
    synced.model.configuration.grids.erase(synced.model.configuration.grids.begin());
    synced.page.modelChanged();
    const auto left = synced.model.configuration.grids;
    // The selected id no longer has a grid behind it, so there is nothing to copy: no grid may be
    // added and the selection must not move.
    synced.page.customizeCopy();
    EXPECT_EQ(synced.model.configuration.grids, left);
    EXPECT_EQ(synced.page.selectedGridID(), builtIn);
    EXPECT_EQ(synced.page.detail(), LayoutLibraryController::Detail::empty);
}

} // namespace
} // namespace marvolan
