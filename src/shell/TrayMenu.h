#pragma once

#include "shell/StatusMenu.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace marvolan {

class TrayWatcher;

// The status item: a tray icon named "Marvolan" whose menu is one QMenu kept
// for the whole run. The icon is made only once a tray exists; while none
// does, after a grace period, a small window "Marvolan" offers the same
// menu, and closes when a tray appears. A tray that goes away later is
// treated alike: the window stands in after the same wait.
//
// Key hints (Ctrl+Q) are shown only where they work: in the menus Qt draws
// here, which act on them while open; a menu a tray host draws from the
// exported rows gets none.
//
// A QMenu cleared inside its own action's handler takes the action away
// under Qt's feet, and replacing it while it is open closes it under the
// pointer: new rows are therefore applied on a later turn of the event loop,
// and while the menu is open only after it has closed.
class TrayMenu final : public QObject, public StatusMenu {
public:
    static constexpr int kFallbackDelayMilliseconds = 5000;

    explicit TrayMenu(QObject* parent = nullptr);
    ~TrayMenu() override;

    void create(Activation onActivate) override;
    void present(const MenuModel& menu) override;
    // The badged icon and the label as the tooltip.
    void setBadge(const std::string& label) override;

    // A second start of the program: without a tray the window shows again.
    void reveal();

    QMenu* menu() const { return menu_; }
    // Whether a tray of the kind the icon uses is there now.
    bool hasTray() const;
    QSystemTrayIcon* trayIcon() const { return icon_; }
    QWidget* fallbackWindow() const { return fallback_.data(); }
    // The tray icon's drawing.
    static QIcon statusIcon(bool badged = false);
    const std::string& badge() const { return badge_; }

protected:
    // The hinted keys while one of the menus is open.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleApply();
    void apply();
    void rebuild(const MenuModel& menu);
    void fill(QMenu& menu, const std::vector<MenuRow>& rows);
    static void syncChecks(QMenu& menu, const std::vector<MenuRow>& rows);
    void trayAvailabilityChanged(bool available);
    void makeIcon();
    void showFallbackWindow();
    // The icon's tip: the badge's label while there is one.
    QString toolTip() const;

    Activation onActivate_;
    QMenu* menu_ = nullptr;
    std::vector<QPointer<QMenu>> submenus_;
    // The rows that show a key, in the menus of the current rows.
    std::vector<QPointer<QAction>> hinted_;
    // A tray host draws the menu from its exported rows.
    bool exportsMenu_ = false;
    QSystemTrayIcon* icon_ = nullptr;
    TrayWatcher* watcher_ = nullptr;
    QPointer<QWidget> fallback_;
    QTimer fallbackTimer_;
    std::optional<MenuModel> pending_;
    // What the menu holds now: an equal model is not built again.
    std::optional<MenuModel> shown_;
    bool applyQueued_ = false;
    std::string badge_;
};

} // namespace marvolan
