/*
 * Finds the screen space that panels reserve on an X11 desktop, along with the unmanaged windows
 * and the work area. readStruts collects candidate windows, asks for their strut properties in
 * batches and turns the values into Strut records. struts() hands that reading to share_, and
 * dock() picks one record out of the result. unmanagedFrames and workArea do not go through
 * struts().
 */
#include "platform/x11/X11Desktop.h"

#include "platform/x11/X11DesktopParts.h"

#include <cstdlib>

namespace marvolan {

using namespace x11desktop;

namespace {

// Children of an unmanaged top-level window looked at for a strut.
constexpr std::size_t kMaxStrutChildren = 64;
// Desktops whose work area is read.
constexpr std::uint32_t kMaxDesktops = 64;

} // namespace

std::vector<Strut> X11Desktop::struts() const {
    return share_->struts(share_->writes, [&] { return readStruts(); });
}

// Each stage sends all its requests before it waits for a reply, which costs a few round trips
// rather than one per window. holders, frameOf, requests and extents share one index, so an entry
// must be added to or skipped in all of them alike.
std::vector<Strut> X11Desktop::readStruts() const {
    xcb_connection_t* c = connection_->raw();
    const xcb_screen_t* screen = connection_->screen();
    const double width = screen->width_in_pixels;
    const double height = screen->height_in_pixels;
    // Returns one flag per window in the order given, which is how the flags are matched up below.
    // A window destroyed in the meantime gives no reply and counts as not viewable.
    const auto mapState = [&](const std::vector<xcb_window_t>& windows) {
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (const xcb_window_t window : windows) {
            cookies.push_back(xcb_get_window_attributes(c, window));
        }
        std::vector<bool> viewable;
        for (const auto& cookie : cookies) {
            ReplyPtr<xcb_get_window_attributes_reply_t> reply(
                xcb_get_window_attributes_reply(c, cookie, nullptr));
            viewable.push_back(reply && reply->map_state == XCB_MAP_STATE_VIEWABLE);
        }
        return viewable;
    };
    // Clients' parents and struts as kept since the last reading; a panel
    // that changes its strut or goes away drops what was kept of it.
    const XcbConnection::CachedReads reading(*connection_, {});
    // Who may hold a strut: the client of a frame, else the window itself and
    // its children. Only a viewable top-level's count; a frame's map state is
    // asked only once its client turns out to hold a strut, which few do.
    const auto topLevels = topLevelsTopmostFirst();
    std::vector<xcb_window_t> unmanaged;
    for (const TopLevel& top : topLevels) {
        if (top.client == XCB_WINDOW_NONE) {
            unmanaged.push_back(top.window);
        }
    }
    const auto unmanagedViewable = mapState(unmanaged);
    std::vector<xcb_window_t> holders;
    std::vector<xcb_window_t> frameOf; // a holder's frame still to check, or none
    std::vector<xcb_query_tree_cookie_t> childCookies;
    // Steps once per unmanaged top-level, viewable or not, because unmanaged was filled in this
    // same order; a missed step would read another window's flag.
    std::size_t nextUnmanaged = 0;
    for (const TopLevel& top : topLevels) {
        if (top.client != XCB_WINDOW_NONE) {
            holders.push_back(top.client);
            frameOf.push_back(top.window);
        } else if (unmanagedViewable[nextUnmanaged++]) {
            holders.push_back(top.window);
            frameOf.push_back(XCB_WINDOW_NONE);
            childCookies.push_back(xcb_query_tree(c, top.window));
        }
    }
    std::vector<xcb_window_t> children;
    for (const auto& cookie : childCookies) {
        ReplyPtr<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookie, nullptr));
        const auto list = childrenOf(reply.get(), kMaxStrutChildren);
        children.insert(children.end(), list.begin(), list.end());
    }
    const auto childViewable = mapState(children);
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (childViewable[i]) {
            holders.push_back(children[i]);
            frameOf.push_back(XCB_WINDOW_NONE);
        }
    }
    const XcbConnection::CachedReads cached(*connection_, holders);
    const xcb_atom_t partialAtom = connection_->atom("_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strutAtom = connection_->atom("_NET_WM_STRUT");
    std::vector<std::pair<XcbConnection::PropertyRequest, XcbConnection::PropertyRequest>> requests;
    for (const xcb_window_t holder : holders) {
        requests.emplace_back(connection_->requestProperty(holder, partialAtom, 12 * 4),
                              connection_->requestProperty(holder, strutAtom, 4 * 4));
    }
    std::vector<std::vector<std::uint32_t>> extents(holders.size());
    std::vector<xcb_window_t> framesToCheck;
    for (std::size_t i = 0; i < holders.size(); ++i) {
        const auto partial = connection_->property(requests[i].first);
        const auto whole = connection_->property(requests[i].second);
        auto values = partial ? partial->values32() : std::vector<std::uint32_t>{};
        // A partial strut of fewer than 12 values is ignored as a whole. If the other property has
        // fewer than 4, extents stays empty, which marks the holder as having no strut.
        if (values.size() < 12) {
            values = whole ? whole->values32() : std::vector<std::uint32_t>{};
            if (values.size() < 4) {
                continue;
            }
            // Widens four values to the twelve of the partial form, each span covering its full
            // edge. On a 1920x1080 root, 0, 0, 30, 0 becomes a top strut of 30 from x 0 to 1919;
            // ends are inclusive.
            values.resize(12, 0);
            values[5] = values[7] = static_cast<std::uint32_t>(height - 1);
            values[9] = values[11] = static_cast<std::uint32_t>(width - 1);
        }
        extents[i] = std::move(values);
        if (frameOf[i] != XCB_WINDOW_NONE) {
            framesToCheck.push_back(frameOf[i]);
        }
    }
    const auto frameViewable = mapState(framesToCheck);
    std::vector<Strut> result;
    std::size_t nextFrame = 0;
    for (std::size_t i = 0; i < holders.size(); ++i) {
        // The order of the tests matters: frameViewable has entries only for holders with both
        // extents and a frame, so nextFrame must not step for a holder without a strut.
        if (extents[i].empty() || (frameOf[i] != XCB_WINDOW_NONE && !frameViewable[nextFrame++])) {
            continue;
        }
        const auto& values = extents[i];
        Strut strut;
        strut.window = holders[i];
        strut.left = clampedExtent(values[0], width);
        strut.right = clampedExtent(values[1], width);
        strut.top = clampedExtent(values[2], height);
        strut.bottom = clampedExtent(values[3], height);
        strut.leftStart = clampedExtent(values[4], height);
        strut.leftEnd = clampedExtent(values[5], height);
        strut.rightStart = clampedExtent(values[6], height);
        strut.rightEnd = clampedExtent(values[7], height);
        strut.topStart = clampedExtent(values[8], width);
        strut.topEnd = clampedExtent(values[9], width);
        strut.bottomStart = clampedExtent(values[10], width);
        strut.bottomEnd = clampedExtent(values[11], width);
        strut.frame = outerFrame(holders[i]).value_or(Rect::null());
        const auto types = windowTypes(holders[i]);
        // The property lists types in order of preference, so the first one alone decides.
        strut.isDock = !types.empty() && types.front() == "_NET_WM_WINDOW_TYPE_DOCK";
        result.push_back(strut);
    }
    return result;
}

