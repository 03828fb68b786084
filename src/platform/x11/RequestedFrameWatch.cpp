#include "platform/x11/RequestedFrameWatch.h"

#include <cmath>
#include <cstdlib>

namespace marvolan {

namespace {

// Windows whose events are selected before the set starts again (selecting
// once more is harmless); also the most writes awaited at once.
constexpr std::size_t kMaxWatchedWindows = 4096;

} // namespace

RequestedFrameWatch::~RequestedFrameWatch() {
    if (watcher_) {
        watcher_->unlisten(listening_);
    }
}

XcbEventStream* RequestedFrameWatch::watcher() {
    std::lock_guard open(openLock_);
    if (!opened_) {
        opened_ = true;
        watcher_ = connection_.events();
        if (watcher_) {
            listening_ =
                watcher_->listen([this](const xcb_generic_event_t& event) { count(event); });
            // Frames are children of the root: their moves wake a wait too.
            watcher_->select(watcher_->connection().root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        }
    }
    return watcher_ && !watcher_->broken() ? watcher_.get() : nullptr;
}

void RequestedFrameWatch::count(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) != XCB_CONFIGURE_NOTIFY) {
        return;
    }
    const auto& notify = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
    std::lock_guard lock(lock_);
    ++eventCount_;
    // The client's own events only: a frame's move says nothing of whether
    // the manager is done with the client.
    if (notify.event == notify.window && selected_.contains(notify.window)) {
        ++answers_[notify.window];
    }
    if (answers_.size() > kMaxWatchedWindows) {
        std::erase_if(answers_,
                      [&](const auto& entry) { return !requests_.contains(entry.first); });
    }
}

void RequestedFrameWatch::willWrite(const std::vector<xcb_window_t>& windows) {
    XcbEventStream* watching = watcher();
    if (!watching) {
        return;
    }
    bool selected = false;
    {
        std::lock_guard lock(lock_);
        for (const xcb_window_t window : windows) {
            if (selected_.contains(window)) {
                continue;
            }
            if (selected_.size() >= kMaxWatchedWindows) {
                selected_.clear();
            }
            selected_.insert(window);
            // The client's own ConfigureNotify events, the synthetic ones a
            // manager sends for a request it kept or moved without resizing
            // included.
            selected =
                watching->select(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY).has_value() || selected;
        }
    }
    // The selections are in force before the writes go out on the other
    // connection: one round trip for all of them.
    if (selected) {
        watching->sync();
    }
}

void RequestedFrameWatch::wrote(xcb_window_t window, std::optional<Point> origin,
                                std::optional<Size> size, std::uint64_t sequence,
                                bool changedState) {
    if (!watcher()) {
        return;
    }
    std::lock_guard lock(lock_);
    const auto now = Clock::now();
    auto found = requests_.find(window);
    if (found == requests_.end() || found->second.deadline <= now) {
        if (requests_.size() >= kMaxWatchedWindows) {
            std::erase_if(requests_,
                          [&](const auto& entry) { return entry.second.deadline <= now; });
        }
        if (requests_.size() >= kMaxWatchedWindows) {
            return;
        }
        found = requests_.insert_or_assign(window, Request{}).first;
        // Answers to earlier writes are not this one's.
        found->second.answersAt = answers_[window];
        found->second.deadline = now + kBound;
    }
    Request& request = found->second;
    request.origin = origin ? origin : request.origin;
    request.size = size ? size : request.size;
    request.sequence = sequence;
    request.changedState = request.changedState || changedState;
    ++request.writes;
}

bool RequestedFrameWatch::standsAt(const Request& request, const Rect& frame) {
    const auto near = [](double a, double b) { return std::abs(a - b) <= kTolerance; };
    return (!request.origin ||
            (near(frame.minX(), request.origin->x) && near(frame.minY(), request.origin->y))) &&
           (!request.size || (near(frame.width(), request.size->width) &&
                              near(frame.height(), request.size->height)));
}

bool RequestedFrameWatch::awaits(xcb_window_t window) {
    std::lock_guard lock(lock_);
    return requests_.contains(window);
}

std::optional<std::uint64_t> RequestedFrameWatch::reached(xcb_window_t window, const Rect& frame) {
    std::lock_guard lock(lock_);
    const auto found = requests_.find(window);
    if (found == requests_.end() || found->second.changedState || !standsAt(found->second, frame)) {
        return std::nullopt;
    }
    const std::uint64_t latest = found->second.sequence;
    requests_.erase(found);
    return latest;
}

std::uint64_t RequestedFrameWatch::arrivals(xcb_window_t window) {
    std::lock_guard lock(lock_);
    const auto found = answers_.find(window);
    return found == answers_.end() ? 0 : found->second;
}

std::optional<Rect> RequestedFrameWatch::settled(xcb_window_t window, std::optional<Rect> frame,
                                                 std::uint64_t handledThrough,
                                                 const Reread& reread) {
    XcbEventStream* watching = watcher();
    std::unique_lock lock(lock_);
    // Whether the read may end with the frame given.
    const auto ends = [&](const std::optional<Rect>& read) {
        const auto found = requests_.find(window);
        if (found == requests_.end()) {
            return true;
        }
        const Request& request = found->second;
        const bool handled = handledThrough >= request.sequence ||
                             answers_[window] - request.answersAt >= request.writes;
        if (!read || handled || standsAt(request, *read) || Clock::now() >= request.deadline) {
            requests_.erase(found);
            return true;
        }
        return false;
    };
    if (!watching) {
        requests_.clear();
        return frame;
    }
    if (ends(frame)) {
        return frame;
    }
    while (true) {
        // The count is taken before the read, so that an event coming at any
        // time after the read wakes the wait; any ConfigureNotify counts,
        // since a frame's move may be the only sign.
        const std::uint64_t seen = eventCount_;
        const Clock::time_point deadline = requests_.at(window).deadline;
        lock.unlock();
        frame = reread();
        lock.lock();
        if (ends(frame)) {
            return frame;
        }
        lock.unlock();
        watching->waitUntil(deadline, [&] {
            std::lock_guard counted(lock_);
            return eventCount_ != seen;
        });
        lock.lock();
        if (watching->broken()) {
            requests_.erase(window);
            return frame;
        }
    }
}

} // namespace marvolan
