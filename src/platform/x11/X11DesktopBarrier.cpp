#include "platform/x11/X11Desktop.h"

#include "platform/x11/X11DesktopParts.h"

#include <algorithm>

namespace marvolan {

using namespace x11desktop;

namespace {

// What a barrier keeps back from a probe the manager may never answer: time
// for the settle wait.
constexpr X11Desktop::Timeout kSettleReserve = 3 * WindowManagerBarrier::kSettleTime;

// How long a probe sent to learn whether the manager answers is waited for. A
// busy manager (metacity on a loaded machine) may take longer than a
// barrier's time-out; one that answers late still answers, and taken for one
// that never does, it would lose its barriers for as long as it runs.
constexpr X11Desktop::Timeout kLearningTimeout{2000};

// The time-out of the element this thread reads through, while a ReadTimeout
// scope stands; each worker thread reads through its own handles.
thread_local std::optional<X11Desktop::Timeout> threadReadTimeout;

} // namespace

X11Desktop::ReadTimeout::ReadTimeout(Timeout timeout)
    : previous_(threadReadTimeout) {
    threadReadTimeout = timeout;
}

X11Desktop::ReadTimeout::~ReadTimeout() {
    threadReadTimeout = previous_;
}

void X11Desktop::settle(xcb_window_t window, WindowManagerBarrier::Read read) const {
    barrier_.cover(window, read, threadReadTimeout.value_or(barrier_.writeTimeout()),
                   [this](const std::vector<xcb_window_t>& watched, Timeout timeout) {
                       return runBarrier(watched, timeout);
                   });
}

WindowManagerBarrier::Outcome
X11Desktop::settleUnless(xcb_window_t window, WindowManagerBarrier::Read read,
                         const WindowManagerBarrier::Stop& stop) const {
    return barrier_.cover(
        window, read, threadReadTimeout.value_or(barrier_.writeTimeout()),
        [this](const std::vector<xcb_window_t>& watched, Timeout timeout,
               const WindowManagerBarrier::Stop& stopping) {
            return runBarrier(watched, timeout, stopping);
        },
        stop);
}

void X11Desktop::probeAhead() const {
    if (const auto check = support().check;
        check && answersBarriers() && barrier_.knowsWhetherAnswered(*check)) {
        barrier_.probeAhead(*check);
    }
}

bool X11Desktop::answersBarriers() const {
    const Supported supported = support();
    return supported.lists(connection_->atom("_NET_REQUEST_FRAME_EXTENTS")) &&
           barrier_.answersProbes(*supported.check);
}

bool X11Desktop::learnBarrierAnswers(std::stop_token stop) {
    const Supported supported = support();
    if (!supported.check || !supported.lists(connection_->atom("_NET_REQUEST_FRAME_EXTENTS"))) {
        return false;
    }
    // A stop wakes the wait, so that the desktop need not outwait a probe
    // when it goes.
    const std::stop_callback wake(stop, [this] { barrier_.wakeWaiters(); });
    while (!stop.stop_requested() && !barrier_.knowsWhetherAnswered(*supported.check)) {
        barrier_.waitForFrameExtentsAnswer(kLearningTimeout, *supported.check,
                                           [&] { return stop.stop_requested(); });
    }
    return answersBarriers();
}

void X11Desktop::learnBarrierAnswersInBackground() {
    if (!learner_.joinable()) {
        learner_ = std::jthread([this](std::stop_token stop) { learnBarrierAnswers(stop); });
    }
}

bool X11Desktop::runBarrier(const std::vector<xcb_window_t>& watched, Timeout timeout) const {
    return runBarrier(watched, timeout, {}) == WindowManagerBarrier::Outcome::answered;
}

WindowManagerBarrier::Outcome X11Desktop::runBarrier(const std::vector<xcb_window_t>& watched,
                                                     Timeout timeout,
                                                     const WindowManagerBarrier::Stop& stop) const {
    if (const auto check = support().check; check && answersBarriers()) {
        if (barrier_.knowsWhetherAnswered(*check) || timeout <= kSettleReserve) {
            return barrier_.waitForFrameExtentsAnswer(timeout, *check, stop);
        }
        // Whether this manager answers is not known yet: one that lists the
        // request but never answers it (fluxbox) would leave this barrier
        // unfinished although the writes are long done. The probe leaves
        // time for the settle wait, which ends the barrier instead.
        const auto outcome =
            barrier_.waitForFrameExtentsAnswer(timeout - kSettleReserve, *check, stop);
        if (outcome != WindowManagerBarrier::Outcome::gaveUp) {
            return outcome;
        }
        timeout = kSettleReserve;
    }
    // No request the manager answers: wait until the written windows stop
    // changing.
    return barrier_.waitForStableValue(
        [&] {
            std::vector<std::uint32_t> values;
            for (const xcb_window_t window : watched) {
                const auto frame = currentClientGeometry(window).value_or(Rect::null());
                for (const double value :
                     {frame.minX(), frame.minY(), frame.width(), frame.height()}) {
                    values.push_back(frame.isNull() ? 0u
                                                    : static_cast<std::uint32_t>(
                                                          static_cast<std::int32_t>(value)));
                }
            }
            return values;
        },
        timeout, stop);
}

std::uint64_t X11Desktop::sent(xcb_window_t window, WindowManagerBarrier::Write kind,
                               Timeout timeout) {
    ++writes_;
    share_->windowWrites.wrote(window, ++share_->writes);
    connection_->flush();
    return barrier_.recordWrite(window, kind, timeout);
}

bool X11Desktop::waitForWindowManager(xcb_window_t window, Timeout timeout) {
    return barrier_.cover(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry, timeout,
                          [&](const std::vector<xcb_window_t>& watched, Timeout left) {
                              // Settling is watched on the window asked about too.
                              auto windows = watched;
                              if (std::find(windows.begin(), windows.end(), window) ==
                                  windows.end()) {
                                  windows.push_back(window);
                              }
                              return runBarrier(windows, left);
                          });
}

bool X11Desktop::roundTripToWindowManager(Timeout timeout) {
    return runBarrier({}, timeout);
}

} // namespace marvolan
