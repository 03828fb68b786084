#include "platform/x11/X11DesktopChanges.h"

#include "platform/x11/X11DesktopParts.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace marvolan {

namespace {

// Children of a panel's top-level window watched for a strut at most, as
// many as the struts' reading looks at.
constexpr std::size_t kMaxPanelChildren = 64;

// Root properties that move the screens' usable areas.
constexpr std::array<std::string_view, 3> kRootScreenProperties = {
    "_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_SUPPORTING_WM_CHECK"};
constexpr std::array<std::string_view, 2> kStrutProperties = {"_NET_WM_STRUT",
                                                              "_NET_WM_STRUT_PARTIAL"};
// What the Dock's frame and kind are read from besides a strut holder's
// placement: its type, its decorations and the process it states.
constexpr std::array<std::string_view, 4> kStrutHolderProperties = {
    "_NET_WM_WINDOW_TYPE", "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_WM_PID"};
// What names a client's application or tells whether it is a regular one.
constexpr std::array<std::string_view, 6> kApplicationProperties = {
    "WM_CLASS",    "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_PID", "WM_CLIENT_MACHINE"};

bool sameMonitors(const std::vector<RandrMonitor>& a, const std::vector<RandrMonitor>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const RandrMonitor& x, const RandrMonitor& y) {
            return x.nameAtom == y.nameAtom && x.root == y.root && x.millimeters == y.millimeters &&
                   x.primary == y.primary && x.automatic == y.automatic && x.outputs == y.outputs;
        });
}

} // namespace

class X11DesktopChanges::Count final : public ChangeCount {
public:
    Count(std::shared_ptr<X11DesktopChanges> owner, bool screens)
        : owner_(std::move(owner))
        , screens_(screens) {}
    std::optional<std::uint64_t> changes() override {
        return screens_ ? owner_->screenChanges() : owner_->applicationChanges();
    }
    std::optional<std::uint64_t> beginReading() override {
        return screens_ ? owner_->beginScreenReading() : owner_->beginApplicationReading();
    }

private:
    std::shared_ptr<X11DesktopChanges> owner_;
    bool screens_;
};

std::shared_ptr<X11DesktopChanges> X11DesktopChanges::over(std::shared_ptr<XcbConnection> events,
                                                           std::shared_ptr<X11Desktop> desktop) {
    return std::shared_ptr<X11DesktopChanges>(
        new X11DesktopChanges(std::move(events), std::move(desktop)));
}

X11DesktopChanges::X11DesktopChanges(std::shared_ptr<XcbConnection> events,
                                     std::shared_ptr<X11Desktop> desktop)
    : desktop_(std::move(desktop))
    , reader_(events, [this](const xcb_generic_event_t& event) { handle(event); }) {
    reader_.select(events->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                       XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                       XCB_EVENT_MASK_PROPERTY_CHANGE);
    events->selectScreenNotices();
    // Interned now rather than while events are handled.
    events->internAll(kRootScreenProperties);
    events->internAll(kStrutProperties);
    events->internAll(kApplicationProperties);
    events->internAll(kStrutHolderProperties);
    events->atom("_NET_CLIENT_LIST");
    // In force before the first reading, which goes out on another connection.
    events->sync();
}

std::shared_ptr<ChangeCount> X11DesktopChanges::screens() {
    return std::make_shared<Count>(shared_from_this(), true);
}

std::shared_ptr<ChangeCount> X11DesktopChanges::applications() {
    return std::make_shared<Count>(shared_from_this(), false);
}

