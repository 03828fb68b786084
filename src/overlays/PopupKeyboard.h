#pragma once

#include "overlays/PopupKeys.h"

#include <functional>
#include <memory>
#include <set>
#include <utility>

class QWidget;

namespace marvolan {

// The keyboard held for a panel that never takes focus, so that the window
// under it stays the focused one while the panel reads the keys. Main thread.
class PopupKeyboard {
public:
    using PressHandler = std::function<void(const KeyPress&)>;
    using ReleaseHandler = std::function<void(const KeyPress&)>;
    using TakenHandler = std::function<void(bool taken)>;

    virtual ~PopupKeyboard() = default;
    // Takes the keyboard for the shown panel; answers once through `taken`,
    // at once or later. While held, every key press goes to `pressed`, except
    // presses of keys that were already down when it was taken, until they
    // are released; every key release goes to `released`. A new take
    // replaces the handlers of the last.
    virtual void take(QWidget& panel, PressHandler pressed, ReleaseHandler released,
                      TakenHandler taken) = 0;
    // Gives the keyboard back; nothing when it is not held. A take still
    // trying gives up without answering.
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
    // Whether the key is down now, the keyboard held or not.
    virtual bool isKeyDown(std::uint8_t keycode) = 0;
};

// The keyboard as a test drives it.
class FakePopupKeyboard final : public PopupKeyboard {
public:
    void take(QWidget&, PressHandler pressed, ReleaseHandler released,
              TakenHandler taken) override {
        ++takes;
        pressed_ = std::move(pressed);
        released_ = std::move(released);
        if (answerAtOnce) {
            held_ = succeeds;
            taken(succeeds);
        } else {
            pendingAnswer_ = std::move(taken);
        }
    }
    void release() override {
        held_ = false;
        pendingAnswer_ = nullptr;
    }
    bool isHeld() const override { return held_; }
    bool isKeyDown(std::uint8_t keycode) override {
        if (justBeforeReading) {
            justBeforeReading();
        }
        const bool down = down_.contains(keycode);
        if (justAfterReading) {
            justAfterReading();
        }
        return down;
    }

    // Answers a take that was left waiting.
    void answer(bool taken) {
        if (auto answer = std::exchange(pendingAnswer_, nullptr)) {
            held_ = taken;
            answer(taken);
        }
    }
    // A key press while held; dropped otherwise, as the server would send it
    // elsewhere.
    void press(std::uint32_t keysym, std::uint16_t state = 0, std::uint8_t keycode = 0) {
        down_.insert(keycode);
        if (held_ && pressed_) {
            pressed_(KeyPress{keycode, keysym, state});
        }
    }
    // A key release; seen only while held.
    void keyUp(std::uint32_t keysym, std::uint16_t state = 0, std::uint8_t keycode = 0) {
        down_.erase(keycode);
        if (held_ && released_) {
            released_(KeyPress{keycode, keysym, state});
        }
    }

    bool succeeds = true;
    bool answerAtOnce = true;
    int takes = 0;
    // What happens on the desktop just before and just after a key's state
    // is read (a key going up).
    std::function<void()> justBeforeReading;
    std::function<void()> justAfterReading;

private:
    PressHandler pressed_;
    ReleaseHandler released_;
    TakenHandler pendingAnswer_;
    std::set<std::uint8_t> down_;
    bool held_ = false;
};

} // namespace marvolan
