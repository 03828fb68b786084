#pragma once

#include "core/Geometry.h"
#include "platform/ExpiringValue.h"
#include "platform/TitleButtonLayout.h"
#include "platform/Workspace.h"
#include "platform/x11/JoinedReading.h"
#include "platform/x11/RequestedFrameWatch.h"
#include "platform/x11/WindowManagerBarrier.h"
#include "platform/x11/WindowWrites.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/res.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace marvolan {

// Decoration widths around a client window, in root pixels.
struct FrameExtents {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// ICCCM size hints that matter for deciding whether a window can be resized.
struct SizeHints {
    std::optional<Size> minimum;
    std::optional<Size> maximum;
    std::optional<Size> increment;
    bool isFixed() const;
};

// Space reserved at the screen edges by a dock or panel, in root pixels.
struct Strut {
    xcb_window_t window = XCB_WINDOW_NONE;
    double left = 0, right = 0, top = 0, bottom = 0;
    // Partial struts: the covered range along each edge (start, end inclusive).
    double leftStart = 0, leftEnd = 0, rightStart = 0, rightEnd = 0;
    double topStart = 0, topEnd = 0, bottomStart = 0, bottomEnd = 0;
    Rect frame;          // the dock window's own frame
    bool isDock = false; // a dock-type window (panels of some managers are not)
};

// What the on-screen window list tells of one window.
struct WindowSummary {
    xcb_window_t window = XCB_WINDOW_NONE;
    bool exists = false;
    bool viewable = false;
    bool onCurrentDesktop = true; // also on all desktops
    std::string type;             // the first _NET_WM_WINDOW_TYPE, empty for none
    bool above = false;           // _NET_WM_STATE_ABOVE
    std::optional<pid_t> processIdentifier;
    std::optional<Rect> visibleFrame;  // nothing when the window is gone
    std::vector<std::uint32_t> states; // _NET_WM_STATE
    // What the visible frame was made of: the client's place (nothing when
    // the window is gone), the manager's frame and the client's shadow.
    std::optional<Rect> client;
    FrameExtents frameExtents;
    FrameExtents clientSideExtents;
    // The windows whose moves move the client: those between it and the
    // root, its parent first and the manager's frame straight below the root
    // last (none for a client straight below the root); nothing when the
    // listing did not tell.
    std::optional<std::vector<xcb_window_t>> holders;
};

// What the inventory reads of a window, for many windows in one round trip.
struct WindowFacts {
    pid_t processIdentifier = 0;
    bool exists = false;
    std::optional<Rect> visibleFrame;
    bool minimized = false;
    std::string firstType; // empty for none
    bool movable = false;
    bool resizable = false;
    std::string title;
};

// What the list of running applications reads of one managed client.
struct ClientFacts {
    std::optional<pid_t> processIdentifier;
    bool applicationWindow = false; // as isApplicationWindow answers
};

// What the desktops of one display share, whatever connection each reads on:
// the writes sent through any of them, and the reading of the struts under
// way, which the screens' usable areas and the Dock both start from.
struct X11DesktopShare {
    std::atomic<std::uint64_t> writes = 0;
    WindowWrites windowWrites; // numbered as `writes` counts them
    JoinedReading<std::vector<Strut>> struts;
};

// The EWMH/ICCCM view of the desktop on one X connection: what the window
// manager reports of its clients, and requests to it. Every read of another
// client's data is bounded; geometry is in root pixels. Every operation is
// safe to call from any thread.
//
// Where managers differ, the answer lives in a file of its own:
// X11DesktopBarrier.cpp (waiting until the manager handled the writes),
// X11DesktopStacking.cpp (stacking order and the window at a point),
// X11DesktopFrames.cpp (frame readings, the gravity of geometry requests),
// X11DesktopStates.cpp (minimize, full screen, maximized state),
// X11DesktopStruts.cpp (struts and the work area), X11TitleButtons.cpp
// (title-button layouts) and X11DesktopHints.cpp (application hints);
// X11DesktopKept.cpp keeps what a listing read for the writes that follow it.
class X11Desktop final {
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout kDefaultTimeout{250};

    // `share`: the one of the display's other desktops, if any.
    explicit X11Desktop(std::shared_ptr<XcbConnection> connection,
                        std::shared_ptr<X11DesktopShare> share = nullptr);

