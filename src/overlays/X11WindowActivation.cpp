/*
 * Reads the active window from the root's property and asks the window manager for another, over
 * Qt's connection. After the request is sent, a timer rereads the property until the window shows
 * as active or the wait runs out, and then the callback is queued. The callback does not say which
 * of the two happened; a caller that needs to know must ask activeWindow. Destroying the object
 * drops waiting callbacks uncalled.
 */
#include "overlays/X11WindowActivation.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

namespace marvolan {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    // The 0 above has the server create a missing name, so None comes back only when the request
    // fails.
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

qint64 monotonicMilliseconds() {
    // Started once, on first use, and shared by all later calls, so only differences between two
    // readings mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

std::shared_ptr<X11WindowActivation> X11WindowActivation::create() {
    xcb_connection_t* c = qtConnection();
    if (!c) {
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) {
        return nullptr;
    }
    return std::shared_ptr<X11WindowActivation>(new X11WindowActivation(c, screens.data->root));
}

X11WindowActivation::X11WindowActivation(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection)
    , root_(root) {}

std::optional<std::uint32_t> X11WindowActivation::activeWindow() {
    const xcb_atom_t property = atom(connection_, "_NET_ACTIVE_WINDOW");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, property, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    std::optional<std::uint32_t> window;
    // A missing property comes back with format 0 and no data, so both checks must pass before
    // four bytes are read.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
        // Managers may write window 0 when nothing is active; that becomes an empty result.
        if (value != XCB_WINDOW_NONE) {
            window = value;
        }
    }
    std::free(reply);
    return window;
}

void X11WindowActivation::activate(std::uint32_t window, std::function<void()> done) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection_, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // source: a pager, which managers obey
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The event goes to the root, where the manager listens with these masks; the message's window
    // field names the window to activate.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    poll(window, monotonicMilliseconds(), std::move(done));
}

void X11WindowActivation::poll(std::uint32_t window, qint64 started, std::function<void()> done) {
    // An empty result never equals a window, so polling goes on while nothing is active. Example:
    // if the check at 199 ms fails, the next one, some 5 ms later, gives up and still queues the
    // callback.
    if (activeWindow() == window || monotonicMilliseconds() - started >= kWaitMilliseconds) {
        // Later, never inside the caller's own call.
        QTimer::singleShot(0, &polls_, std::move(done));
        return;
    }
    QTimer::singleShot(kPollMilliseconds, &polls_, [this, window, started, done = std::move(done)] {
        // The lambda's captures are const, so the callback is copied into the next round.
        poll(window, started, done);
    });
}

void X11WindowActivation::keepAboveOutsideTaskbars(QWidget& window) {
    xcb_connection_t* c = qtConnection();
    if (!c) {
        return;
    }
    // Qt merges its own states into what the property holds when it maps.
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_ABOVE"),
                                 atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // winId creates the native window if there is none yet, so this works before the first show.
    // Replace discards any states already in the property, and the 3 must match the length of the
    // array.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 3, states);
    xcb_flush(c);
}

} // namespace marvolan
