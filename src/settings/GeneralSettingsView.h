/*
 * Declares the page as a widget that owns its controller and file panels and keeps raw pointers to
 * the widgets it shows. The constructor's build methods fill those pointers, after which refresh()
 * and refreshConfiguration() write the controller's state into them. User input goes the other
 * way, from the widgets' signals to the controller and on to the model. The accessors hand out the
 * live widgets themselves, so changing one through them has the same effect as a change on the
 * page.
 */
#pragma once

// The General page: window control, start-up, display options, the hover
// palette's trigger, delay and size, the configuration's sync folder with
// export and import, and the fixed hint for the first shortcut. A thin view
// over GeneralSettingsController, refreshed in place while it is shown.

#include "settings/ConfigurationFilePanels.h"
#include "settings/GeneralSettingsController.h"

#include <QWidget>

#include <memory>

// Forward declarations are enough because this header uses these classes through pointers and
// references alone.
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace marvolan {

class AppModel;
class ShownRefresh;
class StatusLabel;

class GeneralSettingsView : public QWidget {
public:
    // The page stores a reference to the model and owns the panels; a caller can pass its own
    // panels in place of the Qt ones. The model must outlive the page.
    explicit GeneralSettingsView(
        AppModel& model, std::unique_ptr<ConfigurationFilePanels> panels = makeQtFilePanels(),
        QWidget* parent = nullptr);
    ~GeneralSettingsView() override;

    GeneralSettingsController& controller() { return controller_; }
    void refreshNow();
    bool isFollowingModel() const;
    // Counts the runs of refresh(), including the one made by the constructor.
    int refreshes() const { return refreshes_; }

    // The parts a test reaches for.
    StatusLabel* permissionStatus() const { return permission_; }
    QLabel* permissionHelp() const { return permissionHelp_; }
    QCheckBox* launchAtLoginBox() const { return launchAtLogin_; }
    QCheckBox* besidePanelBox() const { return besidePanel_; }
    QCheckBox* canvasBox() const { return canvas_; }
    QComboBox* triggerPicker() const { return trigger_; }
    QSlider* delaySlider() const { return delay_; }
    QLabel* delayLabel() const { return delayLabel_; }
    QSlider* sizeSlider() const { return size_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    QLabel* hoverCaption() const { return hoverCaption_; }
    QLabel* missingTriggerButton() const { return missingTrigger_; }
    QLabel* leftHalfConflict() const { return leftHalfConflict_; }
    QCheckBox* syncBox() const { return sync_; }
    StatusLabel* syncStatus() const { return syncStatus_; }
    QPushButton* syncNowButton() const { return syncNow_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }
    QLabel* configurationError() const { return error_; }

private:
    void buildPermission(QVBoxLayout& column);
    void buildStartup(QVBoxLayout& column);
    void buildDisplay(QVBoxLayout& column);
    void buildHoverPalette(QVBoxLayout& column);
    void buildConfiguration(QVBoxLayout& column);
    void buildFirstShortcut(QVBoxLayout& column);
    // A slider of whole steps with its value beside it.
    QSlider* addStepRow(QVBoxLayout& rows, const QString& title, int steps, QLabel*& value,
                        void (GeneralSettingsController::*set)(int),
                        QString (GeneralSettingsController::*label)() const);
    void refresh();
    void refreshConfiguration();

    AppModel& model_;
    // Built from the same model the page follows, so what it reports matches the changes that
    // trigger a refresh.
    GeneralSettingsController controller_;
    std::unique_ptr<ConfigurationFilePanels> panels_;
    ShownRefresh* follower_ = nullptr;
    int refreshes_ = 0;

    StatusLabel* permission_ = nullptr;
    QLabel* permissionHelp_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QCheckBox* besidePanel_ = nullptr;
    QWidget* canvasRows_ = nullptr;
    QCheckBox* canvas_ = nullptr;
    QComboBox* trigger_ = nullptr;
    // The slider holds a whole step from 0 to kDelaySteps, not seconds; the controller converts.
    QSlider* delay_ = nullptr;
    // The slider's handler reads this member each time it runs, because addStepRow() captured it
    // by reference. The same holds for sizeLabel_.
    QLabel* delayLabel_ = nullptr;
    QSlider* size_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* hoverCaption_ = nullptr;
    QLabel* missingTrigger_ = nullptr;
    QLabel* leftHalfConflict_ = nullptr;
    QCheckBox* sync_ = nullptr;
    StatusLabel* syncStatus_ = nullptr;
    QPushButton* syncNow_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
    QLabel* error_ = nullptr;
};

} // namespace marvolan