    // While alive, the reads this thread makes wait for the window manager at
    // most this long: the messaging time-out of the element being read, so
    // that a quick hit test never waits out the time-out another handle gave
    // its write. Reads outside such a scope take the latest write's.
    class ReadTimeout final {
    public:
        explicit ReadTimeout(Timeout timeout);
        ~ReadTimeout();
        ReadTimeout(const ReadTimeout&) = delete;
        ReadTimeout& operator=(const ReadTimeout&) = delete;

    private:
        std::optional<Timeout> previous_;
    };

    XcbConnection& connection() const { return *connection_; }

    // The manager's check window when _NET_SUPPORTING_WM_CHECK is valid.
    std::optional<xcb_window_t> windowManagerCheck() const;
    std::string windowManagerName() const;
    // Whether a running manager lists the atom in _NET_SUPPORTED. A manager
    // that died leaves its list on the root: features count only while its
    // check window is alive.
    bool supports(std::string_view atomName) const;

    // Managed client windows, topmost first, in the order the server stacks
    // their frames: some managers (icewm, fluxbox) let
    // _NET_CLIENT_LIST_STACKING lag behind raises or never change it. The
    // list's order holds only among clients that share one top-level window.
    std::vector<xcb_window_t> stackingTopmostFirst() const;
    // A window straight below the root and the managed client it holds (the
    // window itself, or the client in the manager's frame); XCB_WINDOW_NONE
    // for one that holds none: menus, panels, the manager's own windows.
    struct TopLevel {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_window_t client = XCB_WINDOW_NONE;
    };
    // The root's children as the server stacks them, topmost first.
    std::vector<TopLevel> topLevelsTopmostFirst() const;
    std::optional<std::uint32_t> currentDesktop() const;
    // True when the window is on the current desktop or on all of them.
    bool isOnCurrentDesktop(xcb_window_t window) const;
    std::vector<std::string> windowTypes(xcb_window_t window) const;
    // A normal application window: not a dock, desktop, toolbar, menu, splash,
    // notification or utility window.
    bool isApplicationWindow(xcb_window_t window) const;
    // The processes' application windows on the current desktop, topmost
    // first, each as exists, visibleFrame, isMinimized, windowTypes,
    // canMove, canResize and title would answer: the shared listing
    // (stackedSummaries()) and, for these windows only, the properties it
    // lacks, every request sent before the first reply. `listing`, when
    // given, receives that listing, for an on-screen list of the same moment;
    // `number`, when given, what this reading is known by to
    // unchangedWindowFacts() (never 0).
    std::vector<std::pair<xcb_window_t, WindowFacts>>
    applicationWindowFacts(const std::vector<pid_t>& processIdentifiers,
                           std::vector<WindowSummary>* listing = nullptr,
                           std::uint64_t* number = nullptr) const;
    // The facts of these windows of the process as the latest
    // applicationWindowFacts() that found them read them, when the server
    // tells that nothing they depend on (placement, parent, map state and
    // the properties read, titles aside) changed since and none of them was
    // written since: one round trip on the event stream's connection instead
    // of a new reading. The frame writes (requestGeometries) this thread
    // sends next to these windows then start from the decorations of the
    // same reading, unless a change or a write came in meanwhile. Nothing
    // when any window is not vouched for so: the caller reads as usual.
    // `plannedFrom`: the number of the reading (applicationWindowFacts) the
    // caller's writes were planned from; while every window is kept from
    // that very reading, what the events read so far tell is enough, and no
    // round trip is made (see X11DesktopKept.cpp for why).
    std::optional<std::vector<std::pair<xcb_window_t, WindowFacts>>>
    unchangedWindowFacts(pid_t processIdentifier, const std::vector<xcb_window_t>& windows,
                         std::uint64_t plannedFrom = 0) const;
    bool isViewable(xcb_window_t window) const;
    bool exists(xcb_window_t window) const;

