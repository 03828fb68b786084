#include "shell/TrayWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace marvolan {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

TrayWatcher::TrayWatcher(QObject* parent)
    : QObject(parent) {
    selectionPoll_.setInterval(kSelectionPollMilliseconds);
    connect(&selectionPoll_, &QTimer::timeout, this, &TrayWatcher::checkXEmbedSelection);
}

TrayWatcher::~TrayWatcher() = default;

void TrayWatcher::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        serviceWatcher_ = new QDBusServiceWatcher(kWatcherService, bus,
                                                  QDBusServiceWatcher::WatchForRegistration, this);
        connect(serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this,
                &TrayWatcher::askStatusNotifierHost);
        bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                    QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(askStatusNotifierHost()));
        askStatusNotifierHost();
    }
    if (xcb_connection_t* connection = qtConnection()) {
        const int screen = [] {
            const char* display = std::getenv("DISPLAY");
            const char* dot = display ? std::strrchr(display, '.') : nullptr;
            return dot ? std::atoi(dot + 1) : 0;
        }();
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr),
            &std::free);
        if (reply) {
            selectionAtom_ = reply->atom;
            checkXEmbedSelection();
            if (!available_) {
                selectionPoll_.start();
            }
        }
    }
}

void TrayWatcher::askStatusNotifierHost() {
    if (available_) {
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    message << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError() && reply.value().variant().toBool()) {
            found();
        }
    });
}

void TrayWatcher::checkXEmbedSelection() {
    xcb_connection_t* connection = qtConnection();
    if (available_ || !connection || selectionAtom_ == 0) {
        return;
    }
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection,
                                      xcb_get_selection_owner(connection, selectionAtom_), nullptr),
        &std::free);
    if (reply && reply->owner != XCB_NONE) {
        found();
    }
}

void TrayWatcher::found() {
    if (available_) {
        return;
    }
    available_ = true;
    selectionPoll_.stop();
    Q_EMIT available();
}

} // namespace marvolan
