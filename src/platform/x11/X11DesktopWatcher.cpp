#include "platform/x11/X11DesktopWatcher.h"

#include "platform/x11/X11WindowList.h"


#include <algorithm>
#include <array>

namespace marvolan {

namespace {

// Client properties that change what the window list says of a window.
constexpr std::array<std::string_view, 7> kClientListProperties = {
    "_NET_WM_STATE",       "_NET_WM_DESKTOP", "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS",
    "_NET_WM_WINDOW_TYPE", "WM_STATE",        "_NET_WM_PID"};
// Root properties of the same kind.
constexpr std::array<std::string_view, 3> kRootListProperties = {
    "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP"};
// Properties that move the screens' visible frames.
constexpr std::array<std::string_view, 3> kStrutProperties = {
    "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL", "_NET_WORKAREA"};

} // namespace

std::unique_ptr<X11DesktopWatcher> X11DesktopWatcher::open(const XcbConnection& like,
                                                           double scale) {
    auto connection = like.openAnother();
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<X11DesktopWatcher>(std::move(connection), scale);
}

X11DesktopWatcher::X11DesktopWatcher(std::shared_ptr<XcbConnection> connection, double scale)
    : X11DesktopWatcher(connection, std::make_shared<X11Desktop>(connection), scale) {}

X11DesktopWatcher::X11DesktopWatcher(std::shared_ptr<XcbConnection> connection,
                                     std::shared_ptr<X11Desktop> desktop, double scale)
    : desktop_(std::move(desktop))
    , displays_(desktop_, scale)
    , reader_(connection, [this](const xcb_generic_event_t& event) { handle(event); }) {
    reader_.select(connection->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                           XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                           XCB_EVENT_MASK_PROPERTY_CHANGE);
    connection->selectScreenNotices();
    // Interned now rather than while events are handled.
    connection->internAll(kClientListProperties);
    connection->internAll(kRootListProperties);
    connection->internAll(kStrutProperties);
    // In force before the first reads, which may go out on another connection.
    connection->sync();
}

// Every change is announced, also one that finds no list held: the events
// that came in with a read's replies drop the list just read, and a listener
// that read then (the hover poll, before it parks) waits for the change after.
void X11DesktopWatcher::markWindowList() {
    windowList_.reset();
    announce(Change::windowList);
}

void X11DesktopWatcher::markScreens() {
    screens_.reset();
    // Bounds in the list are relative to the primary screen.
    windowList_.reset();
    announce(Change::screens);
}

void X11DesktopWatcher::handle(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    switch (type) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        handleProperty(property.window, property.atom);
        return;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configure.window == reader_.connection().root()) {
            markScreens();
        }
        markWindowList();
        return;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_CREATE_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        markWindowList();
        return;
    default:
        break;
    }
    if (reader_.connection().isScreenNotice(event)) {
        markScreens();
    }
}

void X11DesktopWatcher::handleProperty(xcb_window_t window, xcb_atom_t atom) {
    XcbConnection& connection = reader_.connection();
    if (connection.isOneOf(atom, kStrutProperties)) {
        markScreens();
        return;
    }
    const bool listProperty =
        window == connection.root()
            ? connection.isOneOf(atom, kRootListProperties)
            : connection.isOneOf(atom, kClientListProperties) || atom == XCB_ATOM_WM_CLASS;
    if (listProperty) {
        markWindowList();
    }
}

void X11DesktopWatcher::watchClients() {
    // Property changes of clients do not reach the root: each client is
    // watched from when the list first shows it.
    std::set<xcb_window_t> current;
    bool selected = false;
    for (const xcb_window_t window : desktop_->stackingTopmostFirst()) {
        current.insert(window);
        if (!watched_.count(window)) {
            reader_.select(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
            selected = true;
        }
    }
    // In force before the reads, which may go out on another connection: a
    // change after them then sends an event.
    if (selected) {
        reader_.connection().sync();
    }
    watched_ = std::move(current);
}

std::optional<std::vector<WindowListEntry>> X11DesktopWatcher::windowList() {
    if (windowList_) {
        return *windowList_;
    }
    const CoordinateSpace space = coordinateSpace();
    watchClients();
    auto list = onScreenWindowList(*desktop_, space, true);
    windowList_ = list;
    ++windowListRenewals_;
    reader_.drain(); // events that arrived with the replies
    return list;
}

void X11DesktopWatcher::renewScreens() {
    auto screens = displays_.screens();
    space_ = displays_.coordinateSpace();
    screens_ = std::move(screens);
    ++screenRenewals_;
    reader_.drain();
}

std::vector<ScreenInfo> X11DesktopWatcher::screens() {
    if (!screens_) {
        renewScreens();
    }
    return screens_ ? *screens_ : std::vector<ScreenInfo>{};
}

CoordinateSpace X11DesktopWatcher::coordinateSpace() {
    if (!screens_) {
        renewScreens();
    }
    return space_;
}

} // namespace marvolan