    // X-Resource's client pid first; else _NET_WM_PID when the window says it
    // runs on this host.
    std::optional<pid_t> processIdentifier(xcb_window_t window) const;
    // The same of many windows, in their order, in one or two round trips.
    std::vector<std::optional<pid_t>> processIdentifiers(std::vector<xcb_window_t> windows) const;
    // The summaries of many windows in one round trip, in the given order,
    // after every write sent so far.
    std::vector<WindowSummary> summaries(const std::vector<xcb_window_t>& windows) const;
    // summaries(stackingTopmostFirst()). Threads that ask while another one's
    // reading is under way, with no write of this desktop sent since it
    // began, share that reading: it was taken during their call, as their
    // own would have been, and an inventory's parallel readers cost one
    // reading of every client instead of one each.
    std::vector<WindowSummary> stackedSummaries() const;
    std::string title(xcb_window_t window) const;
    // WM_CLASS and the desktop-file ids a toolkit announces
    // (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE), in one round trip.
    ApplicationHints applicationHints(xcb_window_t window) const;
    // The same of many windows, in one round trip for all of them.
    std::vector<ApplicationHints> applicationHints(const std::vector<xcb_window_t>& windows) const;
    // The managed clients in the manager's mapping order (_NET_CLIENT_LIST),
    // each with its process and kind, in one round trip.
    std::vector<std::pair<xcb_window_t, ClientFacts>> clientsInMappingOrder() const;

    std::optional<Rect> clientGeometry(xcb_window_t window) const;
    // _NET_FRAME_EXTENTS, each side clamped to the window's size.
    FrameExtents frameExtents(xcb_window_t window) const;
    // _GTK_FRAME_EXTENTS (shadows drawn by the client): none when they would
    // leave nothing of the window, else each side held to half the window.
    FrameExtents clientSideExtents(xcb_window_t window) const;
    // What the user sees as the window: client grown by the manager's frame
    // and shrunk by the client-drawn shadow.
    std::optional<Rect> visibleFrame(xcb_window_t window) const;
    // The visible frames of written windows, read in one round trip: of each
    // that stands where its writes asked (visibleFrame's read without a
    // barrier), nothing for the others, whose reads wait as visibleFrame's do.
    std::vector<std::optional<Rect>> framesAtRequests(const std::vector<xcb_window_t>& windows);
    // Outer frame including the manager's decorations.
    std::optional<Rect> outerFrame(xcb_window_t window) const;

    // Asks the manager to move the window's visible frame to the origin and/or
    // give it the size (maximized state cleared first), and returns without
    // waiting: the next read of the window waits, at most the time-out, for a
    // barrier (see WindowManagerBarrier). False when a value cannot be
    // expressed in X integers or the window is gone; nothing is sent then.
    bool requestGeometry(xcb_window_t window, std::optional<Point> visibleOrigin,
                         std::optional<Size> visibleSize, Timeout timeout = kDefaultTimeout);
    // One window's part of requestGeometries.
    struct FrameRequest {
        xcb_window_t window = XCB_WINDOW_NONE;
        std::optional<Point> visibleOrigin;
        std::optional<Size> visibleSize;
    };
    enum class FrameRequestOutcome {
        sent,            // or nothing to send
        unrepresentable, // a value X integers cannot carry; nothing sent
        gone,            // the window is gone; nothing sent
    };
    // requestGeometry of many windows, one request each: the decorations of
    // all of them are read in one round trip before the first is sent.
    std::vector<FrameRequestOutcome> requestGeometries(const std::vector<FrameRequest>& requests,
                                                       Timeout timeout = kDefaultTimeout);
    // requestGeometries in two steps, so that the requests of several
    // threads go out in one sending: each thread reads what its requests
    // start from (prepareGeometries, which uses what this thread's latest
    // unchangedWindowFacts() vouched for as requestGeometries does), and one
    // of them sends them all (sendGeometries), in order, with their outcomes
    // in that order.
    struct PreparedGeometries;
    PreparedGeometries prepareGeometries(std::vector<FrameRequest> requests) const;
    std::vector<FrameRequestOutcome> sendGeometries(std::vector<PreparedGeometries> prepared,
                                                    Timeout timeout = kDefaultTimeout);
    // Until the manager has handled every write sent so far; at once when none
    // waits for it. The window is watched on managers without a barrier request.
    bool waitForWindowManager(xcb_window_t window, Timeout timeout);
    // One barrier now, whether or not a write waits for one.
    bool roundTripToWindowManager(Timeout timeout);
    // Whether the manager answers the barrier's probe, so that a barrier ends
    // once it has handled the writes before it; otherwise barriers wait for
    // the written windows to stop changing.
    bool answersBarriers() const;
    // Probes the running manager until it answered once or let
    // WindowManagerBarrier::kUnansweredProbes probes go unanswered; returns
    // answersBarriers(). Until a manager that never answers is known as such,
    // each barrier waits out the probe's time-out and the reads after it come
    // before the manager has handled the writes, so a first batch of moves
    // under it would be verified too early.
    bool learnBarrierAnswers(std::stop_token stop = {});
    // The same on a thread of the desktop's own, joined when it goes.
    void learnBarrierAnswersInBackground();

