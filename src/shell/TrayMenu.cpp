#include "shell/TrayMenu.h"

#include "shell/TrayWatcher.h"
#include "widgets/Symbols.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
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
    // Two panes side by side in a rounded frame.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double line = std::max(1.0, size / 12.0);
        QPen pen(QColor(0xf2, 0xf2, 0xf2), line);
        painter.setPen(pen);
        painter.setBrush(QColor(0x30, 0x30, 0x30, 160));
        const QRectF frame(line, size * 0.2, size - 2 * line, size * 0.6);
        painter.drawRoundedRect(frame, size / 8.0, size / 8.0);
        painter.drawLine(QPointF(frame.center().x(), frame.top()),
                         QPointF(frame.center().x(), frame.bottom()));
        if (badged) {
            // A red dot in the top right corner, as desktops mark news.
            const double radius = size * 0.22;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xe0, 0x2b, 0x2b));
            painter.drawEllipse(QPointF(size - radius, radius), radius, radius);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TrayMenu::create(Activation onActivate) {
    onActivate_ = std::move(onActivate);
    if (menu_) {
        return;
    }
    menu_ = new QMenu;
    menu_->setTitle(QStringLiteral("Marvolan"));
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        if (pending_) {
            scheduleApply();
        }
    });
    watcher_ = new TrayWatcher(this);
    connect(watcher_, &TrayWatcher::available, this, &TrayMenu::trayAppeared);
    watcher_->start();
    if (!icon_) {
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
    menu_->clear();
    for (auto& submenu : submenus_) {
        delete submenu.data();
    }
    submenus_.clear();
    fill(*menu_, menu.rows);
    shown_ = std::move(menu);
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

void TrayMenu::fill(QMenu& menu, const std::vector<MenuRow>& rows) {
    for (const MenuRow& row : rows) {
        switch (row.kind) {
        case MenuRow::Kind::separator:
            menu.addSeparator();
            break;
        case MenuRow::Kind::submenu: {
            auto* submenu = new QMenu(QString::fromStdString(row.title), menu_);
            submenu->setIcon(menuIcon(row.symbol));
            submenus_.emplace_back(submenu);
            fill(*submenu, row.children);
            menu.addMenu(submenu);
            break;
        }
        case MenuRow::Kind::item: {
            QAction* action =
                menu.addAction(menuIcon(row.symbol), QString::fromStdString(row.title));
            if (!row.shortcut.empty()) {
                action->setShortcut(QKeySequence(QString::fromStdString(row.shortcut)));
                action->setShortcutVisibleInContextMenu(true);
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

void TrayMenu::trayAppeared() {
    fallbackTimer_.stop();
    if (fallback_) {
        fallback_->close();
        fallback_->deleteLater();
    }
    if (icon_) {
        return;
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

void TrayMenu::reveal() {
    if (!icon_) {
        showFallbackWindow();
    }
}

void TrayMenu::showFallbackWindow() {
    if (icon_ || !menu_) {
        return;
    }
    if (!fallback_) {
        auto* window = new QWidget;
        window->setWindowTitle(QStringLiteral("Marvolan"));
        window->setWindowIcon(statusIcon());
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
