#include "platform/x11/WindowManagerBarrier.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace marvolan {

namespace {

// Concurrent readers share one barrier, so only one thread polls at a time.
constexpr auto kFirstPollInterval = std::chrono::microseconds(50);
constexpr auto kLongestPollInterval = std::chrono::microseconds(400);

// Probes kept on their way at most; older ones are given up.
constexpr std::size_t kMaxProbes = 16;

} // namespace

WindowManagerBarrier::~WindowManagerBarrier() {
    if (!watcher_) {
        return;
    }
    watcher_->unlisten(listening_);
    std::lock_guard lock(probesLock_);
    for (const Probe& probe : probes_) {
        xcb_destroy_window(watcher_->connection().raw(), probe.window);
    }
    watcher_->connection().flush();
}

bool WindowManagerBarrier::waitForFrameExtentsAnswer(Timeout timeout, xcb_window_t manager) {
    return waitForFrameExtentsAnswer(timeout, manager, {}) == Outcome::answered;
}

WindowManagerBarrier::Outcome WindowManagerBarrier::waitForFrameExtentsAnswer(Timeout timeout,
                                                                              xcb_window_t manager,
                                                                              const Stop& stop) {
    std::uint64_t covers = 0; // at least: the probe goes out after these writes
    {
        std::lock_guard lock(lock_);
        covers = sent_;
    }
    XcbEventStream* watching = watcher();
    Outcome outcome = Outcome::gaveUp;
    if (watching) {
        outcome = waitForAnswerEvent(*watching, timeout, manager, stop);
    } else if (pollForAnswer(timeout)) {
        outcome = Outcome::answered;
    }
    if (outcome == Outcome::stopped) {
        return outcome; // tells nothing of whether the manager answers
    }
    std::lock_guard lock(lock_);
    if (record_.manager != manager) {
        record_ = {manager, 0, false};
    }
    const bool answered = outcome == Outcome::answered;
    if (answered) {
        answeredThrough_ = std::max(answeredThrough_, covers);
    }
    record_.answered = record_.answered || answered;
    record_.unanswered += answered ? 0 : 1;
    return outcome;
}

bool WindowManagerBarrier::answersProbes(xcb_window_t manager) {
    std::lock_guard lock(lock_);
    return record_.manager != manager || record_.answered || record_.unanswered < kUnansweredProbes;
}

bool WindowManagerBarrier::knowsWhetherAnswered(xcb_window_t manager) {
    std::lock_guard lock(lock_);
    return record_.manager == manager &&
           (record_.answered || record_.unanswered >= kUnansweredProbes);
}

XcbEventStream* WindowManagerBarrier::watcher() {
    std::lock_guard lock(watcherLock_);
    if (!watcherOpened_) {
        watcherOpened_ = true;
        watcher_ = connection_.events();
        if (watcher_) {
            frameExtents_ = connection_.atom("_NET_FRAME_EXTENTS");
            listening_ =
                watcher_->listen([this](const xcb_generic_event_t& event) { noteAnswer(event); });
        }
    }
    return watcher_ && !watcher_->broken() ? watcher_.get() : nullptr;
}

void WindowManagerBarrier::noteAnswer(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
        return;
    }
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (notify.atom != frameExtents_ || notify.state != XCB_PROPERTY_NEW_VALUE) {
        return;
    }
    std::lock_guard lock(probesLock_);
    const auto answered = std::find_if(probes_.begin(), probes_.end(),
                                       [&](const Probe& p) { return p.window == notify.window; });
    if (answered == probes_.end()) {
        return;
    }
    // The manager handles requests in order: probes sent before this one
    // were handled too, whether or not their answers came.
    for (auto probe = probes_.begin(); probe <= answered; ++probe) {
        probe->answered = true;
    }
}

