#include "platform/x11/X11Desktop.h"

#include "platform/x11/X11DesktopParts.h"
#include "platform/x11/XInteger.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

using namespace x11desktop;

namespace {

// The rectangle widened on each side by the extents (narrowed by negative ones).
Rect grownBy(const Rect& rect, const FrameExtents& e) {
    return Rect(rect.minX() - e.left, rect.minY() - e.top, rect.width() + e.left + e.right,
                rect.height() + e.top + e.bottom);
}

// Left, right, top, bottom; nothing unless all four are given.
FrameExtents clampedExtents(const std::vector<std::uint32_t>& values, Size limit) {
    if (values.size() < 4) {
        return {};
    }
    return {clampedExtent(values[0], limit.width), clampedExtent(values[1], limit.width),
            clampedExtent(values[2], limit.height), clampedExtent(values[3], limit.height)};
}

// Shadows a client says it draws around a window of the given size. Extents
// that leave nothing of the window are nonsense, not a shadow: they are
// ignored, since trusting them would move the window far off its place. Others
// are held to half the window on each axis.
FrameExtents clientShadow(const std::vector<std::uint32_t>& values, Size window) {
    const FrameExtents raw = clampedExtents(values, {kLargestExtent, kLargestExtent});
    if (raw.left + raw.right >= window.width || raw.top + raw.bottom >= window.height) {
        return {};
    }
    return clampedExtents(values, {window.width / 2, window.height / 2});
}

// The client extent that gives the visible extent, and at least one pixel:
// a target smaller than the decorations gets the smallest window the frame
// allows, and the read-back shows what the window became.
std::optional<std::uint16_t> clientExtent(double visible) {
    if (!std::isfinite(visible)) {
        return std::nullopt;
    }
    return xExtent(std::max(visible, 1.0));
}

} // namespace

std::optional<Rect> X11Desktop::clientGeometry(xcb_window_t window) const {
    settle(window, WindowManagerBarrier::Read::geometry);
    return currentClientGeometry(window);
}

std::optional<Rect> X11Desktop::currentClientGeometry(xcb_window_t window) const {
    return readings(window, false).client;
}

X11Desktop::ReadingsRequest X11Desktop::requestReadings(xcb_window_t window,
                                                        bool withDecorations) const {
    xcb_connection_t* c = connection_->raw();
    ReadingsRequest request = requestDecorations(window, withDecorations);
    request.geometry = xcb_get_geometry(c, window);
    request.origin = xcb_translate_coordinates(c, window, connection_->root(), 0, 0);
    return request;
}

X11Desktop::ReadingsRequest X11Desktop::requestDecorations(xcb_window_t window,
                                                           bool withDecorations) const {
    const xcb_atom_t frameAtom = withDecorations ? connection_->atom("_NET_FRAME_EXTENTS") : 0;
    const xcb_atom_t shadowAtom = withDecorations ? connection_->atom("_GTK_FRAME_EXTENTS") : 0;
    const xcb_atom_t statesAtom = withDecorations ? connection_->atom("_NET_WM_STATE") : 0;
    return {{},
            {},
            connection_->requestProperty(window, frameAtom, 4 * 4),
            connection_->requestProperty(window, shadowAtom, 4 * 4),
            connection_->requestProperty(window, statesAtom, kMaxStates * 4)};
}

X11Desktop::Readings X11Desktop::readings(xcb_window_t window, bool withDecorations) const {
    // All requests first, then the replies: one round trip for the lot.
    return readings(requestReadings(window, withDecorations));
}

X11Desktop::Readings X11Desktop::readings(const ReadingsRequest& request) const {
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, request.geometry, nullptr));
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, request.origin, nullptr));
    return readings(geometry && origin
                        ? std::optional<Rect>(
                              Rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height))
                        : std::nullopt,
                    request);
}

X11Desktop::Readings X11Desktop::readings(std::optional<Rect> client,
                                          const ReadingsRequest& request) const {
    Readings result;
    const auto frameValues = values32(request.frame);
    const auto shadowValues = values32(request.shadow);
    result.states = values32(request.states);
    if (!client) {
        return result;
    }
    result.client = client;
    // Another client's numbers: never wider than the window they decorate
    // (manager frames), and client-drawn shadows only where they leave a
    // window. A manager that died leaves its extents behind, but no frame.
    const Size size = client->size;
    if (support().check) {
        result.frame = clampedExtents(frameValues, size);
    }
    result.clientSide = clientShadow(shadowValues, size);
    return result;
}

X11Desktop::Readings X11Desktop::decorations(xcb_window_t window) const {
    // Decorations change with states, not with moves: a write of a new
    // geometry can follow another without a barrier in between.
    settle(window, WindowManagerBarrier::Read::state);
    return readings(window, true);
}

FrameExtents X11Desktop::frameExtents(xcb_window_t window) const {
    return decorations(window).frame;
}

FrameExtents X11Desktop::clientSideExtents(xcb_window_t window) const {
    return decorations(window).clientSide;
}