void X11DesktopChanges::handle(const xcb_generic_event_t& event) {
    const xcb_window_t root = reader_.connection().root();
    const std::uint8_t type = event.response_type & 0x7f;
    const auto structural = [&](xcb_window_t parent) {
        if (parent == root || panels_.contains(parent)) {
            ++screens_;
            ++structure_;
        } else if (strutHolders_.contains(parent)) {
            // A strut holder's own map change (selected on the holder).
            ++screens_;
        }
    };
    switch (type) {
    case XCB_PROPERTY_NOTIFY:
        handleProperty(reinterpret_cast<const xcb_property_notify_event_t&>(event));
        return;
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        // The root resized, or a panel that shows moved: the usable areas of
        // a work area keep an edge only where a panel stands, and only a
        // mapped one counts (a manager's unmapped helper window resized with
        // each move, xfwm4's, does not). A window on the root that the latest
        // watch did not see counts when nobody manages it; a manager's frame
        // does not (icewm's and fluxbox's are override-redirect). A strut
        // holder moved, resized or restacked, itself (its own events come
        // selected on it) or its manager's frame: the Dock's frame, and which
        // dock is first.
        const xcb_window_t window = configure.window;
        const bool panelShown = panels_.contains(window)
                                    ? mappedPanels_.contains(window)
                                    : configure.override_redirect != 0 && !frames_.contains(window);
        if (window == root ||
            (configure.event == root && (panelShown || strutFrames_.contains(window))) ||
            strutHolders_.contains(configure.event)) {
            ++screens_;
        }
        return;
    }
    case XCB_MAP_NOTIFY: {
        const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (mapped.event == root && panels_.contains(mapped.window)) {
            mappedPanels_.insert(mapped.window);
        }
        structural(mapped.event);
        return;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto& unmapped = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
        if (unmapped.event == root) {
            mappedPanels_.erase(unmapped.window);
        }
        structural(unmapped.event);
        return;
    }
    // A mapped window is unmapped first (UnmapNotify) before it is
    // reparented or destroyed: these change what is watched, not what shows.
    // The window-manager barrier's probes come and go unmapped at every batch.
    case XCB_REPARENT_NOTIFY:
        ++structure_;
        if (strutHolders_.contains(
                reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window)) {
            ++screens_;
        }
        return;
    case XCB_DESTROY_NOTIFY: {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        watched_.erase(destroyed.window);
        panels_.erase(destroyed.window);
        mappedPanels_.erase(destroyed.window);
        frames_.erase(destroyed.window);
        if (strutHolders_.erase(destroyed.window) + strutFrames_.erase(destroyed.window) > 0) {
            ++screens_;
            ++strutsSet_;
        }
        return;
    }
    default:
        break;
    }
    if (reader_.connection().isScreenNotice(event)) {
        ++screens_;
        monitorsKnown_ = false;
    }
}

void X11DesktopChanges::handleProperty(const xcb_property_notify_event_t& event) {
    XcbConnection& connection = reader_.connection();
    if (event.window == connection.root()) {
        if (event.atom == connection.atom("_NET_CLIENT_LIST")) {
            ++screens_;
            ++applications_;
            ++structure_;
        } else if (connection.isOneOf(event.atom, kRootScreenProperties)) {
            ++screens_;
        }
        return;
    }
    if (connection.isOneOf(event.atom, kStrutProperties)) {
        ++screens_;
        ++strutsSet_;
        return;
    }
    if (strutHolders_.contains(event.window) &&
        connection.isOneOf(event.atom, kStrutHolderProperties)) {
        ++screens_;
    }
    if (connection.isOneOf(event.atom, kApplicationProperties)) {
        ++applications_;
    }
}

bool X11DesktopChanges::takeIn() {
    // Without the other readers' handlers: a key press read now must not
    // run its command inside the one that asks.
    reader_.readAhead();
    return !reader_.connection().hasError();
}

void X11DesktopChanges::watch() {
    if (watchedAt_ == structure_) {
        return;
    }
    const std::uint64_t structure = structure_;
    XcbConnection& connection = reader_.connection();
    xcb_connection_t* c = connection.raw();
    const auto clientList = connection.values32(connection.root(), "_NET_CLIENT_LIST");
    std::vector<xcb_window_t> panels;
    std::vector<xcb_window_t> clients(clientList.begin(), clientList.end());
    std::vector<std::pair<xcb_window_t, xcb_window_t>> mayHold;
    frames_.clear();
    for (const X11Desktop::TopLevel& top : desktop_->topLevelsTopmostFirst()) {
        if (top.client != XCB_WINDOW_NONE) {
            frames_.insert(top.window);
            clients.push_back(top.client);
            mayHold.emplace_back(top.client, top.window);
        } else {
            panels.push_back(top.window);
            mayHold.emplace_back(top.window, top.window);
        }
    }
    // Their map states come with their children: a map or unmap since comes
    // as an event after the answer, and is taken in after it.
    std::vector<xcb_query_tree_cookie_t> cookies;
    std::vector<xcb_get_window_attributes_cookie_t> states;
    cookies.reserve(panels.size());
    states.reserve(panels.size());
    for (const xcb_window_t panel : panels) {
        cookies.push_back(xcb_query_tree(c, panel));
        states.push_back(xcb_get_window_attributes(c, panel));
    }
    bool selected = false;
    const auto watchOne = [&](xcb_window_t window, std::uint32_t mask) {
        if (watched_.insert(window).second) {
            reader_.select(window, mask);
            selected = true;
        }
    };
    for (const xcb_window_t client : clients) {
        watchOne(client, XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
    panels_.clear();
    mappedPanels_.clear();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels_.insert(panels[i]);
        ReplyPtr<xcb_get_window_attributes_reply_t> state(
            xcb_get_window_attributes_reply(c, states[i], nullptr));
        if (state && state->map_state != XCB_MAP_STATE_UNMAPPED) {
            mappedPanels_.insert(panels[i]);
        }
        // Its children's mapping shows whether their struts count.
        watchOne(panels[i], XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookies[i], nullptr));
        for (const xcb_window_t child : x11desktop::childrenOf(tree.get(), kMaxPanelChildren)) {
            watchOne(child, XCB_EVENT_MASK_PROPERTY_CHANGE);
            mayHold.emplace_back(child, panels[i]);
        }
    }
    mayHoldStruts_ = std::move(mayHold);
    // In force before the reading, which goes out on another connection: a
    // change after it then reports itself.
    if (selected) {
        connection.sync();
    }
    watchedAt_ = structure;
}

