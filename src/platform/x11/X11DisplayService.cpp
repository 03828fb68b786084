/*
 * Turns RandR's monitors, their outputs and the desktop's struts or work area into a list of
 * screens and the coordinate space that goes with them. state() ties this together: it reads the
 * monitors with the primary first, takes the space from that one, then works out output details
 * and a visible frame for each monitor. Geometry stays in root pixels until the space converts it
 * at the end. Monitor names and output details are cached under cacheLock_, which is released
 * before the server is asked.
 */
#include "platform/x11/X11DisplayService.h"

#include "core/Text.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace marvolan {

namespace {

constexpr std::size_t kMaxMonitors = 64;
constexpr std::size_t kMaxOutputsPerMonitor = 16;
constexpr std::uint32_t kEdidBytes = 256;

} // namespace

// scale_ later divides the primary's height, so zero, a negative value or NaN falls back to 1.
X11DisplayService::X11DisplayService(std::shared_ptr<X11Desktop> desktop, double scale)
    : desktop_(std::move(desktop))
    , scale_(scale > 0 ? scale : 1) {}

std::vector<RandrMonitor> readRandrMonitors(const XcbConnection& connection) {
    return readRandrMonitors(connection, requestRandrMonitors(connection));
}

// Sends the request without waiting for the answer. Without RandR nothing is sent, and reading the
// empty request gives an empty list. The final 1 asks for active monitors only.
RandrMonitorsRequest requestRandrMonitors(const XcbConnection& connection) {
    if (!connection.hasRandr()) {
        return {};
    }
    return {true, xcb_randr_get_monitors(connection.raw(), connection.root(), 1)};
}

// Read a sent request only once, as its reply leaves the connection's queue here. A failed or
// unsent request gives an empty list, which monitors() replaces with the root as a single screen.
std::vector<RandrMonitor> readRandrMonitors(const XcbConnection& connection,
                                            const RandrMonitorsRequest& request) {
    std::vector<RandrMonitor> result;
    ReplyPtr<xcb_randr_get_monitors_reply_t> reply(
        request.sent ? xcb_randr_get_monitors_reply(connection.raw(), request.cookie, nullptr)
                     : nullptr);
    if (!reply) {
        return result;
    }
    // Each monitor record is followed by its own outputs and so varies in length; the iterator has
    // to do the stepping.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get());
         it.rem > 0 && result.size() < kMaxMonitors; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* info = it.data;
        RandrMonitor monitor;
        monitor.nameAtom = info->name;
        monitor.root = Rect(info->x, info->y, info->width, info->height);
        monitor.millimeters = {static_cast<double>(info->width_in_millimeters),
                               static_cast<double>(info->height_in_millimeters)};
        monitor.primary = info->primary != 0;
        monitor.automatic = info->automatic != 0;
        const auto* outputs = xcb_randr_monitor_info_outputs(info);
        const auto count = std::min<std::size_t>(
            static_cast<std::size_t>(xcb_randr_monitor_info_outputs_length(info)),
            kMaxOutputsPerMonitor);
        // Copied, because outputs points into the reply, which is freed on return.
        monitor.outputs.assign(outputs, outputs + count);
        result.push_back(std::move(monitor));
    }
    return result;
}

std::vector<X11DisplayService::Monitor> X11DisplayService::monitors() const {
    return monitors(readRandrMonitors(desktop_->connection()));
}

