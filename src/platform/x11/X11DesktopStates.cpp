#include "platform/x11/X11Desktop.h"

#include "platform/x11/X11DesktopParts.h"

#include <algorithm>
#include <thread>

namespace marvolan {

using namespace x11desktop;

namespace {

constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;

// How long a state request waits for the manager to come to it at most, past
// its own time-out: a bound against a manager that hangs.
constexpr X11Desktop::Timeout kLateAnswerBound{2000};

} // namespace

bool X11Desktop::clearMaximized(xcb_window_t window, const std::vector<std::uint32_t>& states) {
    const auto has = [&](std::string_view state) {
        return std::find(states.begin(), states.end(), connection_->atom(state)) != states.end();
    };
    if (!has("_NET_WM_STATE_MAXIMIZED_VERT") && !has("_NET_WM_STATE_MAXIMIZED_HORZ")) {
        return false;
    }
    connection_->sendRootMessage(window, "_NET_WM_STATE",
                                 {kStateRemove, connection_->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                  connection_->atom("_NET_WM_STATE_MAXIMIZED_HORZ"), kSourcePager,
                                  0});
    return true;
}

bool X11Desktop::isMinimized(xcb_window_t window) const {
    settle(window, WindowManagerBarrier::Read::state);
    const auto state = connection_->values32(window, "WM_STATE", 2);
    return !state.empty() && state[0] == kIconicState;
}

bool X11Desktop::setMinimized(xcb_window_t window, bool minimized, Timeout timeout) {
    if (!exists(window)) {
        return false;
    }
    // Restoring activates the window: one that is not iconic stays where it is
    // in the stacking and focus order instead of being raised.
    if (!minimized && !isMinimized(window)) {
        return true;
    }
    if (minimized) {
        connection_->sendRootMessage(window, "WM_CHANGE_STATE", {kIconicState, 0, 0, 0, 0});
    } else if (supports("_NET_ACTIVE_WINDOW")) {
        connection_->sendRootMessage(window, "_NET_ACTIVE_WINDOW",
                                     {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    } else {
        xcb_map_window(connection_->raw(), window);
    }
    sent(window, WindowManagerBarrier::Write::state, timeout);
    const auto reached = [&] {
        const auto state = connection_->values32(window, "WM_STATE", 2);
        return !state.empty() && state[0] == (minimized ? kIconicState : kNormalState);
    };
    if (awaitState(reached, timeout)) {
        return true;
    }
    // A busy manager (metacity on a loaded machine) may not have come to the
    // request yet, and the state it sets then would be reported as refused.
    // It handles requests in order: once it answers a probe sent after this
    // one, it has come to the request and gets the time-out from then on to
    // carry it out; one that lets the probe go unanswered is given up on. A
    // manager that answers no probe cannot tell, and keeps the time-out.
    const auto check = support().check;
    if (!check || !answersBarriers() || connection_->hasError() ||
        !barrier_.waitForFrameExtentsAnswer(kLateAnswerBound, *check)) {
        return false;
    }
    return awaitState(reached, timeout);
}

bool X11Desktop::awaitState(const std::function<bool()>& reached, Timeout timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (reached()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline || connection_->hasError()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

bool X11Desktop::hasState(xcb_window_t window, std::string_view state) const {
    settle(window, WindowManagerBarrier::Read::state);
    const xcb_atom_t wanted = connection_->atom(state);
    const auto states = connection_->values32(window, "_NET_WM_STATE", kMaxStates);
    return std::find(states.begin(), states.end(), wanted) != states.end();
}

bool X11Desktop::setFullScreen(xcb_window_t window, bool fullScreen, Timeout timeout) {
    if (!exists(window)) {
        return false;
    }
    connection_->sendRootMessage(window, "_NET_WM_STATE",
                                 {fullScreen ? kStateAdd : kStateRemove,
                                  connection_->atom("_NET_WM_STATE_FULLSCREEN"), 0, kSourcePager,
                                  0});
    sent(window, WindowManagerBarrier::Write::state, timeout);
    return true;
}

} // namespace marvolan