std::optional<Rect> X11Desktop::visibleFrame(xcb_window_t window) const {
    // A window that stands where it was asked to needs no barrier: the
    // manager has carried the writes out, and a batch's read-backs need not
    // wait for the manager to work through the writes of other windows.
    // Nor does one its own ConfigureNotify brings there while the barrier is
    // on its way: some managers (metacity) answer the barrier only once they
    // have redrawn every frame, long after the windows stood in place.
    const auto read = [&] { return visibleFrame(readings(window, true)); };
    if (requestedFrames_.awaits(window)) {
        while (true) {
            const std::uint64_t seen = requestedFrames_.arrivals(window);
            const auto frame = read();
            if (frame && reachedRequest(window, *frame)) {
                probeAhead();
                return frame;
            }
            if (settleUnless(window, WindowManagerBarrier::Read::geometry, [&] {
                    return requestedFrames_.arrivals(window) != seen;
                }) != WindowManagerBarrier::Outcome::stopped) {
                break;
            }
        }
    } else {
        settle(window, WindowManagerBarrier::Read::geometry);
    }
    // Only an answered barrier tells that the manager is done with the
    // writes; the settle wait of a manager without one does not.
    const std::uint64_t handled = answersBarriers() ? barrier_.answeredThrough() : 0;
    return requestedFrames_.settled(window, read(), handled, read);
}

std::vector<std::optional<Rect>>
X11Desktop::framesAtRequests(const std::vector<xcb_window_t>& windows) {
    std::vector<std::optional<ReadingsRequest>> asked;
    asked.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        asked.push_back(requestedFrames_.awaits(window)
                            ? std::optional<ReadingsRequest>(requestReadings(window, true))
                            : std::nullopt);
    }
    std::vector<std::optional<Rect>> frames;
    frames.reserve(windows.size());
    bool anyReached = false;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto frame = asked[i] ? visibleFrame(readings(*asked[i])) : std::nullopt;
        const bool reached = frame && reachedRequest(windows[i], *frame);
        anyReached = anyReached || reached;
        frames.push_back(reached ? frame : std::nullopt);
    }
    if (anyReached) {
        probeAhead();
    }
    return frames;
}

bool X11Desktop::reachedRequest(xcb_window_t window, const Rect& frame) const {
    const auto latest = requestedFrames_.reached(window, frame);
    if (!latest) {
        return false;
    }
    // A manager that answers barriers gets a probe ahead (probeAhead), whose
    // answer covers the writes for the next reads. Nothing covers them where
    // none is answered but the settle wait, which the next read that depends
    // on every write (the next listing) would wait out in full although the
    // window was seen where it was asked to be: the sighting confirms them.
    if (!answersBarriers()) {
        barrier_.confirm(window, *latest);
    }
    return true;
}

std::optional<Rect> X11Desktop::visibleFrame(const Readings& r) {
    if (!r.client) {
        return std::nullopt;
    }
    // The manager's frame around the client, less the shadow the client draws.
    const FrameExtents& g = r.clientSide;
    return grownBy(grownBy(*r.client, r.frame), {-g.left, -g.right, -g.top, -g.bottom});
}

std::optional<Rect> X11Desktop::outerFrame(xcb_window_t window) const {
    settle(window, WindowManagerBarrier::Read::geometry);
    const Readings r = readings(window, true);
    if (!r.client) {
        return std::nullopt;
    }
    return grownBy(*r.client, r.frame);
}

bool X11Desktop::requestGeometry(xcb_window_t window, std::optional<Point> visibleOrigin,
                                 std::optional<Size> visibleSize, Timeout timeout) {
    return requestGeometries({{window, visibleOrigin, visibleSize}}, timeout).front() ==
           FrameRequestOutcome::sent;
}

std::vector<X11Desktop::FrameRequestOutcome>
X11Desktop::requestGeometries(const std::vector<FrameRequest>& requests, Timeout timeout) {
    std::vector<PreparedGeometries> prepared;
    prepared.push_back(prepareGeometries(requests));
    return sendGeometries(std::move(prepared), timeout);
}

X11Desktop::PreparedGeometries
X11Desktop::prepareGeometries(std::vector<FrameRequest> requests) const {
    std::vector<xcb_window_t> windows;
    windows.reserve(requests.size());
    for (const FrameRequest& request : requests) {
        windows.push_back(request.window);
    }
    PreparedGeometries prepared;
    prepared.current = decorationsBeforeWrites(windows);
    prepared.requests = std::move(requests);
    return prepared;
}

