#pragma once

#include "platform/AXPlatform.h"

namespace marvolan {

// The bound of each message sent from a worker thread, and of the few short
// reads made on the main thread.
inline constexpr double kWorkerMessagingTimeout = 0.25;
inline constexpr double kMainThreadMessagingTimeout = 0.1;

// Sets a handle's messaging time-out for a scope and sets it back to 0 (the
// default) on every way out, a thrown error included.
class ScopedMessagingTimeout {
public:
    ScopedMessagingTimeout(AXPlatform& platform, AXUIElement element, double seconds)
        : platform_(platform)
        , element_(std::move(element)) {
        platform_.setMessagingTimeout(element_, seconds);
    }
    ~ScopedMessagingTimeout() { platform_.setMessagingTimeout(element_, 0); }
    ScopedMessagingTimeout(const ScopedMessagingTimeout&) = delete;
    ScopedMessagingTimeout& operator=(const ScopedMessagingTimeout&) = delete;

private:
    AXPlatform& platform_;
    AXUIElement element_;
};

} // namespace marvolan