// The result is never empty, and its first entry is the primary and the only one flagged so;
// spaceOf and state() call front() unchecked on that ground. The list comes in by value so that
// its outputs can be moved out.
std::vector<X11DisplayService::Monitor>
X11DisplayService::monitors(std::vector<RandrMonitor> listedMonitors) const {
    XcbConnection& connection = desktop_->connection();
    xcb_connection_t* c = connection.raw();
    std::vector<Monitor> result;
    // Without RandR the root is the one screen.
    for (RandrMonitor& listed : listedMonitors) {
        if (listed.root.size.width == 0 || listed.root.size.height == 0) {
            continue;
        }
        Monitor monitor;
        monitor.name = monitorName(listed.nameAtom);
        monitor.nameAtom = listed.nameAtom;
        monitor.root = listed.root;
        monitor.millimeters = listed.millimeters;
        monitor.primary = listed.primary;
        monitor.outputs = std::move(listed.outputs);
        result.push_back(std::move(monitor));
    }
    // Reached without RandR, after a failed request, or when every listed monitor had a zero side.
    if (result.empty()) {
        const xcb_screen_t* screen = connection.screen();
        result.push_back({"root",
                          Rect(0, 0, screen->width_in_pixels, screen->height_in_pixels),
                          {static_cast<double>(screen->width_in_millimeters),
                           static_cast<double>(screen->height_in_millimeters)},
                          true,
                          {},
                          connection.atom("root")});
    }
    // Primary first: the flagged monitor, else the one holding the primary
    // output, else the first listed; the others keep the server's order.
    auto primary =
        std::find_if(result.begin(), result.end(), [](const Monitor& m) { return m.primary; });
    if (primary == result.end() && connection.hasRandr()) {
        ReplyPtr<xcb_randr_get_output_primary_reply_t> output(xcb_randr_get_output_primary_reply(
            c, xcb_randr_get_output_primary(c, connection.root()), nullptr));
        if (output && output->output != XCB_NONE) {
            primary = std::find_if(result.begin(), result.end(), [&](const Monitor& m) {
                return std::find(m.outputs.begin(), m.outputs.end(), output->output) !=
                       m.outputs.end();
            });
        }
    }
    if (primary == result.end()) {
        primary = result.begin();
    }
    // Moves the primary to the front and shifts those before it back by one: A, B, C with C
    // primary becomes C, A, B.
    std::rotate(result.begin(), primary, primary + 1);
    result.front().primary = true;
    for (auto it = result.begin() + 1; it != result.end(); ++it) {
        it->primary = false;
    }
    return result;
}

// The lock is let go while the name is fetched, so a slow reply does not hold up other threads.
// Two of them may fetch the same name, and emplace keeps the first. Once 256 names are held,
// further ones are fetched each time.
std::string X11DisplayService::monitorName(xcb_atom_t atom) const {
    {
        std::lock_guard lock(cacheLock_);
        if (const auto known = names_.find(atom); known != names_.end()) {
            return known->second;
        }
    }
    std::string name = desktop_->connection().atomName(atom);
    std::lock_guard lock(cacheLock_);
    if (names_.size() < kMaxMonitors * 4) {
        names_.emplace(atom, name);
    }
    return name;
}

X11DisplayService::OutputDetails X11DisplayService::readOutput(
    std::uint32_t output, const xcb_randr_get_screen_resources_current_reply_t* resources) const {
    XcbConnection& connection = desktop_->connection();
    xcb_connection_t* c = connection.raw();
    OutputDetails details;
    // The EDID request travels with the output's own.
    const auto edidCookie = xcb_randr_get_output_property(
        c, output, connection.atom("EDID"), XCB_GET_PROPERTY_TYPE_ANY, 0, kEdidBytes / 4, 0, 0);
    ReplyPtr<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
    if (info) {
        const std::string_view name(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
            static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
        details.name = text::sanitizedUtf8(name, 64);
        // An output without a CRTC is not being driven, so its refresh rate keeps the default. The
        // same holds without resources, whose mode table supplies the timings.
        if (info->crtc != XCB_NONE && resources) {
            ReplyPtr<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
                c, xcb_randr_get_crtc_info(c, info->crtc, XCB_CURRENT_TIME), nullptr));
            if (crtc) {
                const auto* modes = xcb_randr_get_screen_resources_current_modes(resources);
                const int count = xcb_randr_get_screen_resources_current_modes_length(resources);
                for (int i = 0; i < count; ++i) {
                    if (modes[i].id == crtc->mode && modes[i].htotal > 0 && modes[i].vtotal > 0) {
                        // Pixels per second over pixels per frame, blanking included: 148500000 /
                        // (2200 * 1125) gives 60. Converting to double first keeps the product
                        // from overflowing an int.
                        details.refreshRate =
                            static_cast<double>(modes[i].dot_clock) /
                            (static_cast<double>(modes[i].htotal) * modes[i].vtotal);
                    }
                }
            }
        }
    }
    // Collected even when the output's info failed, since the request is already out and its reply
    // would otherwise stay queued.
    ReplyPtr<xcb_randr_get_output_property_reply_t> edid(
        xcb_randr_get_output_property_reply(c, edidCookie, nullptr));
    if (edid && edid->format == 8) {
        const auto length =
            static_cast<std::size_t>(xcb_randr_get_output_property_data_length(edid.get()));
        const std::span<const std::uint8_t> data(xcb_randr_get_output_property_data(edid.get()),
                                                 std::min<std::size_t>(length, kEdidBytes));
        details.identity = parseEdid(data);
    }
    return details;
}

