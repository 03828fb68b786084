#pragma once

// The settings window's content: a sidebar with the product header, a search
// field and the page list (one row per screen-ratio profile among them), and
// a scrolling detail column with the selected page under its header. Made
// anew, with the model and the opening page, each time the settings open.
//
// While shown, it follows the model by one refresh per event-loop turn after
// any change, updating its rows and page in place; nothing is deleted inside
// the signal that asked for the change.

#include "model/DisplayRefresh.h"
#include "settings/KeyedWidgets.h"
#include "settings/SettingsController.h"
#include "settings/SettingsTab.h"
#include "settings/ShownRefresh.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace marvolan {

class AddAspectRatioSheet;
class AppModel;
class AspectRatioSettingsView;
class SettingsPageHeader;

// The window's least size: 900 × 620 points, held to the screen's available
// area so that the window can always be made to fit it (a small screen, or
// a large scale, such as 200 % on 1920 × 1080).
QSize settingsWindowMinimumSize(const QSize& available);

class SettingsView : public QWidget {
public:
    SettingsView(AppModel& model, SettingsTab initialTab, QWidget* parent = nullptr);
    ~SettingsView() override;

    const SettingsController& controller() const { return controller_; }

    // What tests and assistive technology reach.
    QLineEdit* searchField() const { return search_; }
    QPushButton* pageRow(SettingsTab tab) const;
    QPushButton* ratioRow(const Uuid& profileID) const;
    QPushButton* addRatioHeaderButton() const { return addHeader_; }
    QPushButton* addRatioRow() const { return addRow_; }
    SettingsPageHeader* pageHeader() const { return header_; }
    QWidget* page() const { return page_; }
    AddAspectRatioSheet* sheet() const;
    // Queries of the model's connected displays, and refreshes, so far.
    int displayQueries() const { return displayQueries_; }
    int refreshes() const { return refreshes_; }

    void selectTab(SettingsTab tab);
    void openProfile(const Uuid& profileID);
    void showAddAspectRatio();

    class SidebarRow;
    class RatioRow;

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    void scheduleRefresh();
    void refresh();
    void updateRatioRows(const std::vector<AspectRatioProfile>& shown, DisplayUsage& usage);
    void updateDetail(const std::vector<AspectRatioProfile>& profiles, DisplayUsage& usage);
    // A new page for a tab other than the screen ratios.
    QWidget* makePage(SettingsTab tab);
    void setPage(QWidget* page);

    AppModel& model_;
    SettingsController controller_;
    bool refreshQueued_ = false;
    int refreshes_ = 0;
    int displayQueries_ = 0;

    QLineEdit* search_ = nullptr;
    std::map<SettingsTab, SidebarRow*> pageRows_;
    QVBoxLayout* ratioRows_ = nullptr;
    KeyedWidgets<Uuid, RatioRow> ratioRowByID_;
    QPushButton* addHeader_ = nullptr;
    QPushButton* addRow_ = nullptr;

    QScrollArea* detail_ = nullptr;
    QVBoxLayout* detailColumn_ = nullptr;
    SettingsPageHeader* header_ = nullptr;
    QWidget* page_ = nullptr;
    // What the page shows: a tab's page, a ratio page or the empty page.
    SettingsController::Detail pageKind_ = SettingsController::Detail::page;
    SettingsTab pageTab_ = SettingsTab::general;
    AspectRatioSettingsView* ratioPage_ = nullptr;
    QPointer<AddAspectRatioSheet> sheet_;
};

} // namespace marvolan
