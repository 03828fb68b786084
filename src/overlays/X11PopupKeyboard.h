#pragma once

#include "overlays/PopupKeyboard.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace marvolan {

// An active keyboard grab on Qt's own connection: the server sends the keys
// to the connection that grabbed them, and Qt's is the one that has the
// panel's window. Taken after the panel is mapped; AlreadyGrabbed (another
// client's grab) and NotViewable (the map not yet done) are retried for
// 200 ms, and AlreadyGrabbed for as long as any key is down besides: the
// shortcut that opened the panel holds the keyboard through its passive grab
// until its key is released, however long the chord is held. Key events for
// the panel are handled before Qt sees them, so they never reach a focused
// window of this application.
class X11PopupKeyboard final : public PopupKeyboard, private QAbstractNativeEventFilter {
public:
    static constexpr int kRetryMilliseconds = 200;
    static constexpr int kRetryStepMilliseconds = 5;

    // Whether a refused grab is worth another try: `status` the server's
    // answer, `elapsedMilliseconds` since the take began, `keyDown` whether
    // any key is down now.
    static bool retries(int status, std::int64_t elapsedMilliseconds, bool keyDown);

    // Nothing when Qt does not run on X11.
    static std::shared_ptr<X11PopupKeyboard> create();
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
    explicit X11PopupKeyboard(xcb_connection_t* connection);
    void attempt(int generation);
    std::vector<std::uint8_t> keysDown();
    bool anyKeyDown();
    std::uint32_t keysymOf(std::uint8_t keycode, std::uint16_t state);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    xcb_connection_t* connection_;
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