// Cached details hold for one pair of RandR timestamps: a change in either clears them all before
// the lookup. Without resources an entry already held is still returned, but a fresh one is not
// stored.
X11DisplayService::OutputDetails
X11DisplayService::output(std::uint32_t output,
                          const xcb_randr_get_screen_resources_current_reply_t* resources) const {
    {
        std::lock_guard lock(cacheLock_);
        if (resources) {
            const std::pair stamps{resources->timestamp, resources->config_timestamp};
            if (stamps_ != stamps) {
                outputs_.clear();
                stamps_ = stamps;
            }
        }
        if (const auto known = outputs_.find(output); known != outputs_.end()) {
            return known->second;
        }
    }
    OutputDetails details = readOutput(output, resources);
    std::lock_guard lock(cacheLock_);
    // Without the server's stamps nothing tells when the details go stale.
    if (resources && outputs_.size() < kMaxMonitors * kMaxOutputsPerMonitor) {
        outputs_.emplace(output, details);
    }
    return details;
}

// names_ is kept, since an atom keeps its name while the server runs.
void X11DisplayService::dropCaches() const {
    std::lock_guard lock(cacheLock_);
    outputs_.clear();
    stamps_.reset();
}

// Turns each edge a strut reserves into a rectangle in root pixels, so one strut gives up to four.
// Ends are inclusive, hence the plus one: on a 1920x1080 root, a bottom of 40 from 0 to 1919 gives
// x 0, y 1040, 1920 wide and 40 high. Depths count from the root's edge, not a monitor's.
std::vector<StrutArea> X11DisplayService::strutAreas(const std::vector<Strut>& struts, Size root) {
    std::vector<StrutArea> areas;
    for (const Strut& s : struts) {
        if (s.left > 0) {
            areas.push_back(
                {StrutArea::Edge::left, Rect(0, s.leftStart, s.left, s.leftEnd - s.leftStart + 1)});
        }
        if (s.right > 0) {
            areas.push_back({StrutArea::Edge::right, Rect(root.width - s.right, s.rightStart,
                                                          s.right, s.rightEnd - s.rightStart + 1)});
        }
        if (s.top > 0) {
            areas.push_back(
                {StrutArea::Edge::top, Rect(s.topStart, 0, s.topEnd - s.topStart + 1, s.top)});
        }
        if (s.bottom > 0) {
            areas.push_back(
                {StrutArea::Edge::bottom, Rect(s.bottomStart, root.height - s.bottom,
                                               s.bottomEnd - s.bottomStart + 1, s.bottom)});
        }
    }
    return areas;
}

