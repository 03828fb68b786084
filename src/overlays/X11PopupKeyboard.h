#pragma once

#include "overlays/PopupKeyboard.h"
#include "platform/x11/XcbEventReader.h"

#include <QElapsedTimer>
#include <QObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace marvolan {

// An active keyboard grab on the panel's window, taken on the connection
// that holds the shortcuts' passive grabs (the main thread's). The shortcut
// that opened the panel holds the keyboard through its passive grab until its
// key is released; a grab from the same connection takes that grab over at
// once, so no key pressed after the panel shows can fall between the two
// grabs and reach the focused window. A grab from another connection could
// only follow the release, a moment (longer on a busy main thread) in which
// the keys went elsewhere and the panel stayed open without them.
// AlreadyGrabbed (another client's grab) and NotViewable are retried for
// 200 ms, and AlreadyGrabbed for as long as any key is down besides. Key
// events reported on the panel's window are handled here; the shortcut
// registry reads only those reported on the root, and Qt's connection sees
// none while the grab holds, so they never reach a focused window of this
// application.
class X11PopupKeyboard final : public PopupKeyboard {
public:
    static constexpr int kRetryMilliseconds = 200;
    static constexpr int kRetryStepMilliseconds = 5;

    // Whether a refused grab is worth another try: `status` the server's
    // answer, `elapsedMilliseconds` since the take began, `keyDown` whether
    // any key is down now.
    static bool retries(int status, std::int64_t elapsedMilliseconds, bool keyDown);

    // On the connection that holds the shortcuts' grabs; nothing without one.
    static std::shared_ptr<X11PopupKeyboard> create(std::shared_ptr<XcbConnection> connection);
    ~X11PopupKeyboard() override;

    void take(QWidget& panel, PressHandler pressed, ReleaseHandler released,
              TakenHandler taken) override;
    void release() override;
    bool isHeld() const override { return held_; }
    bool isKeyDown(std::uint8_t keycode) override;
    // Presses dropped since the last take because their key was down when
    // the keyboard was taken (for tests and diagnostics).
    int droppedPresses() const { return droppedPresses_; }

private:
    explicit X11PopupKeyboard(std::shared_ptr<XcbConnection> connection);
    void attempt(int generation);
    std::vector<std::uint8_t> keysDown();
    bool anyKeyDown();
    std::uint32_t keysymOf(std::uint8_t keycode, std::uint16_t state);
    void handle(const xcb_generic_event_t& event);

    std::shared_ptr<XcbConnection> owner_;
    xcb_connection_t* connection_;
    std::unique_ptr<XcbEventReader> reader_;
    xcb_key_symbols_t* symbols_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    PressHandler pressed_;
    ReleaseHandler released_;
    TakenHandler taken_;
    HeldKeys heldKeys_;
    QElapsedTimer trying_;
    QObject retries_; // the context of pending retries, gone with the keyboard
    int generation_ = 0;
    bool held_ = false;
    int droppedPresses_ = 0;
};

} // namespace marvolan
