#pragma once

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventStream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace marvolan {

// Waits until the window manager has handled requests sent before.
// X11 writes are asynchronous and a refused or no-op write produces no event,
// so waiting for a change would hang; instead a request that the manager must
// answer is queued behind them: _NET_FRAME_EXTENTS is requested for a private,
// never-mapped probe window, and the answer arrives once the manager has
// worked through the requests before it. Managers without that request get a
// settle wait: the watched values unchanged for 20 ms.
//
// Writes do not wait. Every thread sends on one connection, so the requests
// form one ordered stream and a barrier requested after a write covers it,
// whichever thread sent either. The barrier keeps a count of the writes sent
// and the count the last completed barrier covered; a read that depends on
// writes the manager may not have handled yet waits for a barrier that covers
// them, joining one in flight when it was requested late enough, so that
// concurrent readers share one barrier instead of queueing one each.
//
// A reader may stop waiting before the barrier ends (cover() with a stop
// condition, checked after every event of the connection's event stream):
// a written window seen where it was asked to be needs no barrier, and some
// managers (metacity) answer the probe only once they have redrawn every
// frame. The probe it sent stays on its way; the next such reader whose
// barrier needs no more than it covers waits for its answer instead of
// sending another.
//
// Where nothing answers (the settle wait), a window seen standing at the
// frame its writes asked for confirms those writes (confirm()): they count as
// handled for later reads of it and for reads that depend on every write, as
// if a barrier had covered them. A frame shows nothing of states, so a state
// write is never confirmed, and neither is a write sent after the frame it
// was seen at was asked for.
class WindowManagerBarrier final {
public:
    using Clock = std::chrono::steady_clock;
    using Timeout = std::chrono::milliseconds;
    static constexpr std::chrono::milliseconds kSettleTime{20};

    // What a write may change besides the window's geometry.
    enum class Write {
        geometry, // position and size only
        state,    // states, decorations or mapping as well
    };
    // What a read of a window depends on.
    enum class Read {
        geometry, // any earlier write to the window
        state,    // earlier state writes to the window only
    };

    explicit WindowManagerBarrier(XcbConnection& connection)
        : connection_(connection) {}
    ~WindowManagerBarrier();
    WindowManagerBarrier(const WindowManagerBarrier&) = delete;
    WindowManagerBarrier& operator=(const WindowManagerBarrier&) = delete;

    // How a barrier ended for the reader that waited on it.
    enum class Outcome {
        answered, // the manager has handled the writes it covers
        gaveUp,   // its time-out passed; the writes count as covered
        stopped,  // the reader's stop condition held first; nothing is covered
    };
    // Checked after every event the stream reads; quick, and without calls
    // into the stream.
    using Stop = std::function<bool()>;

    // One barrier now: true when the manager answered within the time-out.
    // The manager is named by its check window, for answersProbes().
    bool waitForFrameExtentsAnswer(Timeout timeout, xcb_window_t manager = XCB_WINDOW_NONE);
    // The same, ending early once `stop` holds.
    Outcome waitForFrameExtentsAnswer(Timeout timeout, xcb_window_t manager, const Stop& stop);
    // False for a manager that lists the request but let kUnansweredProbes
    // probes go unanswered and never answered one (fluxbox): it gets the
    // settle wait instead of a full time-out on every barrier.
    bool answersProbes(xcb_window_t manager);
    static constexpr int kUnansweredProbes = 2;
    // Whether probes sent so far tell if this manager answers them.
    bool knowsWhetherAnswered(xcb_window_t manager);
    // True when sample() gave the same value for kSettleTime within the time-out.
    bool waitForStableValue(const std::function<std::vector<std::uint32_t>()>& sample,
                            Timeout timeout);
    Outcome waitForStableValue(const std::function<std::vector<std::uint32_t>()>& sample,
                               Timeout timeout, const Stop& stop);

    // Records a write to the window whose request is already on the connection;
    // the time-out bounds the barrier a later read of it waits for. Gives the
    // write's number, counted from 1.
    std::uint64_t recordWrite(xcb_window_t window, Write kind, Timeout timeout);
    // The writes up to this number were covered by a probe the manager
    // answered: not by a barrier that gave up, nor by the settle wait, which
    // a manager that has not got round to a move passes as well.
    std::uint64_t answeredThrough();
    // Waits, within the time-out, until every write this read of
    // the window depends on is covered by a completed barrier; XCB_WINDOW_NONE
    // stands for reads that depend on every write sent so far. The barrier
    // runs `barrier` (given the windows with uncovered writes, at most
    // kMaxTrackedWindows) when it has to start one. False when a barrier gave
    // up; the writes then count as covered, as after a time-out before.
    using Runner = std::function<bool(const std::vector<xcb_window_t>&, Timeout)>;
    bool cover(xcb_window_t window, Read read, Timeout timeout, const Runner& barrier);
    // The same for a reader that stops waiting once `stop` holds: the runner
    // is given the condition, and a barrier it stopped covers nothing, so
    // readers that joined it go on waiting with one of their own.
    using StoppableRunner =
        std::function<Outcome(const std::vector<xcb_window_t>&, Timeout, const Stop&)>;
    Outcome cover(xcb_window_t window, Read read, Timeout timeout, const StoppableRunner& barrier,
                  const Stop& stop);
    // The window was seen where its writes up to number `through` asked it
    // to be: the manager carried out its geometry writes up to there, and no
    // read waits for them any more. Its state writes still need a barrier,
    // and so do writes sent after `through`. Answered probes and
    // answeredThrough() know nothing of it.
    void confirm(xcb_window_t window, std::uint64_t through);
    // The time-out given with the latest write.
    Timeout writeTimeout();
    // Sends a probe that covers every write sent so far without waiting for
    // its answer, unless they are covered or a probe on its way covers them:
    // a read that found its windows in place needed no barrier, and the
    // answer, there by the next read that depends on every write (the next
    // listing), covers them then. Only for a manager known to answer.
    void probeAhead(xcb_window_t manager);
    // Has every waiter check its stop condition again.
    void wakeWaiters();

    static constexpr std::size_t kMaxTrackedWindows = 256;

private:
    struct Written {
        std::uint64_t any = 0;
        std::uint64_t state = 0;
        std::uint64_t confirmed = 0; // geometry writes up to it were seen carried out
    };

    std::uint64_t required(xcb_window_t window, Read read) const;
    // The latest of the window's writes that is neither covered nor
    // confirmed; 0 when there is none. With lock_ held.
    std::uint64_t unhandled(const Written& written) const;
    // A probe that its reader stopped waiting for (the windows were seen in
    // place) may have been answered since: the manager then handled every
    // write it covers, and a later read needs no barrier of its own. With
    // lock_ held, which is taken before probesLock_, never after it.
    bool coverByAnsweredProbe(std::uint64_t needed);
    void forgetCovered();
    // The stream that reads the probes' answers; nothing when none could be
    // opened.
    XcbEventStream* watcher();
    // The same once opened, without opening it.
    XcbEventStream* openedWatcher();
    // Until the predicate holds or the deadline; lock_ held on entry and on
    // return, given up meanwhile.
    bool waitFor(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                 const std::function<bool()>& done);
    void noteAnswer(const xcb_generic_event_t& event);
    Outcome waitForAnswerEvent(XcbEventStream& watcher, Timeout timeout, xcb_window_t manager,
                               const Stop& stop);
    // A new probe for the manager, covering writes up to `covers`; its window.
    xcb_window_t sendProbe(XcbEventStream& watcher, xcb_window_t manager, std::uint64_t covers,
                           Clock::time_point deadline);
    bool pollForAnswer(Timeout timeout);

    XcbConnection& connection_;
    std::mutex watcherLock_;
    bool watcherOpened_ = false;
    std::shared_ptr<XcbEventStream> watcher_;
    XcbEventStream::Token listening_ = 0;
    xcb_atom_t frameExtents_ = XCB_ATOM_NONE;
    // Probes on their way, the latest last: the manager it went to, the
    // writes it covers (the count sent when it went out), its time-out and
    // whether it was answered.
    struct Probe {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_window_t manager = XCB_WINDOW_NONE;
        std::uint64_t covers = 0;
        Clock::time_point deadline;
        bool answered = false;
    };
    std::mutex probesLock_;
    std::vector<Probe> probes_;
    std::mutex lock_;
    std::condition_variable finished_;
    std::uint64_t sent_ = 0;
    std::uint64_t covered_ = 0;
    std::uint64_t answeredThrough_ = 0;
    bool inFlight_ = false;
    std::uint64_t inFlightCovers_ = 0;
    std::uint64_t generation_ = 0; // barriers completed
    Outcome lastOutcome_ = Outcome::answered;
    Timeout timeout_{250};
    std::unordered_map<xcb_window_t, Written> written_;
    // Probe answers of the manager seen last.
    struct ProbeRecord {
        xcb_window_t manager = XCB_WINDOW_NONE;
        int unanswered = 0;
        bool answered = false;
    };
    ProbeRecord record_;
};

} // namespace marvolan
