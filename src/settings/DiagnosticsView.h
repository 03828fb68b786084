#pragma once

// The Help & Diagnostics page: quick checks of window control and of the
// sync folder, the compatibility choice, the support report and the live
// log. While it is shown it reads the log once a second; hidden, it has no
// timer and no subscription.

#include "core/MarvolanLog.h"
#include "settings/DiagnosticsController.h"

#include <QWidget>

class QComboBox;
class QListView;
class QPushButton;
class QTimer;

namespace marvolan {

class AppModel;
class LogListModel;
class ShownRefresh;
class StatusLabel;

class DiagnosticsView : public QWidget {
public:
    explicit DiagnosticsView(AppModel& model, MarvolanLogStore& log = MarvolanLogStore::shared(),
                             QWidget* parent = nullptr);
    ~DiagnosticsView() override;

    DiagnosticsController& controller() { return controller_; }
    // One tick of the log refresh, as the timer runs it.
    void tick();
    void refreshNow();
    bool isTicking() const;
    bool isFollowingModel() const;
    // Puts the support report on the clipboard.
    void copyDiagnostics();

    StatusLabel* windowControlCheck() const { return windowControl_; }
    StatusLabel* syncCheck() const { return sync_; }
    QComboBox* modePicker() const { return mode_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* logButton() const { return logButton_; }
    QListView* logList() const { return list_; }
    LogListModel* logRows() const { return rows_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showLog(bool shown);

    AppModel& model_;
    DiagnosticsController controller_;
    ShownRefresh* follower_ = nullptr;
    QTimer* timer_ = nullptr;
    StatusLabel* windowControl_ = nullptr;
    StatusLabel* sync_ = nullptr;
    QComboBox* mode_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* logButton_ = nullptr;
    QListView* list_ = nullptr;
    LogListModel* rows_ = nullptr;
};

} // namespace marvolan
