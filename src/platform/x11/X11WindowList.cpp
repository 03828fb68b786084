/*
 * Turns an X11 desktop's window summaries into list entries, leaving out desktop windows and those
 * not viewable or not on the current desktop. One overload fetches the summaries and passes them
 * to the other, which filters and converts them in the order given. Owner names are looked up only
 * on request, since they may need a further read for each window.
 */
#include "platform/x11/X11WindowList.h"

#include <algorithm>

namespace marvolan {

namespace {

constexpr std::string_view kDockType = "_NET_WM_WINDOW_TYPE_DOCK";
constexpr std::string_view kNotificationType = "_NET_WM_WINDOW_TYPE_NOTIFICATION";

// The type is tested first, so docks and notifications need no WM_CLASS read.
std::string ownerName(const X11Desktop& desktop, xcb_window_t window, std::string_view type) {
    if (type == kDockType) {
        return "Dock";
    }
    if (type == kNotificationType) {
        return "Notification Center";
    }
    const auto wmClass = desktop.connection().property(
        window, XCB_ATOM_WM_CLASS, XcbConnection::kMaxTextBytes, XCB_ATOM_STRING);
    return wmClass ? windowClassName(wmClass->bytes) : std::string();
}

} // namespace

// "xterm NUL XTerm NUL" gives "XTerm". Without the final NUL the class runs to the end of the
// value.
std::string windowClassName(const std::vector<std::uint8_t>& wmClass) {
    const auto instanceEnd = std::find(wmClass.begin(), wmClass.end(), std::uint8_t{0});
    if (instanceEnd == wmClass.end()) {
        return {};
    }
    const auto classEnd = std::find(instanceEnd + 1, wmClass.end(), std::uint8_t{0});
    return latin1ToUtf8(std::string(instanceEnd + 1, classEnd));
}

std::optional<std::vector<WindowListEntry>>
onScreenWindowList(const X11Desktop& desktop, const CoordinateSpace& space, bool withOwnerNames) {
    if (desktop.connection().hasError()) {
        return std::nullopt;
    }
    // Every window's requests go out before any reply is read.
    return onScreenWindowList(desktop, desktop.stackedSummaries(), space, withOwnerNames);
}

std::optional<std::vector<WindowListEntry>>
onScreenWindowList(const X11Desktop& desktop, const std::vector<WindowSummary>& listing,
                   const CoordinateSpace& space, bool withOwnerNames) {
    // Also catches a connection that broke while the summaries were read, so a cut-off listing
    // does not pass for an emptier desktop.
    if (desktop.connection().hasError()) {
        return std::nullopt;
    }
    std::vector<WindowListEntry> entries;
    for (const WindowSummary& window : listing) {
        if (!window.viewable || !window.onCurrentDesktop ||
            window.type == "_NET_WM_WINDOW_TYPE_DESKTOP") {
            continue;
        }
        WindowListEntry entry;
        entry.windowNumber = window.window;
        // The type is tested before the state: a dock that is also kept above stays at 20.
        entry.layer = window.type == kDockType ? 20 : window.above ? 3 : 0;
        if (window.processIdentifier) {
            entry.ownerPID = *window.processIdentifier;
        }
        if (withOwnerNames) {
            entry.ownerName = ownerName(desktop, window.window, window.type);
        }
        if (window.visibleFrame) {
            entry.bounds = space.rootToAccessibility(*window.visibleFrame);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace marvolan
