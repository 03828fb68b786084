#include "platform/x11/X11Desktop.h"

#include "platform/x11/X11DesktopParts.h"
#include "platform/x11/X11TitleButtons.h"

#include <xcb/res.h>

#include <algorithm>
#include <unistd.h>
#include <utility>

namespace marvolan {

using namespace x11desktop;

namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::size_t kMaxAllowedBytes = 64 * 4;
constexpr std::size_t kSizeHintItems = 18;

Size boundedSize(std::uint32_t width, std::uint32_t height) {
    return {std::min(static_cast<double>(width), kLargestExtent),
            std::min(static_cast<double>(height), kLargestExtent)};
}

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

} // namespace

bool SizeHints::isFixed() const {
    return minimum && maximum && minimum->width == maximum->width &&
           minimum->height == maximum->height && minimum->width > 0 && minimum->height > 0;
}

X11Desktop::X11Desktop(std::shared_ptr<XcbConnection> connection,
                       std::shared_ptr<X11DesktopShare> share)
    : connection_(std::move(connection))
    , share_(share ? std::move(share) : std::make_shared<X11DesktopShare>())
    , barrier_(*connection_)
    , requestedFrames_(*connection_) {
    connection_->dropUnreadEvents();
}

std::optional<xcb_window_t> X11Desktop::windowManagerCheck() const {
    const auto check = readWindowManagerCheck();
    // A manager that went away or was replaced takes its features along.
    supported_.expireIf([&](const Supported& known) { return known.check != check; });
    return check;
}

