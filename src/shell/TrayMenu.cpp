#include "shell/TrayMenu.h"

#include "shell/TrayWatcher.h"
#include "widgets/AppIcon.h"
#include "widgets/Symbols.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace marvolan {

namespace {

// Theme icons standing in for the menu's symbols; the drawn symbol where the
// theme has none.
QIcon menuIcon(const std::string& symbol) {
    static const std::map<std::string, QString> themeNames{
        {"info.circle", QStringLiteral("help-about")},
        {"arrow.triangle.2.circlepath", QStringLiteral("system-software-update")},
        {"square.grid.2x2", QStringLiteral("view-grid")},
        {"rectangle.on.rectangle", QStringLiteral("video-display")},
        {"gearshape", QStringLiteral("preferences-system")},
    };
    if (symbol.empty()) {
        return {};
    }
    const auto found = themeNames.find(symbol);
    const QIcon drawn =
        Symbols::icon(symbol, QApplication::palette().color(QPalette::WindowText), 16);
    return found == themeNames.end() ? drawn : QIcon::fromTheme(found->second, drawn);
}

} // namespace

TrayMenu::TrayMenu(QObject* parent)
    : QObject(parent) {
    fallbackTimer_.setSingleShot(true);
    fallbackTimer_.setInterval(kFallbackDelayMilliseconds);
    connect(&fallbackTimer_, &QTimer::timeout, this, &TrayMenu::showFallbackWindow);
}

TrayMenu::~TrayMenu() {
    delete icon_;
    delete fallback_.data();
    delete menu_;
}

QIcon TrayMenu::statusIcon(bool badged) {
    return AppIcon::icon(badged);
}

void TrayMenu::create(Activation onActivate) {
    onActivate_ = std::move(onActivate);
    if (menu_) {
        return;
    }
    menu_ = new QMenu;
    menu_->setTitle(QStringLiteral("Marvolan"));
    menu_->installEventFilter(this);
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        if (pending_) {
            scheduleApply();
        }
    });
    watcher_ = new TrayWatcher(this);
    connect(watcher_, &TrayWatcher::availabilityChanged, this, &TrayMenu::trayAvailabilityChanged);
    watcher_->start();
    if (!watcher_->isAvailable()) {
        fallbackTimer_.start();
    }
}

void TrayMenu::present(const MenuModel& menu) {
    pending_ = menu;
    if (menu_ && !menu_->isVisible()) {
        scheduleApply();
    }
}

QString TrayMenu::toolTip() const {
    return badge_.empty() ? QStringLiteral("Marvolan") : QString::fromStdString(badge_);
}

void TrayMenu::setBadge(const std::string& label) {
    badge_ = label;
    if (icon_) {
        icon_->setIcon(statusIcon(!badge_.empty()));
        icon_->setToolTip(toolTip());
    }
}

void TrayMenu::scheduleApply() {
    if (applyQueued_) {
        return;
    }
    applyQueued_ = true;
    QMetaObject::invokeMethod(this, &TrayMenu::apply, Qt::QueuedConnection);
}

void TrayMenu::apply() {
    applyQueued_ = false;
    if (!menu_ || !pending_) {
        return;
    }
    if (menu_->isVisible()) {
        return; // again once it has closed
    }
    MenuModel menu = std::move(*pending_);
    pending_.reset();
    if (menu == shown_) {
        // A message that changes nothing in the menu, say: only a grid row
        // the user clicked may show a check of its own making.
        syncChecks(*menu_, menu.rows);
        return;
    }
    rebuild(menu);
    shown_ = std::move(menu);
}

void TrayMenu::rebuild(const MenuModel& menu) {
    menu_->clear();
    for (auto& submenu : submenus_) {
        delete submenu.data();
    }
    submenus_.clear();
    hinted_.clear();
    fill(*menu_, menu.rows);
}

void TrayMenu::syncChecks(QMenu& menu, const std::vector<MenuRow>& rows) {
    const QList<QAction*> actions = menu.actions();
    for (std::size_t i = 0; i < rows.size() && i < static_cast<std::size_t>(actions.size()); ++i) {
        const MenuRow& row = rows[i];
        QAction* action = actions[static_cast<qsizetype>(i)];
        if (row.kind == MenuRow::Kind::submenu) {
            if (auto* submenu = action->menu<QMenu*>()) {
                syncChecks(*submenu, row.children);
            }
        } else if (row.kind == MenuRow::Kind::item && row.action == MenuAction::selectGrid) {
            action->setChecked(row.checked);
        }
    }
}

