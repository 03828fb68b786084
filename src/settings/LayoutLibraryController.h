#pragma once

// The Layouts page without widgets: the library's rows, the selection, the
// new-layout form, the name field of the selected grid, copy and delete, and
// the page's edit history with the editor it drives. Fed by the model's
// change notice; every change goes through one model operation.

#include "core/Geometry.h"
#include "core/Grid.h"
#include "core/Uuid.h"
#include "settings/CountStepper.h"
#include "settings/EditHistory.h"
#include "settings/LayoutEditorController.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace marvolan {

class AppModel;

// The width-to-height ratio the page draws grids at: the main screen's, 16/9
// without one, within 1.4...3.2. Asked afresh at each use.
double previewAspectRatio(std::optional<Size> mainScreen);

class LayoutLibraryController {
public:
    enum class Detail { empty, custom, builtIn };
    struct Row {
        Uuid id;
        std::string name;
        std::size_t cellCount = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    explicit LayoutLibraryController(AppModel& model);

    // ---- Library and selection ---------------------------------------------
    std::vector<Row> rows() const;
    // Selects the first grid when nothing is selected yet.
    void appear();
    // A pending edit of the name field goes to the grid the field shows
    // before the selection changes; then the history, the draft and the field
    // start afresh.
    void select(std::optional<Uuid> id);
    const std::optional<Uuid>& selectedGridID() const { return selectedGridID_; }
    std::optional<Grid> selectedGrid() const;
    Detail detail() const;

    // ---- New-layout form ---------------------------------------------------
    std::string newName;
    std::int64_t newColumns = 3;
    std::int64_t newRows = 2;
    CountStepperState newColumnsStepper() const { return {newColumns, 1, 1, Grid::maximumColumns}; }
    CountStepperState newRowsStepper() const { return {newRows, 1, 1, Grid::maximumRows}; }
    // The form's grid, made again only when its name or counts change;
    // nothing when the counts cannot make one.
    const std::optional<Grid>& newLayoutPreview();
    void create();

    // ---- Name field of a custom grid ---------------------------------------
    const std::string& renameText() const { return renameText_; }
    bool renameEdited() const { return renameEdited_; }
    // The grid the field shows and saves to.
    const std::optional<Uuid>& renameGridID() const { return renameGridID_; }
    void editRenameText(std::string text);
    // Return in the field.
    void submitName();
    // Leaving the field saves only what was typed since it was filled, so a
    // name changed elsewhere is not put back.
    void renameFocusLost();

    // ---- Built-in and delete -----------------------------------------------
    void customizeCopy();
    bool confirmingDelete = false;
    void requestDelete() { confirmingDelete = true; }
    void confirmDelete();
    void cancelDelete() { confirmingDelete = false; }

    // ---- Edit history and editor -------------------------------------------
    // False while a divider is held.
    bool canUndo() const;
    void undoLastChange();
    const EditHistory& history() const { return history_; }
    LayoutEditorController& editor() { return editor_; }
    const LayoutEditorController& editor() const { return editor_; }

    // The model announced a change: an unedited name field follows the stored name.
    void modelChanged();

private:
    void saveName();
    void fillNameField();

    AppModel& model_;
    std::optional<Uuid> selectedGridID_;
    std::string renameText_;
    std::optional<Uuid> renameGridID_;
    bool renameEdited_ = false;
    EditHistory history_;
    LayoutEditorController editor_;
    std::optional<std::tuple<std::string, std::int64_t, std::int64_t>> previewKey_;
    std::optional<Grid> preview_;
};

} // namespace marvolan