// The probe is a window of the stream's connection, which selects its
// property changes: the answer wakes the waiter the moment it arrives. A
// probe per barrier carries no stale answer, also none the manager sends
// late for a barrier that gave up. The request itself goes out on the shared
// connection, behind the writes it must cover.
WindowManagerBarrier::Outcome WindowManagerBarrier::waitForAnswerEvent(XcbEventStream& watcher,
                                                                       Timeout timeout,
                                                                       xcb_window_t manager,
                                                                       const Stop& stop) {
    XcbConnection& w = watcher.connection();
    std::uint64_t needed = 0;
    {
        std::lock_guard lock(lock_);
        needed = sent_;
    }
    const auto now = Clock::now();
    xcb_window_t probe = XCB_WINDOW_NONE;
    {
        std::lock_guard lock(probesLock_);
        // Given up (out of time and never answered), answered for fewer
        // writes than were sent since, or sent to another manager.
        std::erase_if(probes_, [&](const Probe& p) {
            const bool done =
                p.manager != manager || (p.answered ? p.covers < needed : p.deadline <= now);
            if (done) {
                xcb_destroy_window(w.raw(), p.window);
            }
            return done;
        });
        // For a reader that may stop early, one on its way that covers every
        // write sent so far serves, answered or not: a reader that stopped
        // left it there. Others ask the manager afresh, as a round trip to it
        // means to.
        const auto serving = std::find_if(probes_.begin(), probes_.end(),
                                          [&](const Probe& p) { return p.covers >= needed; });
        if (stop && serving != probes_.end()) {
            probe = serving->window;
        }
    }
    if (probe == XCB_WINDOW_NONE) {
        probe = sendProbe(watcher, manager, needed, now + timeout);
    }
    // Whether the probe was answered; nothing once it is no longer kept.
    const auto answer = [&]() -> std::optional<bool> {
        std::lock_guard lock(probesLock_);
        const auto found = std::find_if(probes_.begin(), probes_.end(),
                                        [&](const Probe& p) { return p.window == probe; });
        return found == probes_.end() ? std::nullopt : std::optional<bool>(found->answered);
    };
    Clock::time_point deadline = now + timeout;
    {
        std::lock_guard lock(probesLock_);
        for (const Probe& p : probes_) {
            if (p.window == probe) {
                deadline = std::min(deadline, p.deadline);
            }
        }
    }
    bool stopped = false;
    watcher.waitUntil(deadline, [&] {
        const auto answered = answer();
        if (!answered || *answered) {
            return true;
        }
        stopped = stop && stop();
        return stopped;
    });
    const auto answered = answer();
    if (answered && *answered) {
        return Outcome::answered;
    }
    if (stopped) {
        return Outcome::stopped; // the probe stays on its way
    }
    std::lock_guard lock(probesLock_);
    std::erase_if(probes_, [&](const Probe& p) {
        if (p.window != probe) {
            return false;
        }
        xcb_destroy_window(w.raw(), p.window);
        return true;
    });
    w.flush();
    return Outcome::gaveUp;
}

xcb_window_t WindowManagerBarrier::sendProbe(XcbEventStream& watcher, xcb_window_t manager,
                                             std::uint64_t covers, Clock::time_point deadline) {
    XcbConnection& w = watcher.connection();
    const xcb_window_t probe = xcb_generate_id(w.raw());
    const std::uint32_t attributes[] = {0, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(w.raw(), XCB_COPY_FROM_PARENT, probe, w.root(), -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, attributes);
    {
        std::lock_guard lock(probesLock_);
        if (probes_.size() >= kMaxProbes) {
            xcb_destroy_window(w.raw(), probes_.front().window);
            probes_.erase(probes_.begin());
        }
        probes_.push_back({probe, manager, covers, deadline, false});
    }
    watcher.sync(); // the probe exists before the manager hears of it
    connection_.sendRootMessage(probe, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
    connection_.flush();
    return probe;
}

void WindowManagerBarrier::probeAhead(xcb_window_t manager) {
    XcbEventStream* watching = watcher();
    if (!watching) {
        return;
    }
    std::uint64_t needed = 0;
    Timeout timeout{};
    {
        std::lock_guard lock(lock_);
        if (covered_ >= sent_) {
            return;
        }
        needed = sent_;
        timeout = timeout_;
    }
    const auto now = Clock::now();
    {
        std::lock_guard lock(probesLock_);
        if (std::any_of(probes_.begin(), probes_.end(), [&](const Probe& p) {
                return p.manager == manager && p.covers >= needed &&
                       (p.answered || p.deadline > now);
            })) {
            return;
        }
    }
    sendProbe(*watching, manager, needed, now + timeout);
}

void WindowManagerBarrier::wakeWaiters() {
    if (XcbEventStream* watching = openedWatcher()) {
        watching->notify();
    }
}

// Without a stream: ask for the probe's property until it is there. Short
// sleeps keep the wait close to the manager's answer, which takes about a
// millisecond.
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
    return waitForStableValue(sample, timeout, {}) == Outcome::answered;
}

WindowManagerBarrier::Outcome
WindowManagerBarrier::waitForStableValue(const std::function<std::vector<std::uint32_t>()>& sample,
                                         Timeout timeout, const Stop& stop) {
    const auto deadline = Clock::now() + timeout;
    auto last = sample();
    auto stableSince = Clock::now();
    while (Clock::now() < deadline && !connection_.hasError()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (stop && stop()) {
            return Outcome::stopped;
        }
        auto current = sample();
        if (current != last) {
            last = std::move(current);
            stableSince = Clock::now();
        } else if (Clock::now() - stableSince >= kSettleTime) {
            return Outcome::answered;
        }
    }
    return Outcome::gaveUp;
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
        // Every write is its window's latest or older: the latest unhandled
        // write of any window bounds what the read depends on.
        std::uint64_t needed = 0;
        for (const auto& entry : written_) {
            needed = std::max(needed, unhandled(entry.second));
        }
        return needed;
    }
    const auto found = written_.find(window);
    if (found == written_.end()) {
        return 0;
    }
    return read == Read::state ? found->second.state : unhandled(found->second);
}