std::optional<xcb_window_t> X11Desktop::readWindowManagerCheck() const {
    const auto rootCheck =
        connection_->values32(connection_->root(), "_NET_SUPPORTING_WM_CHECK", 1);
    if (rootCheck.empty() || rootCheck[0] == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const auto ownCheck = connection_->values32(rootCheck[0], "_NET_SUPPORTING_WM_CHECK", 1);
    if (ownCheck.empty() || ownCheck[0] != rootCheck[0]) {
        return std::nullopt;
    }
    return rootCheck[0];
}

std::string X11Desktop::windowManagerName() const {
    const auto check = windowManagerCheck();
    if (!check) {
        return {};
    }
    return connection_->text(*check, "_NET_WM_NAME", 256).value_or("");
}

X11Desktop::Supported X11Desktop::support() const {
    return supported_.get([&] {
        Supported read;
        read.check = readWindowManagerCheck();
        if (read.check) {
            read.atoms = connection_->values32(connection_->root(), "_NET_SUPPORTED");
        }
        return read;
    });
}

bool X11Desktop::supports(std::string_view atomName) const {
    return support().lists(connection_->atom(atomName));
}

std::optional<std::uint32_t> X11Desktop::currentDesktop() const {
    const auto value = connection_->values32(connection_->root(), "_NET_CURRENT_DESKTOP", 1);
    if (value.empty()) {
        return std::nullopt;
    }
    return value[0];
}

bool X11Desktop::isOnCurrentDesktop(xcb_window_t window) const {
    return isOnDesktop(connection_->values32(window, "_NET_WM_DESKTOP", 1), currentDesktop());
}

std::vector<std::string> X11Desktop::windowTypes(xcb_window_t window) const {
    std::vector<std::string> names;
    for (const auto atom : connection_->values32(window, "_NET_WM_WINDOW_TYPE", 16)) {
        names.push_back(connection_->atomName(atom));
    }
    return names;
}

bool X11Desktop::isApplicationWindow(xcb_window_t window) const {
    const auto types = connection_->values32(window, "_NET_WM_WINDOW_TYPE", 16);
    return types.empty() || isApplicationType(connection_->atomName(types.front()));
}

std::vector<WindowSummary> X11Desktop::stackedSummaries() const {
    return stackedReading().summaries;
}

X11Desktop::StackedReading X11Desktop::stackedReading() const {
    return stackedReading_(writes_, [&] { return readStacked(); });
}

X11Desktop::StackedReading X11Desktop::readStacked() const {
    StackedReading read;
    read.writes = share_->writes;
    // One round trip brings the kept properties and parents up to date for
    // the order and the summaries, once the manager has dealt with the writes.
    // The root is watched too: the client list and the current desktop, which
    // change far less often than a listing is taken, then cost no round trip.
    settle(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry);
    const XcbConnection::CachedReads reading(*connection_, {connection_->root()});
    read.stamp = connection_->readingStamp();
    const Tree stacked = tree();
    read.summaries = summaries(topmostFirst(stacked), &stacked);
    return read;
}

bool X11Desktop::isOnDesktop(const std::vector<std::uint32_t>& desktop,
                             std::optional<std::uint32_t> current) {
    return desktop.empty() || !current || desktop[0] == kAllDesktops || desktop[0] == *current;
}

bool X11Desktop::isApplicationType(std::string_view firstType) {
    static constexpr std::string_view excluded[] = {
        "_NET_WM_WINDOW_TYPE_DOCK",       "_NET_WM_WINDOW_TYPE_DESKTOP",
        "_NET_WM_WINDOW_TYPE_TOOLBAR",    "_NET_WM_WINDOW_TYPE_MENU",
        "_NET_WM_WINDOW_TYPE_SPLASH",     "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_UTILITY",    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
        "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_WINDOW_TYPE_COMBO",      "_NET_WM_WINDOW_TYPE_DND"};
    return std::find(std::begin(excluded), std::end(excluded), firstType) == std::end(excluded);
}

bool X11Desktop::isViewable(xcb_window_t window) const {
    settle(window, WindowManagerBarrier::Read::state);
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Desktop::exists(xcb_window_t window) const {
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return reply != nullptr;
}

std::optional<pid_t> X11Desktop::processIdentifier(xcb_window_t window) const {
    return processIdentifiers(std::vector<xcb_window_t>{window}).front();
}

std::vector<std::optional<pid_t>>
X11Desktop::processIdentifiers(std::vector<xcb_window_t> windows) const {
    return processIdentifiers(requestProcessIdentifiers(std::move(windows)));
}

X11Desktop::ProcessRequest
X11Desktop::requestProcessIdentifiers(std::vector<xcb_window_t> windows) const {
    ProcessRequest request;
    request.windows = std::move(windows);
    if (!connection_->hasXResource()) {
        return request;
    }
    request.kept.reserve(request.windows.size());
    std::vector<xcb_res_client_id_spec_t> specs;
    specs.reserve(request.windows.size());
    for (const xcb_window_t window : request.windows) {
        request.kept.push_back(connection_->keptProcess(window));
        // A spec of no window would ask for every client.
        if (window != XCB_WINDOW_NONE && !request.kept.back()) {
            specs.push_back({window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
        }
    }
    if (!specs.empty()) {
        request.clientIds = xcb_res_query_client_ids(
            connection_->raw(), static_cast<std::uint32_t>(specs.size()), specs.data());
        request.askedServer = true;
    }
    return request;
}

std::vector<std::optional<pid_t>>
X11Desktop::processIdentifiers(const ProcessRequest& request) const {
    xcb_connection_t* c = connection_->raw();
    const auto validPid = [](std::uint32_t pid) -> std::optional<pid_t> {
        if (pid > 0 && pid <= static_cast<std::uint32_t>(INT32_MAX)) {
            return static_cast<pid_t>(pid);
        }
        return std::nullopt;
    };
    // The server answers once per client, naming it by the client part of
    // its resource ids, which every window of the client shares.
    std::unordered_map<std::uint32_t, pid_t> pidOfClient;
    ReplyPtr<xcb_res_query_client_ids_reply_t> reply(
        request.askedServer ? xcb_res_query_client_ids_reply(c, request.clientIds, nullptr)
                            : nullptr);
    if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
                if (const auto pid = validPid(*xcb_res_client_id_value_value(it.data))) {
                    pidOfClient.emplace(it.data->spec.client, *pid);
                }
            }
        }
    }
    const std::uint32_t clientBits = ~xcb_get_setup(c)->resource_id_mask;
    std::vector<std::optional<pid_t>> result(request.windows.size());
    std::vector<std::size_t> unplaced;
    for (std::size_t i = 0; i < request.windows.size(); ++i) {
        const xcb_window_t window = request.windows[i];
        if (i < request.kept.size() && request.kept[i]) {
            result[i] = validPid(*request.kept[i]);
            continue;
        }
        auto found = pidOfClient.find(window);
        if (found == pidOfClient.end()) {
            found = pidOfClient.find(window & clientBits);
        }
        if (window != XCB_WINDOW_NONE && found != pidOfClient.end()) {
            result[i] = found->second;
            // Only the server's answer is kept: the pid a window states is a
            // property its client may change.
            connection_->keepProcess(window, static_cast<std::uint32_t>(found->second));
        } else {
            unplaced.push_back(i);
        }
    }
    // Without the server's answer, the pid a window states, when it says it
    // runs on this host: a pid from another machine names some unrelated
    // local process.
    struct Stated {
        XcbConnection::PropertyRequest machine, pid;
    };
    std::vector<Stated> stated;
    stated.reserve(unplaced.size());
    for (const std::size_t i : unplaced) {
        const xcb_window_t window = request.windows[i];
        stated.push_back(
            {connection_->requestProperty(window, connection_->atom("WM_CLIENT_MACHINE"), 256),
             connection_->requestProperty(window, connection_->atom("_NET_WM_PID"), 4)});
    }
    const std::string host = unplaced.empty() ? std::string() : hostName();
    for (std::size_t k = 0; k < unplaced.size(); ++k) {
        const auto machine = connection_->property(stated[k].machine);
        const auto pid = values32(stated[k].pid);
        const bool local = machine && machine->format == 8 &&
                           std::string_view(reinterpret_cast<const char*>(machine->bytes.data()),
                                            machine->bytes.size()) == host;
        if (local && !pid.empty()) {
            result[unplaced[k]] = validPid(pid[0]);
        }
    }
    return result;
}

std::string X11Desktop::title(xcb_window_t window) const {
    if (auto name = connection_->text(window, "_NET_WM_NAME")) {
        return *name;
    }
    return connection_->text(window, "WM_NAME").value_or("");
}

std::vector<std::uint32_t>
X11Desktop::values32(const XcbConnection::PropertyRequest& request) const {
    const auto property = connection_->property(request);
    return property ? property->values32() : std::vector<std::uint32_t>{};
}

std::vector<WindowSummary> X11Desktop::summaries(const std::vector<xcb_window_t>& windows) const {
    return summaries(windows, nullptr);
}

std::vector<WindowSummary> X11Desktop::summaries(const std::vector<xcb_window_t>& windows,
                                                 const Tree* tree) const {
    settle(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry);
    // Each window's placement and properties are asked only when they changed
    // since an earlier reading. A placement is kept only where the tree tells
    // which watched windows' moves move it: every window between the client
    // and the root is watched, and taken once each one's parent is kept,
    // which its reparenting drops.
    std::vector<std::optional<std::vector<xcb_window_t>>> holders(windows.size());
    std::vector<xcb_window_t> watched = windows;
    if (tree) {
        const XcbConnection::CachedReads reading(*connection_, {});
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const auto chain = tree->holdersOf.find(windows[i]);
            if (chain == tree->holdersOf.end()) {
                continue;
            }
            watched.insert(watched.end(), chain->second.begin(), chain->second.end());
            xcb_window_t below = windows[i];
            const bool kept =
                std::all_of(chain->second.begin(), chain->second.end(), [&](xcb_window_t holder) {
                    return connection_->keptParent(std::exchange(below, holder)) == holder;
                });
            if (kept) {
                holders[i] = chain->second;
            }
        }
    }
    const XcbConnection::CachedReads cached(*connection_, watched);
    // Asked with the windows' requests, not in a round trip before them.
    const auto currentRequest = connection_->requestProperty(
        connection_->root(), connection_->atom("_NET_CURRENT_DESKTOP"), 4);
    const xcb_atom_t desktopAtom = connection_->atom("_NET_WM_DESKTOP");
    const xcb_atom_t typeAtom = connection_->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t aboveAtom = connection_->atom("_NET_WM_STATE_ABOVE");
    struct Requests {
        XcbConnection::PlacementRequest placement;
        XcbConnection::PropertyRequest desktop;
        XcbConnection::PropertyRequest type;
        ReadingsRequest decorations;
    };
    // Every window's requests go out before the first reply is read: one
    // round trip for the whole list instead of a dozen per window.
    std::vector<Requests> requests;
    requests.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const xcb_window_t window = windows[i];
        requests.push_back({connection_->requestPlacement(window, holders[i]),
                            connection_->requestProperty(window, desktopAtom, 4),
                            connection_->requestProperty(window, typeAtom, 4),
                            requestDecorations(window, true)});
    }
    const auto processes = processIdentifiers(requestProcessIdentifiers(windows));
    const auto currentValues = values32(currentRequest);
    const auto current =
        currentValues.empty() ? std::nullopt : std::optional<std::uint32_t>(currentValues[0]);
    std::vector<WindowSummary> result;
    result.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Requests& r = requests[i];
        WindowSummary summary;
        summary.window = windows[i];
        const auto placement = connection_->placement(r.placement);
        summary.exists = placement.has_value();
        summary.viewable = placement && placement->viewable;
        summary.onCurrentDesktop = isOnDesktop(values32(r.desktop), current);
        const auto types = values32(r.type);
        summary.type = types.empty() ? std::string() : connection_->atomName(types.front());
        Readings readings = this->readings(
            placement ? std::optional<Rect>(
                            Rect(placement->x, placement->y, placement->width, placement->height))
                      : std::nullopt,
            r.decorations);
        summary.above = std::find(readings.states.begin(), readings.states.end(), aboveAtom) !=
                        readings.states.end();
        summary.visibleFrame = visibleFrame(readings);
        summary.client = readings.client;
        summary.frameExtents = readings.frame;
        summary.clientSideExtents = readings.clientSide;
        summary.holders = std::move(holders[i]);
        summary.states = std::move(readings.states);
        // The server places a window by the client part of its id, which a
        // client that connected since a gone window's owner left may hold.
        if (summary.exists) {
            summary.processIdentifier = processes[i];
        }
        result.push_back(std::move(summary));
    }
    return result;
}

