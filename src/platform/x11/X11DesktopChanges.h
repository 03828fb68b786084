#pragma once

#include "platform/KeptReadings.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/XcbEventReader.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace marvolan {

// What changes the screens and the running applications, as the X server
// reports it on a connection read on the main thread (XcbEventReader).
//
// The screens change with RandR's notices; the root's size; its work area,
// current desktop, window manager and client list; a window straight below
// the root (or below a panel's top-level window) mapped or unmapped (one
// reparented or destroyed while mapped is unmapped first); a mapped top-level
// window that holds no managed client (a panel) moved, not a manager's frame
// (icewm's and fluxbox's are override-redirect) nor an unmapped window; a strut set on any window
// that may hold one; and, of a window found holding a strut at the latest reading, its own move,
// resize, map change, reparenting or destruction, its manager's frame moved or resized (some
// managers frame docks), and a change of its type, decorations or stated process: the Dock is read
// from these. Monitors that clients define (xrandr --setmonitor, --delmonitor: a split screen, or
// one without an output) change without a notice: while the server lists one, the monitor list is
// asked for (one round trip) whenever the count is, and a change is counted when it differs. While
// the connection's readers are handed an event, only its first count asks: the counts a command
// makes as it handles a key press (the Dock's, the screens', the press's place) share one answer,
// as the command acts on one reading of the desktop. Where every monitor is the server's own for an
// output, the count costs no request.
//
// The running applications change with the client list and with what names
// a client or tells its kind (its class, the toolkit's application ids, its
// type, its process).
//
// A reading begun through a count first watches every window that may hold
// a strut or name an application and has not been watched yet, so that its
// later changes report themselves. Main thread only.
class X11DesktopChanges final : public std::enable_shared_from_this<X11DesktopChanges> {
public:
    // Events on `events`; the windows to watch are found through `desktop`
    // (any connection).
    static std::shared_ptr<X11DesktopChanges> over(std::shared_ptr<XcbConnection> events,
                                                   std::shared_ptr<X11Desktop> desktop);

    std::shared_ptr<ChangeCount> screens();
    std::shared_ptr<ChangeCount> applications();

    // Whether the monitors are asked for at each count: while a client
    // defined one.
    bool asksForMonitors() const { return monitorsDefined_; }

private:
    class Count;
    X11DesktopChanges(std::shared_ptr<XcbConnection> events, std::shared_ptr<X11Desktop> desktop);
    void handle(const xcb_generic_event_t& event);
    void handleProperty(const xcb_property_notify_event_t& event);
    // Takes in the events received; false once the connection is lost.
    bool takeIn();
    // Watches the windows that the last structural change may have added.
    void watch();
    // Finds which windows hold a strut, when a strut or the windows changed
    // since it last did, and watches their own changes and their frames'.
    void learnStrutHolders();
    // Reads the monitors; true when they differ from the last reading.
    bool readMonitors();
    std::optional<std::uint64_t> screenChanges();
    std::optional<std::uint64_t> beginScreenReading();
    std::optional<std::uint64_t> applicationChanges();
    std::optional<std::uint64_t> beginApplicationReading();

    std::shared_ptr<X11Desktop> desktop_;
    XcbEventReader reader_;
    std::uint64_t screens_ = 0;
    std::uint64_t applications_ = 0;
    std::uint64_t structure_ = 1; // windows came or went
    std::uint64_t watchedAt_ = 0; // the structure last watched
    std::set<xcb_window_t> watched_;
    std::set<xcb_window_t> panels_; // top-levels without a managed client
    std::set<xcb_window_t> mappedPanels_;
    std::set<xcb_window_t> frames_; // top-levels holding one
    // Every window that may hold a strut, with its top-level window, as the
    // latest watch() found them.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> mayHoldStruts_;
    // Those that held one at the latest learnStrutHolders(), and their
    // top-level windows (the manager's frame of a managed one).
    std::set<xcb_window_t> strutHolders_;
    std::set<xcb_window_t> strutFrames_;
    std::uint64_t strutsSet_ = 0; // strut properties changed, or a holder went
    // structure_ and strutsSet_ at the latest learnStrutHolders().
    std::pair<std::uint64_t, std::uint64_t> holdersLearnt_{0, 0};
    std::vector<RandrMonitor> monitors_;
    bool monitorsKnown_ = false;
    bool monitorsDefined_ = false;
    // The event in hand (XcbEventReader::eventInHand) at the latest reading
    // of the monitors.
    std::uint64_t monitorsReadIn_ = 0;
};

} // namespace marvolan