std::uint64_t WindowManagerBarrier::unhandled(const Written& written) const {
    if (written.any > covered_ && written.any > written.confirmed) {
        return written.any;
    }
    // A state write is covered by a barrier only; a barrier that covers the
    // latest of them covers the earlier ones too.
    return written.state > covered_ ? written.state : 0;
}

void WindowManagerBarrier::confirm(xcb_window_t window, std::uint64_t through) {
    std::lock_guard lock(lock_);
    const auto found = written_.find(window);
    if (found == written_.end()) {
        return;
    }
    found->second.confirmed = std::max(found->second.confirmed, through);
    if (unhandled(found->second) == 0) {
        written_.erase(found);
    }
}

bool WindowManagerBarrier::coverByAnsweredProbe(std::uint64_t needed) {
    std::uint64_t answered = 0;
    {
        std::lock_guard probes(probesLock_);
        for (const Probe& probe : probes_) {
            if (probe.answered) {
                answered = std::max(answered, probe.covers);
            }
        }
    }
    if (answered < needed) {
        return false;
    }
    covered_ = std::max(covered_, answered);
    answeredThrough_ = std::max(answeredThrough_, answered);
    forgetCovered();
    return true;
}

void WindowManagerBarrier::forgetCovered() {
    std::erase_if(written_, [&](const auto& entry) { return entry.second.any <= covered_; });
}

WindowManagerBarrier::Timeout WindowManagerBarrier::writeTimeout() {
    std::lock_guard lock(lock_);
    return timeout_;
}

XcbEventStream* WindowManagerBarrier::openedWatcher() {
    std::lock_guard opened(watcherLock_);
    return watcher_ && !watcher_->broken() ? watcher_.get() : nullptr;
}

bool WindowManagerBarrier::waitFor(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                                   const std::function<bool()>& done) {
    XcbEventStream* watching = openedWatcher();
    if (!watching) {
        return finished_.wait_until(lock, deadline, done);
    }
    lock.unlock();
    watching->waitUntil(deadline, [&] {
        std::lock_guard held(lock_);
        return done();
    });
    lock.lock();
    return done();
}

bool WindowManagerBarrier::cover(xcb_window_t window, Read read, Timeout timeout,
                                 const Runner& barrier) {
    return cover(window, read, timeout,
                 [&](const std::vector<xcb_window_t>& pending, Timeout left, const Stop&) {
                     return barrier(pending, left) ? Outcome::answered : Outcome::gaveUp;
                 },
                 {}) == Outcome::answered;
}

WindowManagerBarrier::Outcome WindowManagerBarrier::cover(xcb_window_t window, Read read,
                                                          Timeout timeout,
                                                          const StoppableRunner& barrier,
                                                          const Stop& stop) {
    std::unique_lock lock(lock_);
    const std::uint64_t needed = required(window, read);
    if (covered_ >= needed) {
        return Outcome::answered;
    }
    const auto deadline = Clock::now() + timeout;
    while (covered_ < needed) {
        if (coverByAnsweredProbe(needed)) {
            return Outcome::answered;
        }
        if (inFlight_) {
            // A barrier requested after our writes covers them: wait for it.
            // One requested before them does not: wait for it to end, then
            // start the next. So does one its reader stopped.
            const bool joins = inFlightCovers_ >= needed;
            const std::uint64_t generation = generation_;
            bool stopped = false;
            if (!waitFor(lock, deadline, [&] {
                    stopped = stop && stop();
                    return generation_ != generation || stopped;
                })) {
                return Outcome::gaveUp;
            }
            if (generation_ == generation) {
                return Outcome::stopped;
            }
            if (joins && lastOutcome_ != Outcome::stopped) {
                return lastOutcome_;
            }
            continue;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return Outcome::gaveUp;
        }
        inFlight_ = true;
        inFlightCovers_ = sent_;
        std::vector<xcb_window_t> pending;
        for (const auto& [pendingWindow, written] : written_) {
            // Windows seen where they were asked to be need no watching.
            if (unhandled(written) != 0 && pending.size() < kMaxTrackedWindows) {
                pending.push_back(pendingWindow);
            }
        }
        lock.unlock();
        Outcome outcome = Outcome::gaveUp;
        const auto finish = [&] {
            lock.lock();
            inFlight_ = false;
            // A barrier that gave up still ends the wait for these writes:
            // reads go on with what the server has, as they did after a
            // time-out before. One that was stopped covers nothing.
            if (outcome != Outcome::stopped) {
                covered_ = std::max(covered_, inFlightCovers_);
            }
            ++generation_;
            lastOutcome_ = outcome;
            forgetCovered();
            finished_.notify_all();
            lock.unlock();
            if (XcbEventStream* watching = openedWatcher()) {
                watching->notify();
            }
            lock.lock();
        };
        try {
            outcome = barrier(pending, std::chrono::ceil<Timeout>(deadline - now), stop);
        } catch (...) {
            finish();
            throw;
        }
        finish();
        return outcome;
    }
    return Outcome::answered;
}

} // namespace marvolan
