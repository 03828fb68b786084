#pragma once

// The Layouts page: the grid library with its new-layout form on the left,
// the selected grid on the right (its editor for a grid of the user's own, a
// read-only preview with "Customize a copy" for a built-in one). A thin view
// over LayoutLibraryController; the model's change notice brings one queued
// refresh per event-loop turn, which updates every widget in place.

#include "platform/Subscription.h"
#include "settings/LayoutLibraryController.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QStackedWidget;

namespace marvolan {

class AppModel;
class CountStepper;
class GridPreview;
class LayoutEditorArea;

class LayoutLibrarySettingsView : public QWidget {
public:
    explicit LayoutLibrarySettingsView(AppModel& model, QWidget* parent = nullptr);
    ~LayoutLibrarySettingsView() override;

    LayoutLibraryController& controller() { return controller_; }
    // The parts a test or a probe reaches for.
    QListWidget* list() const { return list_; }
    QLineEdit* newNameField() const { return newName_; }
    QPushButton* createButton() const { return create_; }
    QLineEdit* renameField() const { return rename_; }
    QPushButton* undoButton() const { return undo_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* customizeButton() const { return customize_; }
    QStackedWidget* detail() const { return detail_; }
    LayoutEditorArea* editorArea() const { return area_; }
    QMessageBox* deleteConfirmation() const { return confirmation_; }

    // Runs the pending refresh now (tests and benchmarks).
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLibraryColumn();
    QWidget* buildCustomDetail();
    QWidget* buildBuiltInDetail();
    void scheduleRefresh();
    void refresh();
    void refreshRows();
    void refreshForm();
    void refreshDetail();
    void confirmDelete();
    void undoLastChange();
    bool fieldHasOwnUndo(const QObject* field) const;
    double aspectRatio() const;

    AppModel& model_;
    LayoutLibraryController controller_;
    Subscription modelChanges_;
    bool refreshPending_ = false;
    bool appeared_ = false;

    QListWidget* list_ = nullptr;
    QLineEdit* newName_ = nullptr;
    CountStepper* newColumns_ = nullptr;
    CountStepper* newRows_ = nullptr;
    GridPreview* newPreview_ = nullptr;
    QPushButton* create_ = nullptr;

    QStackedWidget* detail_ = nullptr;
    QLineEdit* rename_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* delete_ = nullptr;
    LayoutEditorArea* area_ = nullptr;
    QLabel* builtInName_ = nullptr;
    QPushButton* customize_ = nullptr;
    GridPreview* builtInPreview_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
};

} // namespace marvolan
