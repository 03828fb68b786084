#pragma once

#include "platform/DisplayService.h"
#include "platform/Edid.h"
#include "platform/x11/X11Desktop.h"

#include <xcb/randr.h>

#include <map>
#include <memory>
#include <mutex>

namespace marvolan {

// One monitor as RandR lists it, in root pixels and the server's millimetres.
struct RandrMonitor {
    xcb_atom_t nameAtom = XCB_ATOM_NONE;
    Rect root;
    Size millimeters;
    bool primary = false;
    // Made by the server for an output, not defined by a client (xrandr
    // --setmonitor).
    bool automatic = false;
    std::vector<std::uint32_t> outputs;
};
// The server's RandR monitors in its order, at most 64 with 16 outputs each;
// nothing without RandR or when the request fails.
std::vector<RandrMonitor> readRandrMonitors(const XcbConnection& connection);
// The same in two halves: the request, sent (not flushed), and its answer.
struct RandrMonitorsRequest {
    bool sent = false;
    xcb_randr_get_monitors_cookie_t cookie{};
};
RandrMonitorsRequest requestRandrMonitors(const XcbConnection& connection);
std::vector<RandrMonitor> readRandrMonitors(const XcbConnection& connection,
                                            const RandrMonitorsRequest& request);

// Screens from RandR 1.5 monitors, primary first; identity from the EDID of
// the monitor's first output where it has one; visible frames from the
// struts of dock windows. A server without monitors gives the root as one
// screen. What an output tells (its name, refresh rate and EDID) is read once
// and kept until the server's RandR configuration changes, so that a reading
// of the screens costs a few round trips.
class X11DisplayService final : public DisplayService {
public:
    explicit X11DisplayService(std::shared_ptr<X11Desktop> desktop, double scale = 1);

    std::vector<ScreenInfo> screens() const override;
    CoordinateSpace coordinateSpace() const override;
    // The monitors' request goes out (flushed) here.
    std::function<CoordinateSpace()> coordinateSpaceAhead() const override;
    DisplayState state() const override;
    // Forgets what was read of the outputs, for a RandR change notice that
    // arrives before the server's configuration stamps move.
    void dropCaches() const;

    // Struts as rectangles of root pixels; struts count from the root's edges.
    static std::vector<StrutArea> strutAreas(const std::vector<Strut>& struts, Size root);
    // The monitor's visible frame where no window publishes a strut: the
    // manager's work area on it, each edge it takes off only where one of
    // the unmanaged windows (unmanagedFrames) stands.
    static Rect workAreaOf(const Rect& monitor, const std::optional<Rect>& workArea,
                           const std::vector<Rect>& unmanaged);

private:
    struct Monitor {
        std::string name;
        Rect root;
        Size millimeters;
        bool primary = false;
        std::vector<std::uint32_t> outputs;
        xcb_atom_t nameAtom = XCB_ATOM_NONE;
    };
    struct OutputDetails {
        std::string name;
        double refreshRate = 0;
        std::optional<EdidIdentity> identity;
    };
    std::vector<Monitor> monitors() const;
    std::vector<Monitor> monitors(std::vector<RandrMonitor> listed) const;
    CoordinateSpace spaceOf(const std::vector<Monitor>& all) const;
    std::string monitorName(xcb_atom_t atom) const;
    OutputDetails readOutput(std::uint32_t output,
                             const xcb_randr_get_screen_resources_current_reply_t* resources) const;
    // The output's details, from the cache while the stamps stay the same.
    OutputDetails output(std::uint32_t output,
                         const xcb_randr_get_screen_resources_current_reply_t* resources) const;

    std::shared_ptr<X11Desktop> desktop_;
    double scale_;
    mutable std::mutex cacheLock_;
    mutable std::optional<std::pair<xcb_timestamp_t, xcb_timestamp_t>> stamps_;
    mutable std::map<std::uint32_t, OutputDetails> outputs_;
    mutable std::map<xcb_atom_t, std::string> names_; // atoms never change their name
};

} // namespace marvolan
