/*
 * Grabs the X keyboard for a panel's window and passes the key events on to the panel's handlers.
 * A take makes a first attempt at once, and a refused one is either repeated by timer or reported
 * as failed. Each take and release raises the generation number, which makes timers left from an
 * earlier take do nothing. Once the grab holds, events for the panel's window go through the
 * held-key filter before the press handler sees them.
 */
#include "overlays/X11PopupKeyboard.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace marvolan {

namespace {

constexpr std::uint16_t kShiftMask = XCB_MOD_MASK_SHIFT;

} // namespace

std::shared_ptr<X11PopupKeyboard>
X11PopupKeyboard::create(std::shared_ptr<XcbConnection> connection) {
    if (!connection) {
        return nullptr;
    }
    return std::shared_ptr<X11PopupKeyboard>(new X11PopupKeyboard(std::move(connection)));
}

// The members are declared in this order, so owner_ is set before connection_ and reader_ use it.
X11PopupKeyboard::X11PopupKeyboard(std::shared_ptr<XcbConnection> connection)
    : owner_(std::move(connection))
    , connection_(owner_->raw())
    , reader_(std::make_unique<XcbEventReader>(
          owner_, [this](const xcb_generic_event_t& event) { handle(event); })) {}

X11PopupKeyboard::~X11PopupKeyboard() {
    release();
    // The reader's callback uses the key symbols, so the reader goes before they are freed.
    reader_.reset();
    if (symbols_) {
        xcb_key_symbols_free(symbols_);
    }
}

void X11PopupKeyboard::take(QWidget& panel, PressHandler pressed, ReleaseHandler released,
                            TakenHandler taken) {
    // Ends an earlier grab or a take still waiting, whose taken handler is dropped without a call.
    release();
    window_ = static_cast<xcb_window_t>(panel.winId());
    pressed_ = std::move(pressed);
    released_ = std::move(released);
    taken_ = std::move(taken);
    trying_.start();
    // The first attempt runs inside this call, so the taken handler may be called before take
    // returns.
    attempt(++generation_);
}

void X11PopupKeyboard::attempt(int generation) {
    if (generation != generation_ || window_ == XCB_WINDOW_NONE) {
        return; // released or taken anew meanwhile
    }
    // Waits for the server's answer. The 0 (owner_events) has all keys reported on the grab
    // window, the one handle compares with.
    xcb_grab_keyboard_reply_t* reply =
        xcb_grab_keyboard_reply(connection_,
                                xcb_grab_keyboard(connection_, 0, window_, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    // With no reply the status is -1, which is no grab status, so retries refuses it and the take
    // fails.
    const int status = reply ? reply->status : -1;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        held_ = true;
        heldKeys_.reset(keysDown());
        droppedPresses_ = 0;
        if (symbols_) {
            xcb_key_symbols_free(symbols_);
        }
        symbols_ = xcb_key_symbols_alloc(connection_); // the keymap as it is now
        // Emptied before the call, because the handler may itself release or take the keyboard and
        // so set these members anew.
        if (auto taken = std::exchange(taken_, nullptr)) {
            taken(true);
        }
        return;
    }
    // The keymap is queried only after AlreadyGrabbed, which spares the other answers a round
    // trip.
    if (retries(status, trying_.elapsed(),
                status == XCB_GRAB_STATUS_ALREADY_GRABBED && anyKeyDown())) {
        QTimer::singleShot(kRetryStepMilliseconds, &retries_,
                           [this, generation] { attempt(generation); });
        return;
    }
    window_ = XCB_WINDOW_NONE;
    pressed_ = nullptr;
    if (auto taken = std::exchange(taken_, nullptr)) {
        taken(false);
    }
}

bool X11PopupKeyboard::retries(int status, std::int64_t elapsedMilliseconds, bool keyDown) {
    if (status == XCB_GRAB_STATUS_ALREADY_GRABBED && keyDown) {
        return true; // a passive grab ends with its key's release
    }
    // Example: with no key down, AlreadyGrabbed is retried at 150 ms but not at 200. NotViewable
    // ends at 200 ms even while a key is down.
    const bool worthRetrying =
        status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_NOT_VIEWABLE;
    return worthRetrying && elapsedMilliseconds < kRetryMilliseconds;
}

void X11PopupKeyboard::release() {
    ++generation_;
    taken_ = nullptr;
    pressed_ = nullptr;
    window_ = XCB_WINDOW_NONE;
    if (held_) {
        held_ = false;
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        // The ungrab has no reply to wait for, so without the flush it could stay in the output
        // buffer and the keyboard would remain grabbed.
        xcb_flush(connection_);
    }
}

std::vector<std::uint8_t> X11PopupKeyboard::keysDown() {
    std::vector<std::uint8_t> down;
    xcb_query_keymap_reply_t* reply =
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
    if (!reply) {
        return down;
    }
    for (int byte = 0; byte < 32; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if (reply->keys[byte] & (1u << bit)) {
                // Bit 6 of byte 4 is key code 38; the highest, 31 * 8 + 7 = 255, still fits the
                // type.
                down.push_back(static_cast<std::uint8_t>(byte * 8 + bit));
            }
        }
    }
    std::free(reply);
    return down;
}

bool X11PopupKeyboard::anyKeyDown() {
    return !keysDown().empty();
}

bool X11PopupKeyboard::isKeyDown(std::uint8_t keycode) {
    const auto down = keysDown();
    return std::find(down.begin(), down.end(), keycode) != down.end();
}

// Only Shift picks another keysym; other modifiers change nothing here. The result is 0 without a
// key table or a keysym, and popupKeyFor gives nothing for 0.
std::uint32_t X11PopupKeyboard::keysymOf(std::uint8_t keycode, std::uint16_t state) {
    if (!symbols_) {
        return 0;
    }
    const xcb_keysym_t unshifted = xcb_key_symbols_get_keysym(symbols_, keycode, 0);
    if (state & kShiftMask) {
        // The second keysym of the group, where the key has one (Shift-Tab is
        // ISO_Left_Tab); letters have only their capital there.
        if (const xcb_keysym_t shifted = xcb_key_symbols_get_keysym(symbols_, keycode, 1)) {
            return shifted;
        }
    }
    return unshifted;
}

void X11PopupKeyboard::handle(const xcb_generic_event_t& event) {
    if (!held_) {
        return;
    }
    // The top bit marks events sent by a client and is not part of the type.
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY && symbols_) {
        xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(
                                                   const_cast<xcb_generic_event_t*>(&event)));
        return;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return;
    }
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(&event);
    if (key->event != window_) {
        return;
    }
    if (type == XCB_KEY_RELEASE) {
        heldKeys_.release(key->detail, key->time);
        if (released_) {
            // A copy, since the handler may start a new take, which replaces released_ while it
            // runs.
            auto handler = released_;
            handler(KeyPress{key->detail, keysymOf(key->detail, key->state), key->state});
        }
        return;
    }
    if (!heldKeys_.acceptPress(key->detail, key->time)) {
        ++droppedPresses_;
        return;
    }
    const KeyPress press{key->detail, keysymOf(key->detail, key->state), key->state};
    if (pressed_) {
        // The handler may release the keyboard or take it anew.
        auto handler = pressed_;
        handler(press);
    }
}

} // namespace marvolan
