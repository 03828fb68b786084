#pragma once

#include "core/Geometry.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventStream.h"

#include <chrono>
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
// arrives a moment later. Such a read waits instead, woken by the window's
// ConfigureNotify events on the connection's event stream, until the frame
// stands where it was asked to, the manager has answered every write with a
// ConfigureNotify (it moved the window elsewhere or kept it), or kBound after
// the first write has passed. The same events let a read that waits for a
// barrier end as soon as the window has moved (arrivals()).
class RequestedFrameWatch final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kBound{2000};
    // Root pixels a frame may differ from the request and still stand there.
    static constexpr double kTolerance = 2;

    explicit RequestedFrameWatch(XcbConnection& connection)
        : connection_(connection) {}
    ~RequestedFrameWatch();
    RequestedFrameWatch(const RequestedFrameWatch&) = delete;
    RequestedFrameWatch& operator=(const RequestedFrameWatch&) = delete;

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
    // When the frame stands where the writes asked and none of them changed
    // a state: the number of the latest of them (see wrote()). The manager
    // carried them out, and the read needs no barrier; the writes count as
    // read then. Nothing otherwise.
    std::optional<std::uint64_t> reached(xcb_window_t window, const Rect& frame);
    // The ConfigureNotify events of the window's own seen so far: a read
    // that waits on something else can stop once the count changes, and
    // read the window again.
    std::uint64_t arrivals(xcb_window_t window);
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
    // The event stream, listened to from the first write on; nothing when
    // none could be opened. Without lock_ held.
    XcbEventStream* watcher();
    void count(const xcb_generic_event_t& event);

    XcbConnection& connection_;
    std::mutex openLock_;
    bool opened_ = false;
    std::shared_ptr<XcbEventStream> watcher_;
    XcbEventStream::Token listening_ = 0;
    std::mutex lock_;
    std::uint64_t eventCount_ = 0; // the windows' ConfigureNotify events counted
    std::unordered_set<xcb_window_t> selected_;
    std::unordered_map<xcb_window_t, std::uint64_t> answers_; // ConfigureNotify per window
    std::unordered_map<xcb_window_t, Request> requests_;
};

} // namespace marvolan
