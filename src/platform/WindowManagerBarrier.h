#pragma once

#include "platform/XcbConnection.h"

#include <chrono>
#include <functional>

namespace marvolan {

// Waits until the window manager has handled every request sent before.
// X11 writes are asynchronous and a refused or no-op write produces no event,
// so waiting for a change would hang; instead a request that the manager must
// answer is queued behind them: _NET_FRAME_EXTENTS is requested for a private,
// never-mapped probe window, and the answer arrives once the manager has
// worked through the requests before it. Managers without that request get a
// settle wait: the watched geometry unchanged for 20 ms.
class WindowManagerBarrier final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSettleTime{20};

    explicit WindowManagerBarrier(XcbConnection& connection)
        : connection_(connection) {}

    // True when the manager answered within the time-out.
    bool waitForFrameExtentsAnswer(std::chrono::milliseconds timeout);
    // True when sample() gave the same value for kSettleTime within the time-out.
    bool waitForStableValue(const std::function<std::vector<std::uint32_t>()>& sample,
                            std::chrono::milliseconds timeout);

private:
    XcbConnection& connection_;
};

} // namespace marvolan