std::vector<X11Desktop::FrameRequestOutcome>
X11Desktop::sendGeometries(std::vector<PreparedGeometries> prepared, Timeout timeout) {
    std::vector<FrameRequest> requests;
    std::vector<Readings> current;
    for (PreparedGeometries& part : prepared) {
        requests.insert(requests.end(), part.requests.begin(), part.requests.end());
        current.insert(current.end(), std::make_move_iterator(part.current.begin()),
                       std::make_move_iterator(part.current.end()));
    }
    std::vector<xcb_window_t> written;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (current[i].client && (requests[i].visibleOrigin || requests[i].visibleSize)) {
            written.push_back(requests[i].window);
        }
    }
    requestedFrames_.willWrite(written);
    // A maximized window is unmaximized first and sized with the decorations
    // it has then: some managers (fluxbox) draw other ones around a
    // maximized window.
    std::vector<bool> cleared(requests.size(), false);
    std::vector<std::size_t> unmaximized;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (current[i].client && (requests[i].visibleOrigin || requests[i].visibleSize) &&
            clearMaximized(requests[i].window, current[i].states)) {
            sent(requests[i].window, WindowManagerBarrier::Write::state, timeout);
            cleared[i] = true;
            unmaximized.push_back(i);
        }
    }
    if (!unmaximized.empty()) {
        std::vector<xcb_window_t> again;
        for (const std::size_t i : unmaximized) {
            again.push_back(requests[i].window);
        }
        auto fresh = settledDecorations(again);
        for (std::size_t k = 0; k < unmaximized.size(); ++k) {
            // A window gone meanwhile keeps what was read of it: its request
            // goes nowhere, and the read-back tells.
            if (fresh[k].client) {
                current[unmaximized[k]] = std::move(fresh[k]);
            }
        }
    }
    const bool moveResize = supports("_NET_MOVERESIZE_WINDOW");
    std::vector<FrameRequestOutcome> outcomes;
    outcomes.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        outcomes.push_back(sendGeometry(requests[i], current[i], cleared[i], moveResize, timeout));
    }
    return outcomes;
}

std::vector<X11Desktop::Readings>
X11Desktop::settledDecorations(const std::vector<xcb_window_t>& windows) const {
    // Decorations change with states, not with moves: a window's readings
    // wait only for its own earlier state writes, and a write of a new
    // geometry can follow another without a barrier in between.
    for (const xcb_window_t window : windows) {
        settle(window, WindowManagerBarrier::Read::state);
    }
    std::vector<ReadingsRequest> asked;
    asked.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        asked.push_back(requestReadings(window, true));
    }
    std::vector<Readings> result;
    result.reserve(windows.size());
    for (const ReadingsRequest& request : asked) {
        result.push_back(readings(request));
    }
    return result;
}

X11Desktop::FrameRequestOutcome X11Desktop::sendGeometry(const FrameRequest& request,
                                                         const Readings& current,
                                                         bool unmaximizedBefore, bool moveResize,
                                                         Timeout timeout) {
    if (!current.client) {
        return FrameRequestOutcome::gone;
    }
    const xcb_window_t window = request.window;
    const FrameExtents& f = current.frame;
    const FrameExtents& g = current.clientSide;
    std::optional<std::int16_t> x, y;
    std::optional<std::uint16_t> width, height;
    if (const auto& origin = request.visibleOrigin) {
        // NorthWest gravity: the position is that of the outer frame's corner.
        x = xCoordinate(origin->x - g.left);
        y = xCoordinate(origin->y - g.top);
        if (!x || !y) {
            return FrameRequestOutcome::unrepresentable;
        }
    }
    if (const auto& size = request.visibleSize) {
        width = clientExtent(size->width - f.left - f.right + g.left + g.right);
        height = clientExtent(size->height - f.top - f.bottom + g.top + g.bottom);
        if (!width || !height) {
            return FrameRequestOutcome::unrepresentable;
        }
    }
    if (!x && !width) {
        return FrameRequestOutcome::sent;
    }
    const bool unmaximized = clearMaximized(window, current.states) || unmaximizedBefore;
    if (moveResize) {
        constexpr std::uint32_t northWest = 1;
        const std::uint32_t flags = northWest | (x ? (1u << 8) | (1u << 9) : 0u) |
                                    (width ? (1u << 10) | (1u << 11) : 0u) | (kSourcePager << 12);
        connection_->sendRootMessage(
            window, "_NET_MOVERESIZE_WINDOW",
            {flags, static_cast<std::uint32_t>(static_cast<std::int32_t>(x.value_or(0))),
             static_cast<std::uint32_t>(static_cast<std::int32_t>(y.value_or(0))),
             width.value_or(0), height.value_or(0)});
    } else {
        std::uint16_t mask = 0;
        std::vector<std::uint32_t> values;
        if (x) {
            mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
            values.push_back(static_cast<std::uint32_t>(static_cast<std::int32_t>(*x)));
            values.push_back(static_cast<std::uint32_t>(static_cast<std::int32_t>(*y)));
        }
        if (width) {
            mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
            values.push_back(*width);
            values.push_back(*height);
        }
        xcb_configure_window(connection_->raw(), window, mask, values.data());
    }
    const std::uint64_t write = sent(window,
                                     unmaximized ? WindowManagerBarrier::Write::state
                                                 : WindowManagerBarrier::Write::geometry,
                                     timeout);
    requestedFrames_.wrote(window, request.visibleOrigin, request.visibleSize, write, unmaximized);
    return FrameRequestOutcome::sent;
}

} // namespace marvolan
