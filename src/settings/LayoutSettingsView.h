#pragma once

// The Window sets page: the three steps, the field and button that save the
// windows on screen, one box per saved set with its switches and "Put windows
// back", and the recently detected arrangements under a disclosure. A thin
// view over WindowSetsController; the model's change notice brings one
// queued refresh, which updates the boxes and rows in place by id. The name
// field is never rebuilt, and the disclosure keeps its state.

#include "core/Layout.h"
#include "core/Uuid.h"
#include "settings/KeyedWidgets.h"
#include "settings/WindowSetsController.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace marvolan {

class AppModel;
class ShownRefresh;
class EmptyStateView;

class LayoutSettingsView : public QWidget {
public:
    explicit LayoutSettingsView(AppModel& model, QWidget* parent = nullptr);
    ~LayoutSettingsView() override;

    WindowSetsController& controller() { return controller_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    EmptyStateView* emptyState() const { return empty_; }
    QToolButton* recentDisclosure() const { return disclosure_; }
    QWidget* recentList() const { return recentList_; }

    class SetBox;
    class RecentRow;
    SetBox* setBox(const Uuid& id) const { return boxes_.find(id); }
    RecentRow* recentRow(const Uuid& id) const { return recentRows_.find(id); }

    // Runs the pending refresh now (tests and benchmarks).
    void refreshNow();

private:
    QWidget* buildSteps();
    QWidget* buildSaveBox();
    QWidget* buildRecent();
    void refresh();
    void refreshSets();
    void refreshRecent();

    AppModel& model_;
    WindowSetsController controller_;
    ShownRefresh* refresh_ = nullptr;
    bool drawn_ = false;
    bool setsComplete_ = false;
    std::vector<Layout> shownSets_;
    std::vector<Layout> shownRecent_;

    QLineEdit* name_ = nullptr;
    QPushButton* save_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QVBoxLayout* setColumn_ = nullptr;
    KeyedWidgets<Uuid, SetBox> boxes_;
    QWidget* recent_ = nullptr;
    QToolButton* disclosure_ = nullptr;
    QWidget* recentList_ = nullptr;
    QVBoxLayout* recentColumn_ = nullptr;
    KeyedWidgets<Uuid, RecentRow> recentRows_;
};

// One saved set: name, summary, "Put windows back" and its three switches.
class LayoutSettingsView::SetBox : public QWidget {
public:
    SetBox(WindowSetsController& controller, QWidget* parent);
    // Shows the set; the switches send nothing while they are set.
    void set(const Layout& layout);
    const Layout& drawn() const { return drawn_; }

    QPushButton* putBack() const { return putBack_; }
    QCheckBox* displayChange() const { return displayChange_; }
    QCheckBox* wake() const { return wake_; }
    QCheckBox* openMissing() const { return openMissing_; }

private:
    Layout drawn_;
    QLabel* name_;
    QLabel* summary_;
    QPushButton* putBack_;
    QCheckBox* displayChange_;
    QCheckBox* wake_;
    QCheckBox* openMissing_;
};

// One recently detected arrangement: its name and "Restore".
class LayoutSettingsView::RecentRow : public QWidget {
public:
    RecentRow(WindowSetsController& controller, QWidget* parent);
    void set(const Layout& layout);
    QPushButton* restore() const { return restore_; }

private:
    Layout drawn_;
    QLabel* name_;
    QPushButton* restore_;
};

} // namespace marvolan
