/*
 * Keeps one answer, whether a usable tray is there, and emits availabilityChanged when it flips.
 * start() sets up both sources: D-Bus signals lead to an asynchronous property query that ends in
 * setStatusNotifierHost(), while X events and a poll timer lead to a blocking selection query that
 * ends in setXEmbedOwner(). Both store their result and call report(), the single place that
 * emits. follow() narrows the answer to one kind, and has() then ignores the other.
 */
#include "shell/TrayWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace marvolan {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// xcb hands out replies allocated with malloc, so they are released with free, on early returns
// too.
template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

void disconnectX(xcb_connection_t* connection) {
    if (connection) {
        xcb_disconnect(connection);
    }
}

} // namespace

TrayWatcher::TrayWatcher(QObject* parent)
    : QObject(parent)
    , x_(nullptr, &disconnectX) {
    selectionPoll_.setInterval(kSelectionPollMilliseconds);
    connect(&selectionPoll_, &QTimer::timeout, this, &TrayWatcher::checkXEmbedSelection);
}

TrayWatcher::~TrayWatcher() = default;

bool TrayWatcher::has(Kind kind) const {
    return kind == Kind::statusNotifier ? watchesStatusNotifier_ && statusNotifierHost_
                                        : watchesXEmbed_ && xembedOwner_ != XCB_NONE;
}

bool TrayWatcher::isAvailable() const {
    return has(Kind::statusNotifier) || has(Kind::xembed);
}

void TrayWatcher::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The signals are connected before the first question is asked; in the other order a host
        // registering in between would be missed.
        serviceWatcher_ = new QDBusServiceWatcher(kWatcherService, bus,
                                                  QDBusServiceWatcher::WatchForRegistration |
                                                      QDBusServiceWatcher::WatchForUnregistration,
                                                  this);
        connect(serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this,
                &TrayWatcher::askStatusNotifierHost);
        connect(serviceWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                &TrayWatcher::statusNotifierGone);
        // Neither signal is taken as the answer itself: one host may leave while another stays, so
        // the property is asked anew.
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            bus.connect(kWatcherService, kWatcherPath, kWatcherService, QString::fromLatin1(signal),
                        this, SLOT(askStatusNotifierHost()));
        }
        askStatusNotifierHost();
    } else {
        // Without a bus no answer will come, and report() would go on holding back an XEmbed tray.
        statusNotifierAnswered_ = true;
    }

    // Only Qt's X11 platform can dock in an XEmbed tray. It is watched on a
    // connection of this watcher's own: the event mask set on the tray's
    // window is then its own, never one Qt set.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    int screen = 0;
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the failed connection still has to be released.
    x_.reset(xcb_connect(nullptr, &screen));
    if (xcb_connection_has_error(x_.get())) {
        x_.reset();
        return;
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    // The 0 lets the server create the atom if it does not exist yet, so a tray started later is
    // found under it.
    Owned<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            x_.get(),
            xcb_intern_atom(x_.get(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atom) {
        x_.reset();
        return;
    }
    selectionAtom_ = atom->atom;
    xEvents_ = new QSocketNotifier(xcb_get_file_descriptor(x_.get()), QSocketNotifier::Read, this);
    connect(xEvents_, &QSocketNotifier::activated, this, &TrayWatcher::readXEvents);
    checkXEmbedSelection();
}

void TrayWatcher::follow(Kind kind) {
    watchesStatusNotifier_ = kind == Kind::statusNotifier;
    watchesXEmbed_ = kind == Kind::xembed;
    if (!watchesXEmbed_) {
        selectionPoll_.stop();
    }
    // Narrowing can change the answer by itself: with just an XEmbed tray there, following
    // statusNotifier turns a reported true into false.
    report();
}

// ---- StatusNotifierItem ------------------------------------------------------

void TrayWatcher::askStatusNotifierHost() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    message << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
    // An answer counts if its question is still the latest. If question 1 is out when the service
    // vanishes, statusNotifierGone() moves the counter to 2, and a late yes to question 1 is
    // dropped.
    const unsigned question = ++hostQuestion_;
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (question != hostQuestion_) {
                    return;
                }
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // A watcher that is gone answers with an error: no host.
                setStatusNotifierHost(!reply.isError() && reply.value().variant().toBool());
            });
}

void TrayWatcher::statusNotifierGone() {
    ++hostQuestion_;
    setStatusNotifierHost(false);
}

void TrayWatcher::setStatusNotifierHost(bool present) {
    statusNotifierHost_ = present;
    statusNotifierAnswered_ = true;
    report();
}

// ---- XEmbed ------------------------------------------------------------------

void TrayWatcher::checkXEmbedSelection() {
    if (!x_ || !watchesXEmbed_) {
        return;
    }
    Owned<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(x_.get(), xcb_get_selection_owner(x_.get(), selectionAtom_),
                                      nullptr),
        &std::free);
    // A failed request counts as no owner, which keeps the poll running.
    setXEmbedOwner(reply ? reply->owner : XCB_NONE);
    // Waiting for the replies may have queued events that the socket will
    // not announce again.
    QMetaObject::invokeMethod(this, &TrayWatcher::readXEvents, Qt::QueuedConnection);
}

void TrayWatcher::setXEmbedOwner(unsigned owner) {
    if (owner != XCB_NONE && owner != xembedOwner_) {
        // Told when the tray's window goes; then asked whether another took
        // its place. Asked again after selecting: a window gone before the
        // selection took hold would never be reported.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x_.get(), owner, XCB_CW_EVENT_MASK, &mask);
        Owned<xcb_get_selection_owner_reply_t> again(
            xcb_get_selection_owner_reply(
                x_.get(), xcb_get_selection_owner(x_.get(), selectionAtom_), nullptr),
            &std::free);
        const unsigned now = again ? again->owner : XCB_NONE;
        // If A was found but B, also new, answers now, the call starts over with B, whose window
        // is selected and confirmed in turn before it is stored.
        if (now != owner) {
            setXEmbedOwner(now);
            return;
        }
    }
    xembedOwner_ = owner;
    // The server reports the end of a known owner, so the poll is needed just while there is none.
    // Starting a running timer restarts it: the next question comes a full interval after this
    // answer.
    if (owner == XCB_NONE && watchesXEmbed_) {
        selectionPoll_.start();
    } else {
        selectionPoll_.stop();
    }
    report();
}

void TrayWatcher::readXEvents() {
    if (!x_) {
        return;
    }
    bool ownerGone = false;
    // The top bit of response_type marks events sent by another client and is masked off before
    // the comparison. The caller has to free each event.
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_.get())) {
        // Errors (a window gone before its mask was set) need no answer.
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            ownerGone = ownerGone || destroyed->window == xembedOwner_;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(x_.get())) {
        // The display went away: nothing more to watch on it.
        delete xEvents_;
        xEvents_ = nullptr;
        selectionPoll_.stop();
        // Comes after the notifier is removed, since this closes the descriptor it listened on.
        x_.reset();
        xembedOwner_ = XCB_NONE;
        report();
        return;
    }
    if (ownerGone) {
        // Forgotten first: a new tray whose window got the same id would otherwise pass for one
        // already watched, and its events would not be selected.
        xembedOwner_ = XCB_NONE;
        checkXEmbedSelection();
    }
}

void TrayWatcher::report() {
    if (watchesStatusNotifier_ && !statusNotifierAnswered_) {
        return;
    }
    const bool available = isAvailable();
    if (available != reported_) {
        reported_ = available;
        Q_EMIT availabilityChanged(available);
    }
}

} // namespace marvolan