std::optional<xcb_window_t> X11Desktop::activeWindow() const {
    settle(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry);
    const auto active = connection_->values32(connection_->root(), "_NET_ACTIVE_WINDOW", 1);
    if (active.empty() || active[0] == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return active[0];
}

bool X11Desktop::allowsAction(xcb_window_t window, std::string_view action) const {
    settle(window, WindowManagerBarrier::Read::state);
    return allows(connection_->property(window, "_NET_WM_ALLOWED_ACTIONS", kMaxAllowedBytes),
                  action);
}

bool X11Desktop::allows(const std::optional<XProperty>& allowedActions,
                        std::string_view action) const {
    if (!allowedActions) {
        return true;
    }
    const auto atoms = allowedActions->values32();
    const xcb_atom_t wanted = connection_->atom("_NET_WM_ACTION_" + std::string(action));
    return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

SizeHints X11Desktop::sizeHints(xcb_window_t window) const {
    return sizeHints(connection_->values32(window, "WM_NORMAL_HINTS", kSizeHintItems));
}

SizeHints X11Desktop::sizeHints(const std::vector<std::uint32_t>& values) {
    SizeHints hints;
    if (values.size() < 11) {
        return hints;
    }
    const std::uint32_t flags = values[0];
    if (flags & 16u) {
        hints.minimum = boundedSize(values[5], values[6]);
    }
    if (flags & 32u) {
        hints.maximum = boundedSize(values[7], values[8]);
    }
    if (flags & 64u) {
        hints.increment = boundedSize(values[9], values[10]);
    }
    return hints;
}

bool X11Desktop::canMove(xcb_window_t window) const {
    settle(window, WindowManagerBarrier::Read::state);
    return movable(connection_->property(window, "_NET_WM_ALLOWED_ACTIONS", kMaxAllowedBytes),
                   connection_->values32(window, "_NET_WM_STATE", kMaxStates));
}

bool X11Desktop::canResize(xcb_window_t window) const {
    settle(window, WindowManagerBarrier::Read::state);
    return resizable(sizeHints(window),
                     connection_->property(window, "_NET_WM_ALLOWED_ACTIONS", kMaxAllowedBytes),
                     connection_->values32(window, "_NET_WM_STATE", kMaxStates));
}

bool X11Desktop::resizable(const SizeHints& hints, const std::optional<XProperty>& allowedActions,
                           const std::vector<std::uint32_t>& states) const {
    if (hints.isFixed()) {
        return false;
    }
    if (allows(allowedActions, "RESIZE") || isHidden(states)) {
        return true;
    }
    // Some managers (xfwm4) withdraw RESIZE while a window is maximized; a
    // size write clears that state first, so the window counts as resizable
    // when the manager lets it be unmaximized.
    const auto has = [&](std::string_view state) {
        return std::find(states.begin(), states.end(), connection_->atom(state)) != states.end();
    };
    const bool maximized =
        has("_NET_WM_STATE_MAXIMIZED_VERT") || has("_NET_WM_STATE_MAXIMIZED_HORZ");
    return maximized &&
           (allows(allowedActions, "MAXIMIZE_VERT") || allows(allowedActions, "MAXIMIZE_HORZ"));
}

bool X11Desktop::movable(const std::optional<XProperty>& allowedActions,
                         const std::vector<std::uint32_t>& states) const {
    return allows(allowedActions, "MOVE") || isHidden(states);
}

bool X11Desktop::isHidden(const std::vector<std::uint32_t>& states) const {
    // Some managers (xfwm4) withdraw MOVE and RESIZE while a window is
    // minimized, and give them back with the window. Its frame is still
    // written as asked (a restore writes the frame before it brings the
    // window back), and the read-back tells what the manager made of it.
    return std::find(states.begin(), states.end(), connection_->atom("_NET_WM_STATE_HIDDEN")) !=
           states.end();
}

std::vector<std::pair<xcb_window_t, WindowFacts>>
X11Desktop::applicationWindowFacts(const std::vector<pid_t>& processIdentifiers,
                                   std::vector<WindowSummary>* listing,
                                   std::uint64_t* number) const {
    // Numbered across every desktop of the process, so that no number of one
    // desktop's reading names another's.
    static std::atomic<std::uint64_t> readings = 0;
    const std::uint64_t reading = ++readings;
    if (number) {
        *number = reading;
    }
    auto result = listedWindowFacts(processIdentifiers, listing, reading);
    // The listing's barrier may end before the manager has carried out a
    // move: it gave up (a busy manager on a loaded machine), or only the
    // settle wait went by (fluxbox answers none). A window written since it
    // was last read is read as a read of it alone would read it, which waits
    // for the move to arrive.
    for (auto& [window, facts] : result) {
        if (facts.exists && facts.visibleFrame && requestedFrames_.awaits(window)) {
            facts.visibleFrame = visibleFrame(window);
        }
    }
    return result;
}

std::vector<std::pair<xcb_window_t, WindowFacts>>
X11Desktop::listedWindowFacts(const std::vector<pid_t>& processIdentifiers,
                              std::vector<WindowSummary>* listing, std::uint64_t number) const {
    // One round trip brings the kept properties up to date for the listing
    // and the reads after it, once the manager has dealt with the writes.
    const std::uint64_t writesBefore = share_->writes;
    settle(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry);
    // The root's tree travels with that round trip rather than after it;
    // one that no reading took is dropped however this call ends.
    struct DropAhead {
        const X11Desktop* desktop;
        ~DropAhead() { desktop->dropRootTreeAhead(); }
    } dropAhead{this};
    const XcbConnection::CachedReads reading(*connection_, {connection_->root()},
                                             [this] { sendRootTreeAhead(); });
    const auto stamp = connection_->readingStamp();
    std::vector<WindowSummary> listed;
    StackedReading stacked = stackedReading();
    std::vector<WindowSummary>& all = stacked.summaries;
    for (const WindowSummary& summary : all) {
        if (summary.processIdentifier && summary.onCurrentDesktop &&
            isApplicationType(summary.type) &&
            std::find(processIdentifiers.begin(), processIdentifiers.end(),
                      *summary.processIdentifier) != processIdentifiers.end()) {
            listed.push_back(summary);
        }
    }
    // What every value below was read after, for unchangedWindowFacts():
    // the stacked reading may have been another thread's, begun earlier.
    const std::uint64_t keptWrites = std::min(writesBefore, stacked.writes);
    const bool keeps = stamp && stacked.stamp;
    const std::uint64_t keptStamp = keeps ? std::min(*stamp, *stacked.stamp) : 0;
    if (listing) {
        *listing = std::move(all);
    }
    // Frames, types and states come from the listing, taken during this call;
    // what it lacks is read of these windows alone. A window destroyed since
    // is left out: the first of these reads tells.
    std::vector<xcb_window_t> windows;
    windows.reserve(listed.size());
    for (const WindowSummary& summary : listed) {
        windows.push_back(summary.window);
    }
    const XcbConnection::CachedReads cached(*connection_, windows);
    XcbConnection& x = *connection_;
    struct Requests {
        XcbConnection::PropertyRequest wmState, hints, allowed, netName;
    };
    const xcb_atom_t wmStateAtom = x.atom("WM_STATE");
    const xcb_atom_t hintsAtom = x.atom("WM_NORMAL_HINTS");
    const xcb_atom_t allowedAtom = x.atom("_NET_WM_ALLOWED_ACTIONS");
    const xcb_atom_t nameAtom = x.atom("_NET_WM_NAME");
    std::vector<Requests> requests;
    requests.reserve(listed.size());
    for (const WindowSummary& summary : listed) {
        const xcb_window_t window = summary.window;
        requests.push_back({x.requestProperty(window, wmStateAtom, 2 * 4),
                            x.requestProperty(window, hintsAtom, kSizeHintItems * 4),
                            x.requestProperty(window, allowedAtom, kMaxAllowedBytes),
                            x.requestProperty(window, nameAtom, XcbConnection::kMaxTextBytes)});
    }
    std::vector<std::pair<xcb_window_t, WindowFacts>> result;
    result.reserve(listed.size());
    std::vector<std::pair<xcb_window_t, KeptWindow>> keeping;
    std::vector<std::size_t> untitled;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Requests& r = requests[i];
        WindowSummary& summary = listed[i];
        // Every reply is read, also of a window that turns out to be gone.
        bool gone = false;
        const auto wmStateProperty = x.property(r.wmState, &gone);
        const auto wmState =
            wmStateProperty ? wmStateProperty->values32() : std::vector<std::uint32_t>{};
        const SizeHints hints = sizeHints(values32(r.hints));
        const auto allowed = x.property(r.allowed);
        auto netName = x.text(x.property(r.netName));
        WindowFacts facts;
        facts.processIdentifier = *summary.processIdentifier;
        facts.exists = summary.exists && !gone;
        facts.visibleFrame = summary.visibleFrame;
        facts.minimized = !wmState.empty() && wmState[0] == kIconicState;
        facts.firstType = std::move(summary.type);
        facts.movable = movable(allowed, summary.states);
        facts.resizable = resizable(hints, allowed, summary.states);
        if (netName) {
            facts.title = std::move(*netName);
        } else {
            untitled.push_back(i);
        }
        // Only a window whose moves the cache sees (its own, and its
        // holders') is kept, and none written since it was last read: the
        // manager may not have moved it yet, and the listing reads it again.
        if (keeps && facts.exists && facts.visibleFrame && summary.holders &&
            !requestedFrames_.awaits(summary.window)) {
            keeping.emplace_back(summary.window,
                                 KeptWindow{facts,
                                            {summary.client, summary.frameExtents,
                                             summary.clientSideExtents, summary.states},
                                            *summary.holders,
                                            keptStamp,
                                            keptWrites,
                                            number});
        }
        result.emplace_back(summary.window, std::move(facts));
    }
    // The older title property only of windows without the newer one.
    std::vector<XcbConnection::PropertyRequest> names;
    names.reserve(untitled.size());
    for (const std::size_t i : untitled) {
        names.push_back(
            x.requestProperty(result[i].first, XCB_ATOM_WM_NAME, XcbConnection::kMaxTextBytes));
    }
    for (std::size_t k = 0; k < untitled.size(); ++k) {
        result[untitled[k]].second.title = x.text(x.property(names[k])).value_or("");
    }
    keep(processIdentifiers, std::move(keeping));
    return result;
}

TitleButtonLayout X11Desktop::titleButtonLayout() const {
    return readTitleButtonLayout(windowManagerName(), *connection_);
}

std::vector<std::pair<xcb_window_t, ClientFacts>> X11Desktop::clientsInMappingOrder() const {
    const auto clients = connection_->values32(connection_->root(), "_NET_CLIENT_LIST");
    const XcbConnection::CachedReads cached(*connection_, clients);
    const xcb_atom_t typeAtom = connection_->atom("_NET_WM_WINDOW_TYPE");
    // Every client's requests before the first reply: one round trip for the
    // list instead of one per client.
    std::vector<XcbConnection::PropertyRequest> types;
    types.reserve(clients.size());
    for (const xcb_window_t window : clients) {
        types.push_back(connection_->requestProperty(window, typeAtom, 4));
    }
    const auto processes = processIdentifiers(requestProcessIdentifiers(clients));
    std::vector<std::pair<xcb_window_t, ClientFacts>> result;
    result.reserve(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ClientFacts facts;
        facts.processIdentifier = processes[i];
        const auto type = values32(types[i]);
        facts.applicationWindow =
            type.empty() || isApplicationType(connection_->atomName(type.front()));
        result.emplace_back(clients[i], facts);
    }
    return result;
}

} // namespace marvolan
