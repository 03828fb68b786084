/*
 * Both waits poll against a steady-clock deadline and stop early when the connection reports an
 * error. One asks for the frame extents of a throwaway window and watches for the property that
 * answers; the other samples a value until it holds still.
 */
#include "platform/WindowManagerBarrier.h"

#include <thread>

namespace marvolan {

namespace {

constexpr auto kPollInterval = std::chrono::microseconds(200);

} // namespace

bool WindowManagerBarrier::waitForFrameExtentsAnswer(std::chrono::milliseconds timeout) {
    xcb_connection_t* c = connection_.raw();
    // A fresh probe per wait: two worker threads never share one, and a new
    // window carries no stale answer.
    const xcb_window_t probe = xcb_generate_id(c);
    const std::uint32_t overrideRedirect[] = {0};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection_.root(), -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      overrideRedirect);
    connection_.sendRootMessage(probe, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
    connection_.flush();
    const xcb_atom_t extents = connection_.atom("_NET_FRAME_EXTENTS");
    const auto deadline = Clock::now() + timeout;
    bool answered = false;
    while (!answered && !connection_.hasError()) {
        // The property is read before the deadline is looked at, so even a zero time-out gets one
        // read.
        answered = connection_.property(probe, extents, 16).has_value();
        if (answered || Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // The loop's exits all lead here, so the probe never outlives the wait.
    xcb_destroy_window(c, probe);
    connection_.flush();
    return answered;
}

bool WindowManagerBarrier::waitForStableValue(
    const std::function<std::vector<std::uint32_t>()>& sample, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    auto last = sample();
    auto stableSince = Clock::now();
    while (Clock::now() < deadline && !connection_.hasError()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto current = sample();
        // A change restarts the settle time: a value that moves every 10 ms never reaches 20 ms of
        // rest and runs into the deadline.
        if (current != last) {
            last = std::move(current);
            stableSince = Clock::now();
        } else if (Clock::now() - stableSince >= kSettleTime) {
            return true;
        }
    }
    return false;
}

} // namespace marvolan
