#pragma once

#include "platform/DesktopWatcher.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/XcbEventReader.h"

#include <memory>
#include <set>

namespace marvolan {

// The window list and the screens of an EWMH desktop, read again only after
// the X server reports a change: the root's substructure (windows mapped,
// unmapped, moved, restacked), its stacking, client-list and desktop
// properties, every client's state, desktop, type, class, extents and strut
// properties, and RandR's screen changes. Listeners hear of each such change,
// whether or not a list was read since the last. Its events come on a connection
// read on the main thread (XcbEventReader), its reads go through a desktop,
// both its own or shared.
class X11DesktopWatcher final : public DesktopWatcher {
public:
    // On a new connection to the display of `like`; nothing when it cannot be
    // opened. `scale` is the session's points-to-pixels factor.
    static std::unique_ptr<X11DesktopWatcher> open(const XcbConnection& like, double scale);
    X11DesktopWatcher(std::shared_ptr<XcbConnection> connection, double scale);
    // Events on `events`, reads through `desktop` (another connection).
    X11DesktopWatcher(std::shared_ptr<XcbConnection> events, std::shared_ptr<X11Desktop> desktop,
                      double scale);

    std::optional<std::vector<WindowListEntry>> windowList() override;
    std::vector<ScreenInfo> screens() override;
    CoordinateSpace coordinateSpace();

    // How often each was read from the server, for tests and benchmarks.
    int windowListRenewals() const { return windowListRenewals_; }
    int screenRenewals() const { return screenRenewals_; }

private:
    void handle(const xcb_generic_event_t& event);
    void handleProperty(xcb_window_t window, xcb_atom_t atom);
    void renewScreens();
    void watchClients();
    void markWindowList();
    void markScreens();

    std::shared_ptr<X11Desktop> desktop_;
    X11DisplayService displays_;
    XcbEventReader reader_;

    std::optional<std::optional<std::vector<WindowListEntry>>> windowList_;
    std::optional<std::vector<ScreenInfo>> screens_;
    CoordinateSpace space_;
    std::set<xcb_window_t> watched_;
    int windowListRenewals_ = 0;
    int screenRenewals_ = 0;
};

} // namespace marvolan
