#pragma once

// What the session's window manager makes of its two monitors, for the cases
// that need a window on the second one.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace marvolan::testing {

// Whether the manager's desktop spans the whole root window. In the private
// session RIGHT is a monitor without an output, which xfwm4 does not count:
// it sizes its desktop to LEFT and keeps every window there, whoever asks.
inline bool managerSpansBothMonitors() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char name[] = "_NET_DESKTOP_GEOMETRY";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    bool spans = true; // a manager without the property leaves windows where asked
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_CARDINAL, 0, 2), nullptr);
        if (reply && xcb_get_property_value_length(reply) == 8) {
            const auto* size = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            spans = size[0] >= screen->width_in_pixels && size[1] >= screen->height_in_pixels;
        }
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return spans;
}

} // namespace marvolan::testing

#define MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE()                                             \
    if (!::marvolan::testing::managerSpansBothMonitors())                                          \
    GTEST_SKIP() << "the window manager keeps windows off the session's second monitor"
