#pragma once

// The page of one screen-ratio profile: the ratio and the displays that use
// it, and the minimize-button menu with its two sections. The page keeps no
// state: each refresh hands it the profile as the model now has it, and it
// updates its widgets in place (rows kept by grid and display identifier).

#include "settings/AspectRatioPage.h"
#include "settings/KeyedWidgets.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace marvolan {

class AppModel;
class DisplaySilhouette;

class AspectRatioSettingsView : public QWidget {
public:
    AspectRatioSettingsView(AppModel& model, const AspectRatioPage& page,
                            QWidget* parent = nullptr);
    ~AspectRatioSettingsView() override;

    void setPage(const AspectRatioPage& page);
    const AspectRatioProfile& profile() const { return profile_; }

    // For tests and assistive technology: the add menu and the row of a grid.
    QMenu* addMenu() const { return addMenu_; }
    QWidget* rowOf(const Uuid& gridID) const;
    QPushButton* removeRatioButton() const { return removeRatio_; }

    class MenuRow;
    class DisplayRow;

private:
    void buildHeader(QVBoxLayout& page);
    void buildDisplaysBox(QVBoxLayout& page);
    void buildMenuBlock(QVBoxLayout& page);
    void updateDisplays(const AspectRatioPage& page);
    void updateAddMenu(const AspectRatioPage& page);
    void updateMenuRows(const AspectRatioPage& page);

    AppModel& model_;
    AspectRatioProfile profile_;

    DisplaySilhouette* silhouette_ = nullptr;
    QLabel* ratio_ = nullptr;
    QLabel* usage_ = nullptr;
    QPushButton* removeRatio_ = nullptr;

    QVBoxLayout* displaysLayout_ = nullptr;
    QWidget* noDisplays_ = nullptr;
    KeyedWidgets<std::string, DisplayRow> displayRows_;
    std::vector<QWidget*> dividers_;

    QPushButton* addLayout_ = nullptr;
    QMenu* addMenu_ = nullptr;
    std::vector<Uuid> addMenuGrids_;
    QVBoxLayout* menuLayout_ = nullptr;
    QLabel* sectionTitles_[2] = {nullptr, nullptr};
    KeyedWidgets<Uuid, MenuRow> menuRows_;
    std::size_t shownFirstSection_ = 0; // rows above the second section's title
};

} // namespace marvolan