    bool isMinimized(xcb_window_t window) const;
    // Requests the change and waits for WM_STATE to follow; false when it
    // does not within the time-out, counted from when the manager came to the
    // request where it answers the barrier's probe. Restoring a window that
    // is not iconic changes nothing and succeeds.
    bool setMinimized(xcb_window_t window, bool minimized, Timeout timeout);
    bool hasState(xcb_window_t window, std::string_view state) const;
    bool isFullScreen(xcb_window_t window) const {
        return hasState(window, "_NET_WM_STATE_FULLSCREEN");
    }
    // Requests the change without waiting, like requestGeometry.
    bool setFullScreen(xcb_window_t window, bool fullScreen, Timeout timeout);

    std::optional<xcb_window_t> activeWindow() const;
    // _NET_WM_ALLOWED_ACTIONS; a window without the property allows both.
    bool allowsAction(xcb_window_t window, std::string_view action) const;
    SizeHints sizeHints(xcb_window_t window) const;
    bool canMove(xcb_window_t window) const;
    bool canResize(xcb_window_t window) const;

    // The client of the topmost viewable top-level window that holds the
    // point (root pixels), never the manager's frame window; nothing when that
    // window is not a managed client's (a menu or panel over a window).
    std::optional<xcb_window_t> clientAt(Point point) const;
    // Struts of every viewable window straight below the root, managed or
    // not, override-redirect too: the managed client in a frame, else the
    // window itself or one of its children (icewm's taskbar sits in a frame of
    // icewm's own), topmost first. A caller that asks while a desktop of the
    // same share reads them shares that reading (JoinedReading).
    std::vector<Strut> struts() const;
    // The first mapped dock window with a left, bottom or right strut.
    std::optional<Strut> dock() const;
    // The manager's _NET_WORKAREA for the current desktop, in root pixels;
    // nothing without a running manager or a usable value.
    std::optional<Rect> workArea() const;
    // The frames of the viewable windows straight below the root that hold
    // no managed client: panels that publish no strut (fluxbox's toolbar),
    // menus and the manager's own windows. Input-only windows show nothing.
    std::vector<Rect> unmanagedFrames() const;
    // The manager's title-button layout where it publishes one, else the
    // common default.
    TitleButtonLayout titleButtonLayout() const;

private:
    // A reading of summaries(stackingTopmostFirst()), with the stamp of the
    // CachedReads pass it was taken in (nothing when it read everything from
    // the server) and the writes the share had counted before it began.
    struct StackedReading {
        std::vector<WindowSummary> summaries;
        std::optional<std::uint64_t> stamp;
        std::uint64_t writes = 0;
    };
    // The shared reading of stackedSummaries().
    StackedReading stackedReading() const;
    // summaries(stackingTopmostFirst()) in one CachedReads scope.
    StackedReading readStacked() const;
    // Whether a window whose _NET_WM_DESKTOP holds the values shows on the
    // current desktop: also on all of them, and when either is unknown.
    static bool isOnDesktop(const std::vector<std::uint32_t>& desktop,
                            std::optional<std::uint32_t> current);
    // The first type a window lists is the one it means; later ones are fallbacks.
    static bool isApplicationType(std::string_view firstType);
    // The answers of allowsAction and canResize from properties read already.
    bool allows(const std::optional<XProperty>& allowedActions, std::string_view action) const;
    bool movable(const std::optional<XProperty>& allowedActions,
                 const std::vector<std::uint32_t>& states) const;
    // Whether the states hold the manager's minimized (hidden) state.
    bool isHidden(const std::vector<std::uint32_t>& states) const;
    bool resizable(const SizeHints& hints, const std::optional<XProperty>& allowedActions,
                   const std::vector<std::uint32_t>& states) const;
    static SizeHints sizeHints(const std::vector<std::uint32_t>& values);
    // Whether the frame read of a written window stands where its writes
    // asked (RequestedFrameWatch::reached); if so, and the manager answers no
    // barrier, the writes count as handled for later reads.
    bool reachedRequest(xcb_window_t window, const Rect& frame) const;
    // Before a read whose answer depends on the manager having handled
    // earlier writes (XCB_WINDOW_NONE: writes to any window).
    void settle(xcb_window_t window, WindowManagerBarrier::Read read) const;
    // After a read that found written windows in place without a barrier:
    // asks a manager that answers for one ahead (WindowManagerBarrier::
    // probeAhead), so that the next listing finds the writes covered.
    void probeAhead() const;
    // The same for a reader that stops waiting once `stop` holds.
    WindowManagerBarrier::Outcome settleUnless(xcb_window_t window, WindowManagerBarrier::Read read,
                                               const WindowManagerBarrier::Stop& stop) const;
    bool runBarrier(const std::vector<xcb_window_t>& watched, Timeout timeout) const;
    WindowManagerBarrier::Outcome runBarrier(const std::vector<xcb_window_t>& watched,
                                             Timeout timeout,
                                             const WindowManagerBarrier::Stop& stop) const;
    // What one round trip tells of a window; decorations and states only
    // when asked for. Nothing settles first.
    struct Readings {
        std::optional<Rect> client; // nothing when the window is gone
        FrameExtents frame;         // the manager's decorations
        FrameExtents clientSide;    // shadows the client draws
        std::vector<std::uint32_t> states;
    };
    Readings readings(xcb_window_t window, bool withDecorations) const;
    // The same in two steps, so that many windows share a round trip.
    struct ReadingsRequest {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        XcbConnection::PropertyRequest frame;
        XcbConnection::PropertyRequest shadow;
        XcbConnection::PropertyRequest states;
    };
    ReadingsRequest requestReadings(xcb_window_t window, bool withDecorations) const;
    Readings readings(const ReadingsRequest& request) const;
    // The properties alone, for a window whose placement is read apart.
    ReadingsRequest requestDecorations(xcb_window_t window, bool withDecorations) const;
    Readings readings(std::optional<Rect> client, const ReadingsRequest& request) const;
    static std::optional<Rect> visibleFrame(const Readings& readings);
    // The processes of many windows: one X-Resource request for all of them,
    // sent with the caller's other requests; answered by
    // processIdentifiers(), which reads _NET_WM_PID and WM_CLIENT_MACHINE
    // only of the windows the server did not place, in one more round trip.
    struct ProcessRequest {
        std::vector<xcb_window_t> windows;
        // Within CachedReads: what the server told before of each window's
        // owner, kept since; those windows are not asked again.
        std::vector<std::optional<std::uint32_t>> kept;
        bool askedServer = false; // X-Resource was asked
        xcb_res_query_client_ids_cookie_t clientIds{};
    };
    ProcessRequest requestProcessIdentifiers(std::vector<xcb_window_t> windows) const;
    // One per window of the request, in its order.
    std::vector<std::optional<pid_t>> processIdentifiers(const ProcessRequest& request) const;
    std::vector<std::uint32_t> values32(const XcbConnection::PropertyRequest& request) const;
    struct HintsRequest {
        XcbConnection::PropertyRequest wmClass, gtk, kde;
    };
    HintsRequest requestApplicationHints(xcb_window_t window) const;
    ApplicationHints applicationHints(const HintsRequest& request) const;
    // Readings after earlier state writes.
    Readings decorations(xcb_window_t window) const;
    // What applicationWindowFacts() read of a window, kept for
    // unchangedWindowFacts().
    struct KeptWindow {
        WindowFacts facts;
        Readings readings;
        std::vector<xcb_window_t> holders; // as WindowSummary::holders
        std::uint64_t stamp = 0;           // the CachedReads pass it was read in
        std::uint64_t writes = 0;          // the share's writes before it began
        std::uint64_t listing = 0;         // the number of the reading
    };
    // Keeps what a listing of the processes read of their windows, in place
    // of what earlier ones read of them.
    void keep(const std::vector<pid_t>& processIdentifiers,
              std::vector<std::pair<xcb_window_t, KeptWindow>> windows) const;
    // Whether the server reported no change of what the window was kept with
    // and nothing was written to it since, as far as the events applied so
    // far tell.
    // `properties`: keptProperties().
    bool stillHolds(xcb_window_t window, const KeptWindow& kept,
                    const std::vector<xcb_atom_t>& properties) const;
    // The properties of a window that what is kept of it depends on.
    std::vector<xcb_atom_t> keptProperties() const;
    // The decorations requestGeometries() starts from: those of the windows
    // that this thread's latest unchangedWindowFacts() vouched for, while
    // they still hold; read after earlier state writes for the others.
    std::vector<Readings> decorationsBeforeWrites(const std::vector<xcb_window_t>& windows) const;
    std::optional<Rect> currentClientGeometry(xcb_window_t window) const;
    // One window's request from its decorations and states as read just
    // before; `unmaximizedBefore`: its maximized state was cleared already.
    FrameRequestOutcome sendGeometry(const FrameRequest& request, const Readings& current,
                                     bool unmaximizedBefore, bool moveResize, Timeout timeout);
    // The windows' readings with decorations, after each one's earlier state
    // writes, in one round trip.
    std::vector<Readings> settledDecorations(const std::vector<xcb_window_t>& windows) const;
    // applicationWindowFacts() with the frames as the listing read them.
    std::vector<std::pair<xcb_window_t, WindowFacts>>
    listedWindowFacts(const std::vector<pid_t>& processIdentifiers,
                      std::vector<WindowSummary>* listing, std::uint64_t number) const;
    // Until `reached` holds (true) or the time-out passes (false).
    bool awaitState(const std::function<bool()>& reached, Timeout timeout) const;
    // True when a request was sent.
    bool clearMaximized(xcb_window_t window, const std::vector<std::uint32_t>& states);
    // The write's number (WindowManagerBarrier::recordWrite).
    std::uint64_t sent(xcb_window_t window, WindowManagerBarrier::Write kind, Timeout timeout);