Rect X11DisplayService::workAreaOf(const Rect& monitor, const std::optional<Rect>& workArea,
                                   const std::vector<Rect>& unmanaged) {
    // One rectangle for all monitors: clipped to each, and a monitor it
    // leaves out (as xfwm4's holds the primary only) stays whole.
    const Rect clipped = workArea ? monitor.intersection(*workArea) : Rect::null();
    // Without a work area clipped is null and the monitor is returned whole, which is why workArea
    // can be dereferenced further down.
    if (clipped.isNull() || clipped.width() <= 0 || clipped.height() <= 0) {
        return monitor;
    }
    // The rectangle takes a panel's edge off every monitor, though the panel
    // stands on one (fluxbox's toolbar). The panels of an edge are the
    // unmanaged windows wholly in the band beyond it (not a menu or overlay
    // that reaches into it). A monitor keeps the edge where one of them
    // stands in the strip the rectangle takes off this monitor; with none in
    // the band at all (a manager's own margins), the rectangle holds.
    const auto freed = [&](const Rect& strip, const Rect& band) {
        bool panels = false;
        for (const Rect& frame : unmanaged) {
            if (band.intersection(frame) != frame) {
                continue;
            }
            panels = true;
            const Rect shared = frame.intersection(strip);
            // Frames that merely touch the strip share no area with it and so do not hold the
            // edge.
            if (!shared.isNull() && shared.width() > 0 && shared.height() > 0) {
                return false;
            }
        }
        return panels;
    };
    // Reaches past the signed 16-bit positions an X window can have, so the bands are in effect
    // open outwards.
    constexpr double far = 1 << 16;
    const Rect& area = *workArea;
    double left = clipped.minX(), top = clipped.minY();
    double right = clipped.maxX(), bottom = clipped.maxY();
    // Where the area does not cut this edge the strip has no width, and the edge stays where it
    // was whatever freed answers.
    if (freed(Rect(monitor.minX(), monitor.minY(), left - monitor.minX(), monitor.height()),
              Rect(area.minX() - far, -far, far, 2 * far))) {
        left = monitor.minX();
    }
    if (freed(Rect(right, monitor.minY(), monitor.maxX() - right, monitor.height()),
              Rect(area.maxX(), -far, far, 2 * far))) {
        right = monitor.maxX();
    }
    if (freed(Rect(monitor.minX(), monitor.minY(), monitor.width(), top - monitor.minY()),
              Rect(-far, area.minY() - far, 2 * far, far))) {
        top = monitor.minY();
    }
    // Take two 1920x1080 monitors side by side, a 24 pixel toolbar along the bottom of the first
    // and a work area of 3840x1056. The toolbar lies in the band below 1056. It overlaps the first
    // monitor's strip, so bottom stays 1056 there; it misses the second's, whose bottom goes back
    // to 1080.
    if (freed(Rect(monitor.minX(), bottom, monitor.width(), monitor.maxY() - bottom),
              Rect(-far, area.maxY(), 2 * far, far))) {
        bottom = monitor.maxY();
    }
    return Rect(left, top, right - left, bottom - top);
}

CoordinateSpace X11DisplayService::coordinateSpace() const {
    return spaceOf(monitors());
}

// Expects a list with the primary first, as monitors() returns it. The height is turned into
// points: 2160 pixels at a scale of 2 give 1080.
CoordinateSpace X11DisplayService::spaceOf(const std::vector<Monitor>& all) const {
    const Monitor& primary = all.front();
    return {primary.root.origin, primary.root.height() / scale_, scale_};
}

// Sends the monitors request now and returns a function that collects the answer, so the caller
// can do other work during the round trip. That function holds this as a plain pointer and must
// not outlive the service; its copies share one Asked.
std::function<CoordinateSpace()> X11DisplayService::coordinateSpaceAhead() const {
    // An answer never asked for is dropped, not left queued on the
    // connection the workers share.
    struct Asked {
        std::shared_ptr<X11Desktop> desktop;
        RandrMonitorsRequest request;
        bool taken = false;
        ~Asked() {
            if (request.sent && !taken) {
                xcb_discard_reply(desktop->connection().raw(), request.cookie.sequence);
            }
        }
    };
    auto asked = std::make_shared<Asked>(desktop_, requestRandrMonitors(desktop_->connection()));
    // XCB buffers requests; without the flush this one could sit there until its reply is asked
    // for, and nothing would be gained.
    desktop_->connection().flush();
    return [this, asked] {
        // The reply can be taken only once, so a further call reads the monitors afresh.
        if (std::exchange(asked->taken, true)) {
            return coordinateSpace();
        }
        return spaceOf(monitors(readRandrMonitors(desktop_->connection(), asked->request)));
    };
}

