/*
 * Watches the root window and the window manager's check window, and turns their events into the
 * base class's announcements. The constructor selects the root's events and looks up the check
 * window. After that handle() sorts what the reader delivers, and calls watchCheckWindow() again
 * whenever the manager's property changes, so checkWindow_ follows the manager now running.
 */
#include "platform/x11/X11SystemNotifications.h"

namespace marvolan {

std::unique_ptr<X11SystemNotifications> X11SystemNotifications::open(const char* displayName) {
    auto connection = XcbConnection::open(displayName);
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<X11SystemNotifications>(std::move(connection));
}

X11SystemNotifications::X11SystemNotifications(std::shared_ptr<XcbConnection> connection)
    : connection_(std::move(connection))
    , activeWindow_(connection_->atom("_NET_ACTIVE_WINDOW"))
    , supportingCheck_(connection_->atom("_NET_SUPPORTING_WM_CHECK")) {
    reader_ = std::make_unique<XcbEventReader>(
        connection_, [this](const xcb_generic_event_t& event) { handle(event); });
    // Selected before the check window is read, so a manager that starts between the two steps
    // still causes a property notice.
    reader_->select(connection_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    watchCheckWindow();
    reader_->drain();
}

void X11SystemNotifications::watchCheckWindow() {
    const auto check = connection_->values32(connection_->root(), "_NET_SUPPORTING_WM_CHECK", 1);
    const xcb_window_t window = check.empty() ? xcb_window_t{XCB_WINDOW_NONE} : check[0];
    // Already watched, or still none: selecting again would add nothing.
    if (window == checkWindow_) {
        return;
    }
    checkWindow_ = window;
    if (window != XCB_WINDOW_NONE) {
        // Its destruction is the manager's end; a window already gone makes
        // an error nobody waits for.
        reader_->select(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    connection_->flush();
}

void X11SystemNotifications::handle(const xcb_generic_event_t& event) {
    // The top bit only marks events sent by another client, so those are handled alike.
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (property.window != connection_->root()) {
            return;
        }
        if (property.atom == activeWindow_) {
            announceApplicationActivated();
        } else if (property.atom == supportingCheck_) {
            watchCheckWindow();
            announceAccessibilityChanged();
        }
    } else if (type == XCB_DESTROY_NOTIFY) {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (destroyed.window == checkWindow_ && checkWindow_ != XCB_WINDOW_NONE) {
            // Forgotten at once, so that a new manager whose check window reuses this id is not
            // mistaken for the one already watched.
            checkWindow_ = XCB_WINDOW_NONE;
            announceAccessibilityChanged();
        }
    }
}

} // namespace marvolan
