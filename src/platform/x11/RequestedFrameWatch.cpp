#include "platform/x11/RequestedFrameWatch.h"

#include <cmath>
#include <cstdlib>
#include <poll.h>

namespace marvolan {

namespace {

// Windows whose events are selected before the set starts again (selecting
// once more is harmless); also the most writes awaited at once.
constexpr std::size_t kMaxWatchedWindows = 4096;

} // namespace

XcbConnection* RequestedFrameWatch::watcher() {
    if (!opened_) {
        opened_ = true;
        watcher_ = connection_.openAnother();
        if (watcher_) {
            // Frames are children of the root: their moves wake a wait too.
            const std::uint32_t frames[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
            xcb_change_window_attributes(watcher_->raw(), watcher_->root(), XCB_CW_EVENT_MASK,
                                         frames);
        }
    }
    return watcher_ && !watcher_->hasError() ? watcher_.get() : nullptr;
}

void RequestedFrameWatch::willWrite(const std::vector<xcb_window_t>& windows) {
    std::lock_guard lock(lock_);
    XcbConnection* watching = watcher();
    if (!watching) {
        return;
    }
    bool selected = false;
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
        const std::uint32_t client[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(watching->raw(), window, XCB_CW_EVENT_MASK, client);
        selected = true;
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
    std::lock_guard lock(lock_);
    if (!watcher()) {
        return;
    }
    if (!waiting_) {
        readEvents(); // answers to earlier writes are not this one's
    }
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

bool RequestedFrameWatch::reached(xcb_window_t window, const Rect& frame) {
    std::lock_guard lock(lock_);
    const auto found = requests_.find(window);
    if (found == requests_.end() || found->second.changedState || !standsAt(found->second, frame)) {
        return false;
    }
    requests_.erase(found);
    return true;
}

std::optional<Rect> RequestedFrameWatch::settled(xcb_window_t window, std::optional<Rect> frame,
                                                 std::uint64_t handledThrough,
                                                 const Reread& reread) {
    std::unique_lock lock(lock_);
    while (true) {
        if (!watcher()) {
            requests_.clear();
            return frame;
        }
        const auto found = requests_.find(window);
        if (found == requests_.end()) {
            return frame;
        }
        const Request& request = found->second;
        const bool handled = handledThrough >= request.sequence ||
                             answers_[window] - request.answersAt >= request.writes;
        if (!frame || handled || standsAt(request, *frame) || Clock::now() >= request.deadline) {
            requests_.erase(found);
            return frame;
        }
        waitForEvent(lock, request.deadline);
        lock.unlock();
        frame = reread();
        lock.lock();
    }
}

void RequestedFrameWatch::readEvents() {
    xcb_connection_t* c = watcher_->raw();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // The client's own events only: a frame's move says nothing of
            // whether the manager is done with the client.
            if (notify->event == notify->window && selected_.contains(notify->window)) {
                ++answers_[notify->window];
            }
        }
        std::free(event);
    }
    if (answers_.size() > kMaxWatchedWindows) {
        std::erase_if(answers_,
                      [&](const auto& entry) { return !requests_.contains(entry.first); });
    }
    ++eventRounds_;
    eventsRead_.notify_all();
}

void RequestedFrameWatch::waitForEvent(std::unique_lock<std::mutex>& lock,
                                       Clock::time_point deadline) {
    const std::uint64_t round = eventRounds_;
    if (waiting_) {
        eventsRead_.wait_until(lock, deadline, [&] { return eventRounds_ != round; });
        return;
    }
    waiting_ = true;
    const int fd = xcb_get_file_descriptor(watcher_->raw());
    lock.unlock();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd, POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
    lock.lock();
    waiting_ = false;
    readEvents();
}

} // namespace marvolan
