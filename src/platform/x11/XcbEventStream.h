#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace marvolan {

class XcbConnection;

// The events the workers' connection needs, read on one connection of their
// own by one thread: the property cache's, the window-manager barrier's probe
// answers and the written windows' ConfigureNotify events. A connection that
// sends requests for many threads must select no events (their replies would
// pull the events in for nobody), and one reader for all of them holds one
// connection and one thread instead of one of each per purpose.
//
// Every event goes to every listener, on the reading thread or on a thread
// in sync(), one event at a time. Waiters wait for a condition of their own,
// checked again after each round of events and after notify().
//
// Lock order: a listener may take its owner's lock; whoever holds such a lock
// must not call into the stream (sync, waitUntil, notify, listen).
class XcbEventStream final {
public:
    using Clock = std::chrono::steady_clock;
    using Listener = std::function<void(const xcb_generic_event_t&)>;

    // On a new connection to the display named (empty: $DISPLAY); nothing
    // when it cannot be opened.
    static std::shared_ptr<XcbEventStream> open(const std::string& displayName);
    ~XcbEventStream();
    XcbEventStream(const XcbEventStream&) = delete;
    XcbEventStream& operator=(const XcbEventStream&) = delete;

    // For requests whose events come here: selections, probe windows.
    XcbConnection& connection() const { return *connection_; }

    // Adds the events to those selected on the window, as every listener
    // shares the one selection a client has of a window. Sends the request
    // (checked when asked) only when something was not selected yet; not
    // flushed. A window leaves the record when its DestroyNotify comes, or
    // when a selection of it fails (it was gone already, and no DestroyNotify
    // will come): a window made later with the same id is selected anew.
    std::optional<xcb_void_cookie_t> select(xcb_window_t window, std::uint32_t mask,
                                            bool checked = false);
    // A checked selection of the window failed.
    void selectionFailed(xcb_window_t window);

    using Token = std::uint64_t;
    Token listen(Listener listener);
    // Once it returns the listener is never called again.
    void unlisten(Token token);

    // One round trip; then every event the server sent before its answer has
    // been handed to the listeners.
    void sync();
    // Hands the events xcb holds already to the listeners (after a reply
    // read on this connection, which may have queued some).
    void dispatchQueued();

    // Until `done` holds (checked now, after each round of events and after
    // each notify()) or the deadline; gives `done`'s last answer. `done`
    // runs with the stream's wait lock held: it may take its owner's lock,
    // must be quick and must not call into the stream.
    bool waitUntil(Clock::time_point deadline, const std::function<bool()>& done);
    // A waiter's condition may have changed apart from any event.
    void notify();
    // Events can no longer be read.
    bool broken() const;

private:
    explicit XcbEventStream(std::shared_ptr<XcbConnection> connection, int wake);
    void read(std::stop_token stop);
    // With dispatchLock_ held.
    void dispatch(const xcb_generic_event_t& event);
    void drain(bool readSocket);
    void finishRound();

    std::shared_ptr<XcbConnection> connection_;
    int wake_ = -1; // an eventfd that stops the reader
    // Held while events go to the listeners, so that each sees them in order.
    std::mutex dispatchLock_;
    std::vector<std::pair<Token, Listener>> listeners_;
    Token nextToken_ = 1;
    std::mutex selectionLock_;
    std::unordered_map<xcb_window_t, std::uint32_t> selected_;
    mutable std::mutex waitLock_;
    std::condition_variable changed_;
    // Read without the wait lock: callers ask while holding locks of their
    // own that waiters' conditions take.
    std::atomic<bool> broken_ = false;
    // Last: stopped and joined before the members it uses go.
    std::jthread reader_;
};

} // namespace marvolan
