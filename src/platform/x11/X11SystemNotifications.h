#pragma once

#include "platform/SystemNotifications.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventReader.h"

#include <memory>

namespace marvolan {

// The desktop's notifications on X11, from a connection read on the main
// thread (one of its own, or the one the main thread's readers share): an
// application became active when the root's _NET_ACTIVE_WINDOW changes;
// control over windows may have changed when the root's
// _NET_SUPPORTING_WM_CHECK changes or the window manager's check window is
// destroyed (the manager quit, crashed or was replaced). Nothing else is
// selected, so an idle desktop sends nothing.
class X11SystemNotifications final : public SystemNotifications {
public:
    // Nothing when the display cannot be reached.
    static std::unique_ptr<X11SystemNotifications> open(const char* displayName = nullptr);
    explicit X11SystemNotifications(std::shared_ptr<XcbConnection> connection);

private:
    void handle(const xcb_generic_event_t& event);
    void watchCheckWindow();

    std::shared_ptr<XcbConnection> connection_;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t supportingCheck_ = XCB_ATOM_NONE;
    xcb_window_t checkWindow_ = XCB_WINDOW_NONE;
    std::unique_ptr<XcbEventReader> reader_;
};

} // namespace marvolan
