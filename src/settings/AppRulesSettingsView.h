#pragma once

// The App rules page: the form that saves a rule, the user's rules with Edit
// and delete, and the read-only built-in compatibility list. A thin view over
// AppRulesController; the model's change notice brings one queued refresh,
// which updates the rule rows in place by identifier.

#include "core/AppRule.h"
#include "settings/AppRulesController.h"
#include "settings/KeyedWidgets.h"

#include <QIcon>
#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace marvolan {

class AppModel;
class ShownRefresh;

class AppRulesSettingsView : public QWidget {
public:
    explicit AppRulesSettingsView(AppModel& model, QWidget* parent = nullptr);
    ~AppRulesSettingsView() override;

    AppRulesController& controller() { return controller_; }
    QLineEdit* bundleIDField() const { return bundleID_; }
    QLineEdit* widthField() const { return width_; }
    QCheckBox* excludeBox() const { return exclude_; }
    QCheckBox* ignoreBox() const { return ignore_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* yourRulesHeader() const { return yourRules_; }
    // The row of a saved rule; null when none is shown.
    class RuleRow;
    RuleRow* row(const std::string& bundleID) const { return rows_.find(bundleID); }
    QPushButton* editButton(const std::string& bundleID) const;
    QPushButton* deleteButton(const std::string& bundleID) const;
    QLabel* summaryLabel(const std::string& bundleID) const;

    // Runs the pending refresh now (tests and benchmarks).
    void refreshNow();

private:
    QWidget* buildForm();
    QWidget* buildLists();
    void refresh();
    void showForm();

    AppModel& model_;
    AppRulesController controller_;
    QIcon trash_;
    ShownRefresh* refresh_ = nullptr;
    std::vector<AppRule> shown_;
    bool shownOnce_ = false;

    QLineEdit* bundleID_ = nullptr;
    QLineEdit* width_ = nullptr;
    QPushButton* save_ = nullptr;
    QCheckBox* exclude_ = nullptr;
    QCheckBox* ignore_ = nullptr;
    QLabel* yourRules_ = nullptr;
    QWidget* yourRulesBox_ = nullptr;
    QVBoxLayout* ruleRows_ = nullptr;
    KeyedWidgets<std::string, RuleRow> rows_;
};

} // namespace marvolan
