/*
 * Puts single key presses or releases on an xcb connection as raw XTEST requests, with the keycode
 * looked up from a keysym. Check hasXTest() first, because xcb shuts down a connection that sends
 * a request for an absent extension. A full keystroke takes two fakeKey() calls, and both stay in
 * xcb's output buffer until the connection is flushed.
 */
#pragma once

// Key presses injected into the X server (XTEST), as a keyboard's arrive.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>

namespace marvolan::bench {

// XTEST's FakeInput, sent without its client library: the request is fixed.
inline xcb_extension_t xtest{"XTEST", 0};
struct FakeInputRequest {
    std::uint8_t majorOpcode = 0; // filled by xcb
    std::uint8_t minorOpcode = 2;
    std::uint16_t length = 0; // filled by xcb
    std::uint8_t type = 0;
    std::uint8_t detail = 0;
    std::uint16_t pad0 = 0;
    std::uint32_t time = 0;
    std::uint32_t root = 0;
    std::uint8_t pad1[8] = {};
    std::int16_t rootX = 0;
    std::int16_t rootY = 0;
    std::uint8_t pad2[7] = {};
    std::uint8_t deviceId = 0;
};
static_assert(sizeof(FakeInputRequest) == 36);

inline bool hasXTest(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xtest);
    return extension && extension->present;
}

inline void fakeKey(xcb_connection_t* connection, bool press, xcb_keycode_t keycode) {
    FakeInputRequest request;
    request.type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    request.detail = keycode;
    // xcb_send_request() uses the two iovecs before the pointer it is given, so the data sits at
    // index 2.
    iovec parts[4] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    const xcb_protocol_request_t protocol{1, &xtest, 2, 1};
    xcb_send_request(connection, 0, parts + 2, &protocol);
}

// Takes the first of the keysym's keycodes, or 0 if it has none; the list is the caller's to free.
inline xcb_keycode_t keycodeOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    return code;
}

} // namespace marvolan::bench
