/*
 * Reads X events on a connection of its own and hands each one to the registered listeners, while
 * other threads add selections or wait for a condition. The reader thread sleeps in poll and
 * empties xcb's queue through drain(), which sync() and dispatchQueued() also use from their
 * callers' threads. Each round ends by waking the waiters, which then check their conditions
 * again. Separate locks guard dispatching, the selection record and waiting.
 */
#include "platform/x11/XcbEventStream.h"

#include "platform/x11/XcbConnection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace marvolan {

namespace {

// Windows whose selections are recorded at most; beyond it the record starts
// afresh (selecting again what is selected already is harmless).
constexpr std::size_t kMaxSelectedWindows = 16384;

} // namespace

std::shared_ptr<XcbEventStream> XcbEventStream::open(const std::string& displayName) {
    auto connection = XcbConnection::open(displayName.empty() ? nullptr : displayName.c_str());
    if (!connection) {
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        return nullptr;
    }
    return std::shared_ptr<XcbEventStream>(new XcbEventStream(std::move(connection), wake));
}

// The thread starts inside this initializer and uses the other members at once, so reader_ must
// stay the last one initialized.
XcbEventStream::XcbEventStream(std::shared_ptr<XcbConnection> connection, int wake)
    : connection_(std::move(connection))
    , wake_(wake)
    , reader_([this](std::stop_token stop) { read(stop); }) {}

XcbEventStream::~XcbEventStream() {
    reader_.request_stop();
    const std::uint64_t one = 1;
    // The stop request alone does not end a poll without a timeout. Nobody reads the eventfd, so
    // it stays readable even when written before the thread reaches poll.
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    reader_.join();
    ::close(wake_);
}

std::optional<xcb_void_cookie_t> XcbEventStream::select(xcb_window_t window, std::uint32_t mask,
                                                        bool checked) {
    std::lock_guard lock(selectionLock_);
    if (selected_.size() >= kMaxSelectedWindows && !selected_.contains(window)) {
        selected_.clear();
    }
    std::uint32_t& current = selected_[window];
    if ((current & mask) == mask) {
        return std::nullopt;
    }
    // The server replaces a client's mask, so the union is sent: with 0x20000 recorded and
    // 0x400000 asked for, 0x420000 goes out. It is recorded before the server has accepted it,
    // hence selectionFailed().
    current |= mask;
    // Under the lock: two selections of one window reach the server in the
    // order of their masks.
    return checked ? xcb_change_window_attributes_checked(connection_->raw(), window,
                                                          XCB_CW_EVENT_MASK, &current)
                   : xcb_change_window_attributes(connection_->raw(), window, XCB_CW_EVENT_MASK,
                                                  &current);
}

XcbEventStream::Token XcbEventStream::listen(Listener listener) {
    std::lock_guard lock(dispatchLock_);
    const Token token = nextToken_++;
    listeners_.emplace_back(token, std::move(listener));
    return token;
}

// Waits for a round under way to end, which is why a listener must not call it: the lock is not
// recursive.
void XcbEventStream::unlisten(Token token) {
    std::lock_guard lock(dispatchLock_);
    std::erase_if(listeners_, [&](const auto& entry) { return entry.first == token; });
}

void XcbEventStream::selectionFailed(xcb_window_t window) {
    std::lock_guard lock(selectionLock_);
    selected_.erase(window);
}

void XcbEventStream::dispatch(const xcb_generic_event_t& event) {
    // The top bit only marks an event sent by a client, so 0x91 counts as 0x11, DestroyNotify.
    if ((event.response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
        std::lock_guard lock(selectionLock_);
        selected_.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
    } else if (event.response_type == 0) {
        // An unchecked selection of a window that was gone already.
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        if (error.error_code == XCB_WINDOW && error.major_code == XCB_CHANGE_WINDOW_ATTRIBUTES) {
            selectionFailed(error.resource_id);
        }
    }
    for (const auto& [token, listener] : listeners_) {
        listener(event);
    }
}

void XcbEventStream::drain(bool readSocket) {
    xcb_connection_t* c = connection_->raw();
    {
        // Spans taking an event and delivering it, so two draining threads cannot swap events.
        std::lock_guard lock(dispatchLock_);
        while (xcb_generic_event_t* event =
                   readSocket ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)) {
            dispatch(*event);
            std::free(event);
        }
    }
    finishRound();
}

void XcbEventStream::finishRound() {
    if (xcb_connection_has_error(connection_->raw()) != 0) {
        broken_ = true;
    }
    notify();
}

void XcbEventStream::read(std::stop_token stop) {
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_->raw()), POLLIN, 0}, {wake_, POLLIN, 0}};
    while (!stop.stop_requested() && !broken()) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            broken_ = true;
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        drain(true);
    }
    notify();
}

void XcbEventStream::sync() {
    // Events sent before the answer are now queued, or already taken by the reader thread, whose
    // round the drain then waits out.
    connection_->sync();
    dispatchQueued();
}

void XcbEventStream::dispatchQueued() {
    drain(false);
}

bool XcbEventStream::waitUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    std::unique_lock lock(waitLock_);
    while (true) {
        // Checked before the deadline, so a condition met just as time runs out still counts.
        if (done()) {
            return true;
        }
        if (broken_.load() || Clock::now() >= deadline) {
            return false;
        }
        changed_.wait_until(lock, deadline);
    }
}

void XcbEventStream::notify() {
    {
        // Taken so that a waiter between its check and its wait hears it.
        std::lock_guard lock(waitLock_);
    }
    changed_.notify_all();
}

bool XcbEventStream::broken() const {
    return broken_.load();
}

} // namespace marvolan