void X11DesktopChanges::learnStrutHolders() {
    const std::pair learnt{structure_, strutsSet_};
    if (holdersLearnt_ == learnt) {
        return;
    }
    XcbConnection& connection = reader_.connection();
    xcb_connection_t* c = connection.raw();
    // Whether each window has either strut set: its type alone, no value.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(mayHoldStruts_.size());
    for (const auto& [window, topLevel] : mayHoldStruts_) {
        cookies.emplace_back(xcb_get_property(c, 0, window,
                                              connection.atom("_NET_WM_STRUT_PARTIAL"),
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                             xcb_get_property(c, 0, window, connection.atom("_NET_WM_STRUT"),
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    }
    strutHolders_.clear();
    strutFrames_.clear();
    bool selected = false;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        ReplyPtr<xcb_get_property_reply_t> partial(
            xcb_get_property_reply(c, cookies[i].first, nullptr));
        ReplyPtr<xcb_get_property_reply_t> whole(
            xcb_get_property_reply(c, cookies[i].second, nullptr));
        if ((!partial || partial->type == XCB_ATOM_NONE) &&
            (!whole || whole->type == XCB_ATOM_NONE)) {
            continue;
        }
        const auto [window, topLevel] = mayHoldStruts_[i];
        strutHolders_.insert(window);
        strutFrames_.insert(topLevel);
        // Its own moves and map changes, which its top-level's events do not
        // tell when it sits in a frame or a panel, and its properties.
        reader_.select(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
        selected = true;
    }
    // In force before the reading, as watch()'s selections.
    if (selected) {
        connection.sync();
    }
    holdersLearnt_ = learnt;
}

bool X11DesktopChanges::readMonitors() {
    monitorsReadIn_ = reader_.eventInHand();
    auto monitors = readRandrMonitors(reader_.connection());
    const bool changed = !monitorsKnown_ || !sameMonitors(monitors, monitors_);
    monitorsDefined_ = std::any_of(monitors.begin(), monitors.end(),
                                   [](const RandrMonitor& monitor) { return !monitor.automatic; });
    monitors_ = std::move(monitors);
    monitorsKnown_ = true;
    return changed;
}

std::optional<std::uint64_t> X11DesktopChanges::screenChanges() {
    if (!takeIn()) {
        return std::nullopt;
    }
    // Monitors that clients define change without a notice; one defined
    // while an event is in hand, after its first count, counts as if defined
    // just after it.
    const std::uint64_t event = reader_.eventInHand();
    const bool readInThisEvent = event != 0 && event == monitorsReadIn_;
    if (monitorsKnown_ && monitorsDefined_ && !readInThisEvent && readMonitors()) {
        ++screens_;
    }
    return screens_;
}

std::optional<std::uint64_t> X11DesktopChanges::beginScreenReading() {
    if (!takeIn()) {
        return std::nullopt;
    }
    watch();
    learnStrutHolders();
    (void)readMonitors();
    // What the watching and the monitors' reading brought in counts before.
    if (!takeIn()) {
        return std::nullopt;
    }
    return screens_;
}

std::optional<std::uint64_t> X11DesktopChanges::applicationChanges() {
    if (!takeIn()) {
        return std::nullopt;
    }
    return applications_;
}

std::optional<std::uint64_t> X11DesktopChanges::beginApplicationReading() {
    if (!takeIn()) {
        return std::nullopt;
    }
    watch();
    if (!takeIn()) {
        return std::nullopt;
    }
    return applications_;
}

} // namespace marvolan
