#include "platform/x11/WindowManagerBarrier.h"

#include <algorithm>
#include <cstdlib>
#include <poll.h>
#include <thread>

namespace marvolan {

namespace {

// Concurrent readers share one barrier, so only one thread polls at a time.
constexpr auto kFirstPollInterval = std::chrono::microseconds(50);
constexpr auto kLongestPollInterval = std::chrono::microseconds(400);

} // namespace

bool WindowManagerBarrier::waitForFrameExtentsAnswer(Timeout timeout, xcb_window_t manager) {
    bool answered = false;
    {
        std::lock_guard lock(watcherLock_);
        XcbConnection* watching = watcher();
        answered = watching ? waitForAnswerEvent(*watching, timeout) : pollForAnswer(timeout);
    }
    std::lock_guard lock(lock_);
    if (probes_.manager != manager) {
        probes_ = {manager, 0, false};
    }
    probes_.answered = probes_.answered || answered;
    probes_.unanswered += answered ? 0 : 1;
    return answered;
}

bool WindowManagerBarrier::answersProbes(xcb_window_t manager) {
    std::lock_guard lock(lock_);
    return probes_.manager != manager || probes_.answered || probes_.unanswered < kUnansweredProbes;
}

bool WindowManagerBarrier::knowsWhetherAnswered(xcb_window_t manager) {
    std::lock_guard lock(lock_);
    return probes_.manager == manager &&
           (probes_.answered || probes_.unanswered >= kUnansweredProbes);
}

XcbConnection* WindowManagerBarrier::watcher() {
    if (!watcherOpened_) {
        watcherOpened_ = true;
        watcher_ = connection_.openAnother();
    }
    return watcher_ && !watcher_->hasError() ? watcher_.get() : nullptr;
}

// The probe belongs to a connection of its own that selects its property
// changes, so the answer wakes this thread the moment it arrives and no event
// is taken from the shared connection. The request itself still goes out on
// the shared connection, behind the writes it must cover.
bool WindowManagerBarrier::waitForAnswerEvent(XcbConnection& watcher, Timeout timeout) {
    xcb_connection_t* w = watcher.raw();
    // A fresh probe per barrier: a new window carries no stale answer, also
    // none the manager sends late for a barrier that gave up.
    const xcb_window_t probe = xcb_generate_id(w);
    const std::uint32_t attributes[] = {0, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(w, XCB_COPY_FROM_PARENT, probe, watcher.root(), -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, attributes);
    watcher.sync(); // the probe exists before the manager hears of it
    connection_.sendRootMessage(probe, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
    connection_.flush();
    const xcb_atom_t extents = connection_.atom("_NET_FRAME_EXTENTS");
    const auto deadline = Clock::now() + timeout;
    bool answered = false;
    while (!xcb_connection_has_error(w)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(w)) {
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                answered = answered || (notify->window == probe && notify->atom == extents &&
                                        notify->state == XCB_PROPERTY_NEW_VALUE);
            }
            std::free(event);
        }
        const auto left = deadline - Clock::now();
        if (answered || left <= Clock::duration::zero()) {
            break;
        }
        pollfd ready{xcb_get_file_descriptor(w), POLLIN, 0};
        ::poll(&ready, 1,
               static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    xcb_destroy_window(w, probe);
    xcb_flush(w);
    return answered;
}

// Without a watching connection: ask for the probe's property until it is
// there. Short sleeps keep the wait close to the manager's answer, which
// takes about a millisecond.
bool WindowManagerBarrier::pollForAnswer(Timeout timeout) {
    xcb_connection_t* c = connection_.raw();
    const xcb_window_t probe = xcb_generate_id(c);
    const std::uint32_t overrideRedirect[] = {0};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection_.root(), -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      overrideRedirect);
    connection_.sendRootMessage(probe, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
    connection_.flush();
    const xcb_atom_t extents = connection_.atom("_NET_FRAME_EXTENTS");
    const auto deadline = Clock::now() + timeout;
    auto interval = std::chrono::duration_cast<Clock::duration>(kFirstPollInterval);
    bool answered = false;
    while (!answered && !connection_.hasError()) {
        answered = connection_.property(probe, extents, 16).has_value();
        if (answered || Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(interval);
        interval = std::min<Clock::duration>(interval * 2, kLongestPollInterval);
    }
    xcb_destroy_window(c, probe);
    connection_.flush();
    return answered;
}

bool WindowManagerBarrier::waitForStableValue(
    const std::function<std::vector<std::uint32_t>()>& sample, Timeout timeout) {
    const auto deadline = Clock::now() + timeout;
    auto last = sample();
    auto stableSince = Clock::now();
    while (Clock::now() < deadline && !connection_.hasError()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto current = sample();
        if (current != last) {
            last = std::move(current);
            stableSince = Clock::now();
        } else if (Clock::now() - stableSince >= kSettleTime) {
            return true;
        }
    }
    return false;
}

std::uint64_t WindowManagerBarrier::recordWrite(xcb_window_t window, Write kind, Timeout timeout) {
    std::lock_guard lock(lock_);
    ++sent_;
    Written& written = written_[window];
    written.any = sent_;
    if (kind == Write::state) {
        written.state = sent_;
    }
    timeout_ = timeout;
    return sent_;
}

std::uint64_t WindowManagerBarrier::answeredThrough() {
    std::lock_guard lock(lock_);
    return answeredThrough_;
}

std::uint64_t WindowManagerBarrier::required(xcb_window_t window, Read read) const {
    if (window == XCB_WINDOW_NONE) {
        return sent_;
    }
    const auto found = written_.find(window);
    if (found == written_.end()) {
        return 0;
    }
    return read == Read::state ? found->second.state : found->second.any;
}

void WindowManagerBarrier::forgetCovered() {
    std::erase_if(written_, [&](const auto& entry) { return entry.second.any <= covered_; });
}

WindowManagerBarrier::Timeout WindowManagerBarrier::writeTimeout() {
    std::lock_guard lock(lock_);
    return timeout_;
}

bool WindowManagerBarrier::cover(xcb_window_t window, Read read, Timeout timeout,
                                 const Runner& barrier) {
    std::unique_lock lock(lock_);
    const std::uint64_t needed = required(window, read);
    if (covered_ >= needed) {
        return true;
    }
    const auto deadline = Clock::now() + timeout;
    while (covered_ < needed) {
        if (inFlight_) {
            // A barrier requested after our writes covers them: wait for it.
            // One requested before them does not: wait for it to end, then
            // start the next.
            const bool joins = inFlightCovers_ >= needed;
            const std::uint64_t generation = generation_;
            if (!finished_.wait_until(lock, deadline, [&] { return generation_ != generation; })) {
                return false;
            }
            if (joins) {
                return lastAnswered_;
            }
            continue;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        inFlight_ = true;
        inFlightCovers_ = sent_;
        std::vector<xcb_window_t> pending;
        for (const auto& [pendingWindow, written] : written_) {
            if (written.any > covered_ && pending.size() < kMaxTrackedWindows) {
                pending.push_back(pendingWindow);
            }
        }
        lock.unlock();
        bool answered = false;
        try {
            answered = barrier(pending, std::chrono::ceil<Timeout>(deadline - now));
        } catch (...) {
            lock.lock();
            inFlight_ = false;
            ++generation_;
            lastAnswered_ = false;
            finished_.notify_all();
            throw;
        }
        lock.lock();
        inFlight_ = false;
        // A barrier that gave up still ends the wait for these writes: reads
        // go on with what the server has, as they did after a time-out before.
        covered_ = std::max(covered_, inFlightCovers_);
        ++generation_;
        lastAnswered_ = answered;
        if (answered) {
            answeredThrough_ = std::max(answeredThrough_, inFlightCovers_);
        }
        forgetCovered();
        finished_.notify_all();
        return answered;
    }
    return true;
}

} // namespace marvolan