    std::optional<xcb_window_t> readWindowManagerCheck() const;
    // Managed clients as the manager lists them, topmost first.
    std::vector<xcb_window_t> listedClients() const;
    // The managed clients (listedClients()), the root's children, bottom
    // first, and the top-level window holding each of the clients (nothing
    // for one whose ancestry cannot be read), with the windows between the
    // client and the root (as WindowSummary::holders). The root's children
    // are asked with the list, in its round trip.
    struct Tree {
        std::vector<xcb_window_t> clients;
        std::vector<xcb_window_t> children;
        std::unordered_map<xcb_window_t, xcb_window_t> topLevelOf;
        std::unordered_map<xcb_window_t, std::vector<xcb_window_t>> holdersOf;
    };
    Tree tree() const;
    // Sends the root's QueryTree for the next tree() of this thread on this
    // desktop, so that it travels with the round trip of a CachedReads pass
    // (an `alongside` of it). tree() takes it only while no write was sent
    // since (the tree must show what the manager made of every write settled
    // before it) and no window the property cache follows was reparented or
    // destroyed since.
    void sendRootTreeAhead() const;
    // Reads and drops an answer sent ahead that no tree() took.
    void dropRootTreeAhead() const;
    // The clients topmost first: by their top-level windows' stacking, and
    // in the manager's order within one.
    static std::vector<xcb_window_t> topmostFirst(const Tree& stacked);
    // summaries(), keeping placements under the windows the tree tells
    // between each client and the root.
    std::vector<WindowSummary> summaries(const std::vector<xcb_window_t>& windows,
                                         const Tree* tree) const;