namespace {

// Names from documents and the X server keep a "&" as it stands: Qt reads
// one as a keyboard mnemonic, in its own menus and in those a tray host draws.
QString plainTitle(const std::string& title) {
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void TrayMenu::fill(QMenu& menu, const std::vector<MenuRow>& rows) {
    for (const MenuRow& row : rows) {
        switch (row.kind) {
        case MenuRow::Kind::separator:
            menu.addSeparator();
            break;
        case MenuRow::Kind::submenu: {
            auto* submenu = new QMenu(plainTitle(row.title), menu_);
            submenu->setIcon(menuIcon(row.symbol));
            submenu->installEventFilter(this);
            submenus_.emplace_back(submenu);
            fill(*submenu, row.children);
            menu.addMenu(submenu);
            break;
        }
        case MenuRow::Kind::item: {
            QAction* action = menu.addAction(menuIcon(row.symbol), plainTitle(row.title));
            // A key shown beside a row must work: it does in the menus Qt
            // draws here (see eventFilter), never in one a tray host draws
            // from the exported rows.
            if (!row.shortcut.empty() && !exportsMenu_) {
                action->setShortcut(QKeySequence(QString::fromStdString(row.shortcut)));
                action->setShortcutVisibleInContextMenu(true);
                hinted_.emplace_back(action);
            }
            if (row.action == MenuAction::selectGrid) {
                action->setCheckable(true);
                action->setChecked(row.checked);
            }
            connect(action, &QAction::triggered, this, [this, row] {
                if (onActivate_) {
                    onActivate_(row);
                }
            });
            break;
        }
        }
    }
}

bool TrayMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QPointer<QAction>& action : hinted_) {
        if (action && action->isEnabled() && action->shortcut() == pressed) {
            // As a click on the row: the menu closes, then the row acts, on
            // a later turn, outside the menu's own key handling.
            if (auto* open = qobject_cast<QMenu*>(watched)) {
                open->hide();
            }
            menu_->hide();
            QMetaObject::invokeMethod(action.data(), &QAction::trigger, Qt::QueuedConnection);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TrayMenu::trayAvailabilityChanged(bool available) {
    if (!available) {
        // The tray went away: the window stands in after the same wait as
        // at a start without one.
        if (!fallback_ || !fallback_->isVisible()) {
            fallbackTimer_.start();
        }
        return;
    }
    fallbackTimer_.stop();
    if (fallback_) {
        fallback_->close();
        fallback_->deleteLater();
    }
    // A tray that returns takes the icon back by itself: Qt docks it in a
    // new XEmbed tray and registers it with a new StatusNotifierWatcher.
    if (!icon_) {
        makeIcon();
    }
}

void TrayMenu::makeIcon() {
    // Qt takes a StatusNotifierItem whenever a host is registered, and keeps
    // its choice: from now on only that kind of tray counts.
    const bool statusNotifier = watcher_->has(TrayWatcher::Kind::statusNotifier);
    watcher_->follow(statusNotifier ? TrayWatcher::Kind::statusNotifier
                                    : TrayWatcher::Kind::xembed);
    if (statusNotifier) {
        // The host draws the exported rows itself: no key hints there.
        exportsMenu_ = true;
        if (shown_) {
            menu_->hide();
            rebuild(*shown_);
        }
    }
    icon_ = new QSystemTrayIcon(statusIcon(!badge_.empty()));
    icon_->setToolTip(toolTip());
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && menu_ && !menu_->isVisible()) {
                    menu_->popup(QCursor::pos());
                }
            });
    icon_->show();
}

bool TrayMenu::hasTray() const {
    return watcher_ && watcher_->isAvailable();
}

void TrayMenu::reveal() {
    if (!hasTray()) {
        showFallbackWindow();
    }
}

void TrayMenu::showFallbackWindow() {
    if (hasTray() || !menu_) {
        return;
    }
    if (!fallback_) {
        auto* window = new QWidget;
        window->setWindowTitle(QStringLiteral("Marvolan"));
        auto* layout = new QVBoxLayout(window);
        auto* text = new QLabel(
            QObject::tr("No panel with a system tray is running. Marvolan's menu is here."));
        text->setWordWrap(true);
        layout->addWidget(text);
        auto* button = new QPushButton(QStringLiteral("Marvolan"));
        button->setMenu(menu_);
        layout->addWidget(button);
        window->resize(320, 120);
        fallback_ = window;
    }
    fallback_->show();
    fallback_->raise();
    fallback_->activateWindow();
}

} // namespace marvolan
