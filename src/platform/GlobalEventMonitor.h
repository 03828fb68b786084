#pragma once

#include "platform/ListenerSet.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace marvolan {

// A mouse or key event anywhere on the desktop, as seen by a monitor that
// cannot swallow it: the application it was meant for gets it too.
struct GlobalEvent {
    enum class Kind { mouseDown, mouseUp, mouseMoved, keyDown, keyUp };
    Kind kind = Kind::mouseMoved;
    int button = 0;           // 1 left, 2 middle, 3 right, 8 and up extra buttons
    std::uint32_t keysym = 0; // for key events, unshifted
    std::uint8_t keycode = 0; // for key events, the window system's number of the key
    friend bool operator==(const GlobalEvent&, const GlobalEvent&) = default;
};

// The kinds a monitor asks for, as bits.
enum GlobalEventMask : unsigned {
    kMouseDownEvents = 1u << 0,
    kMouseUpEvents = 1u << 1,
    kMouseMovedEvents = 1u << 2,
    kKeyDownEvents = 1u << 3,
    kKeyUpEvents = 1u << 4,
};

unsigned maskOf(GlobalEvent::Kind kind);

// Monitors of global events. The window system is asked for a kind of event
// only while some monitor wants it, so a pointer moving over other programs
// costs nothing while no one listens. Handlers run on the main thread and may
// add or remove monitors, their own included.
class GlobalEventMonitor {
public:
    using Handler = std::function<void(const GlobalEvent&)>;
    using Token = std::uint64_t;

    virtual ~GlobalEventMonitor() = default;
    // Once it returns, the window system has the kinds selected: whatever
    // the program asks it afterwards, on any connection, is answered after
    // the selection, so an event that a later reading (the keys down, the
    // pointer) does not show yet is reported.
    virtual Token addMonitor(unsigned mask, Handler handler) = 0;
    // Unknown tokens are ignored.
    virtual void removeMonitor(Token token) = 0;
};

// The bookkeeping every backend shares: monitors by token, the union of
// their masks, and a dispatch that survives handlers changing the set.
class GlobalEventMonitors {
public:
    GlobalEventMonitor::Token add(unsigned mask, GlobalEventMonitor::Handler handler);
    bool remove(GlobalEventMonitor::Token token);
    unsigned mask() const;
    void dispatch(const GlobalEvent& event);

private:
    struct Entry {
        unsigned mask = 0;
        GlobalEventMonitor::Handler handler;
    };
    ListenerSet<Entry> entries_;
};

// Events sent by a test; records what the monitors asked for. A monitor
// hears every event sent from the moment it is added.
class FakeGlobalEventMonitor final : public GlobalEventMonitor {
public:
    Token addMonitor(unsigned mask, Handler handler) override;
    void removeMonitor(Token token) override;
    void send(const GlobalEvent& event) { monitors_.dispatch(event); }
    // The kinds the window system would be asked for now.
    unsigned selectedMask() const { return monitors_.mask(); }
    std::vector<unsigned> maskHistory; // after every change

private:
    GlobalEventMonitors monitors_;
};

} // namespace marvolan
