#pragma once

#include "platform/GlobalEventMonitor.h"
#include "platform/x11/XcbEventReader.h"

#include <xcb/xcb_keysyms.h>

#include <memory>

namespace marvolan {

// Global events from XInput 2 raw events on the root window, on a connection
// read on the main thread. Raw events reach every client that asks, whoever
// holds a grab, and cannot be taken from the program they are meant for. Each
// kind is selected only while a monitor wants it. Wheel clicks (buttons 4 to 7) are
// not mouse downs; keys come as unshifted keysyms.
class X11GlobalEventMonitor final : public GlobalEventMonitor {
public:
    // On a new connection to the display of `like`; nothing without XInput 2.
    static std::unique_ptr<X11GlobalEventMonitor> open(const XcbConnection& like);
    // On a connection the main thread's readers share.
    static std::unique_ptr<X11GlobalEventMonitor> over(std::shared_ptr<XcbConnection> connection);
    ~X11GlobalEventMonitor() override;

    Token addMonitor(unsigned mask, Handler handler) override;
    void removeMonitor(Token token) override;

    // The kinds selected on the server now.
    unsigned selectedMask() const { return selected_; }

private:
    X11GlobalEventMonitor(std::shared_ptr<XcbConnection> connection, std::uint8_t opcode);
    void select(unsigned mask);
    void handle(const xcb_generic_event_t& event);

    XcbEventReader reader_;
    std::uint8_t opcode_;
    xcb_key_symbols_t* symbols_ = nullptr;
    GlobalEventMonitors monitors_;
    unsigned selected_ = 0;
};

// Whether a core button number is a wheel step rather than a click.
constexpr bool isWheelButton(std::uint32_t button) {
    return button >= 4 && button <= 7;
}

} // namespace marvolan