std::vector<ScreenInfo> X11DisplayService::screens() const {
    return state().screens;
}

// The frames and the returned space come from one reading of the monitors, so a caller can convert
// the frames back with the very space they were made with.
DisplayState X11DisplayService::state() const {
    xcb_connection_t* c = desktop_->connection().raw();
    const bool randr = desktop_->connection().hasRandr();
    // Sent first, so that it shares the monitors' round trip.
    const auto resourcesCookie =
        randr ? xcb_randr_get_screen_resources_current(c, desktop_->connection().root())
              : xcb_randr_get_screen_resources_current_cookie_t{};
    const auto all = monitors();
    ReplyPtr<xcb_randr_get_screen_resources_current_reply_t> resources(
        randr ? xcb_randr_get_screen_resources_current_reply(c, resourcesCookie, nullptr)
              : nullptr);
    const CoordinateSpace space{all.front().root.origin, all.front().root.height() / scale_,
                                scale_};
    const xcb_screen_t* root = desktop_->connection().screen();
    const auto struts =
        strutAreas(desktop_->struts(), {static_cast<double>(root->width_in_pixels),
                                        static_cast<double>(root->height_in_pixels)});
    // Some panels (fluxbox's toolbar) publish no strut; their manager's work
    // area then says what is free.
    const auto workArea = struts.empty() ? desktop_->workArea() : std::nullopt;
    const auto unmanaged = workArea ? desktop_->unmanagedFrames() : std::vector<Rect>{};
    std::vector<ScreenInfo> result;
    for (const Monitor& monitor : all) {
        ScreenInfo screen;
        screen.identifier = monitor.name;
        screen.localizedName = monitor.name;
        screen.isPrimary = monitor.primary;
        screen.backingScaleFactor = scale_;
        screen.physicalSizeMillimeters = monitor.millimeters;
        screen.screenNumber = monitor.nameAtom;
        if (!monitor.outputs.empty()) {
            // A monitor may have several outputs; the first alone supplies the name, refresh rate
            // and identity.
            const std::uint32_t id = monitor.outputs.front();
            screen.outputID = id;
            screen.screenNumber = id;
            const OutputDetails details = output(id, resources.get());
            screen.outputName = details.name;
            screen.refreshRate = details.refreshRate;
            if (const auto& identity = details.identity) {
                screen.vendorID = identity->manufacturerID;
                screen.productID = identity->productCode;
                screen.serialNumber = identity->serialNumber;
                screen.serialText = identity->serialText;
                // A name from the EDID is preferred for display, while identifier keeps the RandR
                // name.
                if (!identity->name.empty()) {
                    screen.localizedName = identity->name;
                }
            }
        }
        screen.isBuiltIn = isBuiltInOutputName(screen.outputName);
        screen.frame = space.accessibilityToScreen(space.rootToAccessibility(monitor.root));
        // Either the work area or the struts shape the visible frame, not both, as workArea is
        // read only when struts is empty. The fitting is done in root pixels and the result
        // converted afterwards.
        screen.visibleFrame = space.accessibilityToScreen(
            space.rootToAccessibility(struts.empty() ? workAreaOf(monitor.root, workArea, unmanaged)
                                                     : visibleRootFrame(monitor.root, struts)));
        result.push_back(std::move(screen));
    }
    return {std::move(result), space};
}

} // namespace marvolan
