#pragma once

#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace marvolan {

// The number of each window's latest write, so that a reading of a window
// can tell whether it was written since: a write the manager has not carried
// out yet shows in no event. Numbers only grow. The windows kept are
// bounded: once there are too many, they are forgotten and every window
// counts as written up to the latest number given then, which only makes
// readings look older than they are.
class WindowWrites final {
public:
    static constexpr std::size_t kMaxWindows = 4096;

    void wrote(xcb_window_t window, std::uint64_t number) {
        std::lock_guard lock(lock_);
        if (latest_.size() >= kMaxWindows && !latest_.contains(window)) {
            for (const auto& [forgotten, at] : latest_) {
                forgottenThrough_ = std::max(forgottenThrough_, at);
            }
            latest_.clear();
        }
        std::uint64_t& at = latest_[window];
        at = std::max(at, number);
    }

    // The number of the window's latest write, or one at least as high; 0
    // for a window never written.
    std::uint64_t latest(xcb_window_t window) const {
        std::lock_guard lock(lock_);
        const auto found = latest_.find(window);
        return found == latest_.end() ? forgottenThrough_
                                      : std::max(found->second, forgottenThrough_);
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<xcb_window_t, std::uint64_t> latest_;
    std::uint64_t forgottenThrough_ = 0;
};

} // namespace marvolan
