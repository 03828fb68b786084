#pragma once

#include "core/Geometry.h"
#include "platform/x11/XcbConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace marvolan {

// Keeps the frame a read of a written window returns true when the manager
// carries a move out late. A barrier that gave up (a busy manager, a loaded
// machine) or a manager that answers no barrier at all lets the read come
// before the move, and the window would be reported where it was although it
// arrives a moment later. Such a read waits instead, on a connection of its
// own woken by the window's ConfigureNotify events, until the frame stands
// where it was asked to, the manager has answered every write with a
// ConfigureNotify (it moved the window elsewhere or kept it), or kBound after
// the first write has passed.
class RequestedFrameWatch final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kBound{2000};
    // Root pixels a frame may differ from the request and still stand there.
    static constexpr double kTolerance = 2;

    explicit RequestedFrameWatch(XcbConnection& connection)
        : connection_(connection) {}

    // Before the requests go out: from then on the windows' ConfigureNotify
    // events are seen.
    void willWrite(const std::vector<xcb_window_t>& windows);
    // After it went out on the shared connection as the barrier's write
    // number `sequence`: the visible frame asked for, origin or size or both.
    // `changedState`: the write also changed a state (cleared maximized),
    // after which the manager may redecorate the window.
    void wrote(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size,
               std::uint64_t sequence, bool changedState = false);
    // The frame a read of the window should answer, given the frame it read
    // (nothing for a gone window) and whether a barrier the manager answered
    // covered writes up to a number (`handledThrough`; 0 when the manager
    // answers none). Reads again through `reread` after each event.
    using Reread = std::function<std::optional<Rect>()>;
    // Whether a write to the window waits to be read back.
    bool awaits(xcb_window_t window);
    // True when the frame stands where the writes asked and none of them
    // changed a state: the manager carried them out, and the read needs no
    // barrier. The writes count as read then.
    bool reached(xcb_window_t window, const Rect& frame);
    std::optional<Rect> settled(xcb_window_t window, std::optional<Rect> frame,
                                std::uint64_t handledThrough, const Reread& reread);

private:
    struct Request {
        std::optional<Point> origin;
        std::optional<Size> size;
        std::uint64_t sequence = 0; // of the latest write
        std::uint64_t writes = 0;   // since the first unread one
        bool changedState = false;
        std::uint64_t answersAt = 0; // the window's ConfigureNotify count then
        Clock::time_point deadline;
    };
    static bool standsAt(const Request& request, const Rect& frame);
    // The watching connection, opened at the first write; nothing when none
    // could be opened. With lock_ held.
    XcbConnection* watcher();
    // Counts what came in; with lock_ held and nobody waiting on the socket.
    void readEvents();
    // Until an event came in or the deadline passed; the lock is given up
    // meanwhile. One thread waits on the socket, the others for it.
    void waitForEvent(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);

    XcbConnection& connection_;
    std::mutex lock_;
    std::condition_variable eventsRead_;
    bool opened_ = false;
    std::shared_ptr<XcbConnection> watcher_;
    bool waiting_ = false;          // a thread waits on the socket
    std::uint64_t eventRounds_ = 0; // rounds of events read
    std::unordered_set<xcb_window_t> selected_;
    std::unordered_map<xcb_window_t, std::uint64_t> answers_; // ConfigureNotify per window
    std::unordered_map<xcb_window_t, Request> requests_;
};

} // namespace marvolan
