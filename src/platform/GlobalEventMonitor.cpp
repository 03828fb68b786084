/*
 * Routes each event to the monitors whose mask includes its kind, and works out the union of kinds
 * still wanted. The fake monitor delegates to the same bookkeeping and logs that union as monitors
 * come and go.
 */
#include "platform/GlobalEventMonitor.h"

namespace marvolan {

unsigned maskOf(GlobalEvent::Kind kind) {
    switch (kind) {
    case GlobalEvent::Kind::mouseDown:
        return kMouseDownEvents;
    case GlobalEvent::Kind::mouseUp:
        return kMouseUpEvents;
    case GlobalEvent::Kind::mouseMoved:
        return kMouseMovedEvents;
    case GlobalEvent::Kind::keyDown:
        return kKeyDownEvents;
    case GlobalEvent::Kind::keyUp:
        return kKeyUpEvents;
    }
    // Reached only by a value outside the enum; a zero bit matches no monitor.
    return 0;
}

GlobalEventMonitor::Token GlobalEventMonitors::add(unsigned mask,
                                                   GlobalEventMonitor::Handler handler) {
    return entries_.add(Entry{mask, std::move(handler)});
}

bool GlobalEventMonitors::remove(GlobalEventMonitor::Token token) {
    return entries_.remove(token);
}

unsigned GlobalEventMonitors::mask() const {
    // Computed afresh from the entries, because monitors may share a kind: removing one must not
    // clear a bit another still needs.
    unsigned mask = 0;
    entries_.forEach([&](const Entry& entry) { mask |= entry.mask; });
    return mask;
}

void GlobalEventMonitors::dispatch(const GlobalEvent& event) {
    const unsigned bit = maskOf(event.kind);
    entries_.visitSafely([&](Entry& entry) {
        if (entry.mask & bit) {
            entry.handler(event);
        }
    });
}

GlobalEventMonitor::Token FakeGlobalEventMonitor::addMonitor(unsigned mask, Handler handler) {
    const auto token = monitors_.add(mask, std::move(handler));
    maskHistory.push_back(monitors_.mask());
    return token;
}

void FakeGlobalEventMonitor::removeMonitor(Token token) {
    // A token that removes nothing adds no history entry.
    if (monitors_.remove(token)) {
        maskHistory.push_back(monitors_.mask());
    }
}

} // namespace marvolan
