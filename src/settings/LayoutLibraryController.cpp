/*
 * Turns the page's requests into model operations and keeps the selection, the edit history, the
 * editor and the name field pointing at the same grid. Creating, copying and deleting a layout end
 * in the same selection step, which saves a pending name first, then empties the history and hands
 * the new id to the editor. The name field remembers which grid it was filled from, so its text is
 * saved to that grid. Text typed but not yet saved is flagged, and while the flag is set a model
 * change leaves the field alone.
 */
#include "settings/LayoutLibraryController.h"

#include "core/Text.h"
#include "model/AppModel.h"
#include "settings/SettingsText.h"

#include <algorithm>
#include <exception>

namespace marvolan {

// A height of 1 or less counts as 1, so an empty screen size does not divide by zero. A portrait
// 1080 by 1920 screen gives 0.5625 and is raised to 1.4; 5120 by 1440 gives about 3.56 and is
// lowered to 3.2.
double previewAspectRatio(std::optional<Size> mainScreen) {
    double ratio = 16.0 / 9.0;
    if (mainScreen) {
        ratio = mainScreen->width / (mainScreen->height <= 1 ? 1 : mainScreen->height);
    }
    return std::clamp(ratio, 1.4, 3.2);
}

// The editor takes a reference to history_, which is declared before editor_ and so is already
// constructed here.
LayoutLibraryController::LayoutLibraryController(AppModel& model)
    : newName(settingsText("My layout").toStdString())
    , model_(model)
    , editor_(model, history_) {}

std::vector<LayoutLibraryController::Row> LayoutLibraryController::rows() const {
    std::vector<Row> rows;
    rows.reserve(model_.configuration.grids.size());
    for (const Grid& grid : model_.configuration.grids) {
        rows.push_back({grid.id, grid.name, grid.cellCount()});
    }
    return rows;
}

void LayoutLibraryController::appear() {
    if (!selectedGridID_) {
        const auto& grids = model_.configuration.grids;
        select(grids.empty() ? std::nullopt : std::optional<Uuid>(grids.front().id));
    }
    fillNameField();
}

void LayoutLibraryController::select(std::optional<Uuid> id) {
    // Must run before the history is cleared and the field refilled: refilling first would replace
    // the typed text with the stored name.
    if (renameEdited_) {
        saveName();
    }
    selectedGridID_ = id;
    history_.clear();
    editor_.show(id);
    fillNameField();
}

std::optional<Grid> LayoutLibraryController::selectedGrid() const {
    return selectedGridID_ ? model_.grid(*selectedGridID_) : std::nullopt;
}

LayoutLibraryController::Detail LayoutLibraryController::detail() const {
    const auto grid = selectedGrid();
    if (!grid) {
        return Detail::empty;
    }
    return model_.isBuiltInGrid(grid->id) ? Detail::builtIn : Detail::custom;
}

const std::optional<Grid>& LayoutLibraryController::newLayoutPreview() {
    auto key = std::make_tuple(newName, newColumns, newRows);
    if (previewKey_ != key) {
        // The key is stored before the attempt, so counts that make Grid::matrix throw leave an
        // empty preview and are not tried again until the name or a count changes.
        previewKey_ = key;
        preview_.reset();
        try {
            preview_ = Grid::matrix(
                Uuid::random(), newName,
                std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(newColumns, 0)),
                                    1.0),
                std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(newRows, 0)),
                                    1.0),
                {kAllDisplayClasses.begin(), kAllDisplayClasses.end()}, 8,
                GridGaps(0, 0, true, true));
        } catch (const std::exception&) {
        }
    }
    return preview_;
}

void LayoutLibraryController::create() {
    // Counts outside the allowed range are pulled to its nearest end, so 0 columns creates a
    // layout with one.
    const auto columns =
        static_cast<std::size_t>(std::clamp<std::int64_t>(newColumns, 1, Grid::maximumColumns));
    const auto rows =
        static_cast<std::size_t>(std::clamp<std::int64_t>(newRows, 1, Grid::maximumRows));
    const auto id = model_.createCustomGrid(newName, std::vector<double>(columns, 1.0),
                                            std::vector<double>(rows, 1.0));
    if (!id) {
        return;
    }
    select(*id);
    newName = settingsText("My layout").toStdString();
}

void LayoutLibraryController::fillNameField() {
    renameGridID_ = selectedGridID_;
    const auto grid = selectedGrid();
    renameText_ = grid ? grid->name : std::string();
    renameEdited_ = false;
}

void LayoutLibraryController::editRenameText(std::string text) {
    renameText_ = std::move(text);
    renameEdited_ = true;
}

void LayoutLibraryController::saveName() {
    const auto grid = renameGridID_ ? model_.grid(*renameGridID_) : std::nullopt;
    if (!grid || model_.isBuiltInGrid(grid->id)) {
        return;
    }
    const std::string trimmed = text::trimmedWhitespaceAndNewlines(renameText_);
    // renameEdited_ stays set on this return, which is what stops modelChanged() from replacing
    // the typed text.
    if (trimmed.empty() || trimmed == grid->name) {
        return; // the field keeps what was typed
    }
    renameEdited_ = false;
    // Recorded before the rename, so the snapshot carries the old name for undoLastChange() to
    // bring back.
    history_.record(*grid);
    model_.renameGrid(grid->id, trimmed);
    if (renameGridID_ == selectedGridID_) {
        fillNameField();
    }
}

void LayoutLibraryController::submitName() {
    saveName();
}

void LayoutLibraryController::renameFocusLost() {
    if (renameEdited_) {
        saveName();
    }
}

void LayoutLibraryController::customizeCopy() {
    if (!selectedGridID_) {
        return;
    }
    if (const auto copy = model_.duplicateGrid(*selectedGridID_)) {
        select(*copy);
    }
}

void LayoutLibraryController::confirmDelete() {
    confirmingDelete = false;
    if (!selectedGridID_) {
        return;
    }
    const Uuid doomed = *selectedGridID_;
    model_.deleteGrid(doomed);
    // The model keeps the library's last grid: the page, its history and
    // its name field stay as they were.
    if (model_.grid(doomed)) {
        return;
    }
    // A name still being typed for the deleted grid is dropped: select() calls saveName(), which
    // finds no grid under renameGridID_ and returns.
    const auto& grids = model_.configuration.grids;
    select(grids.empty() ? std::nullopt : std::optional<Uuid>(grids.front().id));
}

bool LayoutLibraryController::canUndo() const {
    return !editor_.isDragging() && history_.canUndo(selectedGridID_);
}

void LayoutLibraryController::undoLastChange() {
    // The release of a held line would commit over the restored grid.
    if (editor_.isDragging()) {
        return;
    }
    const auto snapshot = history_.pop();
    if (!snapshot || snapshot->id != selectedGridID_) {
        return;
    }
    model_.restoreGrid(*snapshot);
    // Undo also discards unsaved typing: the field takes the snapshot's name and counts as
    // unedited.
    renameGridID_ = snapshot->id;
    renameText_ = snapshot->name;
    renameEdited_ = false;
}

void LayoutLibraryController::modelChanged() {
    if (!renameEdited_) {
        const auto grid = renameGridID_ ? model_.grid(*renameGridID_) : std::nullopt;
        renameText_ = grid ? grid->name : std::string();
    }
    editor_.refreshHover();
}

} // namespace marvolan