    std::vector<Strut> readStruts() const;
    // The frame of each top-level window (border included) while it is
    // viewable and shows something; nothing for the others. One round trip.
    std::vector<std::optional<Rect>> shownFrames(const std::vector<xcb_window_t>& topLevels) const;

    std::shared_ptr<XcbConnection> connection_;
    std::shared_ptr<X11DesktopShare> share_;
    mutable WindowManagerBarrier barrier_;
    mutable RequestedFrameWatch requestedFrames_;
    // Writes sent through this desktop (sent()), and the reading of
    // stackedSummaries() under way, which callers may join.
    std::atomic<std::uint64_t> writes_ = 0;
    mutable JoinedReading<StackedReading> stackedReading_;
    // What the latest listings read of the application windows they found.
    mutable std::mutex keptLock_;
    mutable std::unordered_map<xcb_window_t, KeptWindow> kept_;
    // What the running manager supports, read with its check window; nothing
    // when none runs.
    struct Supported {
        std::optional<xcb_window_t> check;
        std::vector<std::uint32_t> atoms;
        bool lists(xcb_atom_t atom) const {
            return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
        }
    };
    mutable ExpiringValue<Supported> supported_{std::chrono::seconds(2)};
    // As last read: at most a short while ago, or when the check window was
    // last looked at.
    Supported support() const;
    // Last: stopped and joined before the members it uses go.
    std::jthread learner_;

public:
    struct PreparedGeometries {
        std::vector<FrameRequest> requests;

    private:
        friend class X11Desktop;
        std::vector<Readings> current; // one per request
    };
};

} // namespace marvolan