// The first match wins; readStruts puts top-level windows before children of unmanaged ones. A
// dock that reserves only the top edge is passed over.
std::optional<Strut> X11Desktop::dock() const {
    for (const Strut& strut : struts()) {
        if (strut.isDock && (strut.left > 0 || strut.bottom > 0 || strut.right > 0)) {
            return strut;
        }
    }
    return std::nullopt;
}

std::vector<Rect> X11Desktop::unmanagedFrames() const {
    std::vector<xcb_window_t> unmanaged;
    for (const TopLevel& top : topLevelsTopmostFirst()) {
        if (top.client == XCB_WINDOW_NONE) {
            unmanaged.push_back(top.window);
        }
    }
    std::vector<Rect> frames;
    for (const auto& frame : shownFrames(unmanaged)) {
        if (frame) {
            frames.push_back(*frame);
        }
    }
    return frames;
}

// The property holds x, y, width and height for each desktop in turn, so desktop 2 needs 12 values
// and starts at index 8. An unknown current desktop is taken as 0, and the limit on desktops keeps
// the request to 256 values at most.
std::optional<Rect> X11Desktop::workArea() const {
    const auto desktop = currentDesktop().value_or(0);
    if (!support().check || desktop >= kMaxDesktops) {
        return std::nullopt;
    }
    const auto values =
        connection_->values32(connection_->root(), "_NET_WORKAREA", (desktop + 1) * 4);
    if (values.size() < (desktop + 1) * 4) {
        return std::nullopt;
    }
    const auto* area = &values[desktop * 4];
    // Positions are read back as signed, so 0xFFFFFFF6 becomes -10 rather than a huge coordinate.
    const auto x = static_cast<std::int32_t>(area[0]);
    const auto y = static_cast<std::int32_t>(area[1]);
    if (area[2] == 0 || area[3] == 0 || area[2] > kLargestExtent || area[3] > kLargestExtent ||
        std::abs(x) > kLargestExtent || std::abs(y) > kLargestExtent) {
        return std::nullopt;
    }
    return Rect(x, y, area[2], area[3]);
}

} // namespace marvolan
