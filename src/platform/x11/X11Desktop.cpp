#include "platform/x11/X11Desktop.h"

#include "core/Text.h"
#include "platform/x11/XInteger.h"

#include <xcb/res.h>

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace marvolan {

namespace {

// The rectangle widened on each side by the extents (narrowed by negative ones).
Rect grownBy(const Rect& rect, const FrameExtents& e) {
    return Rect(rect.minX() - e.left, rect.minY() - e.top, rect.width() + e.left + e.right,
                rect.height() + e.top + e.bottom);
}

constexpr std::uint32_t kIconicState = 3;
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr double kLargestExtent = 32767;
constexpr std::size_t kMaxConfigurationBytes = 1 << 20;

constexpr std::size_t kMaxStates = 64;
constexpr std::size_t kMaxAllowedBytes = 64 * 4;
constexpr std::size_t kSizeHintItems = 18;
// Levels of frames between a client and the root that are followed.
constexpr int kMaxFrameDepth = 4;
// Windows straight below the root that are looked at.
constexpr std::size_t kMaxTopLevels = 8192;
// Children of an unmanaged top-level window looked at for a strut.
constexpr std::size_t kMaxStrutChildren = 64;
// Desktops whose work area is read.
constexpr std::uint32_t kMaxDesktops = 64;

double clampedExtent(std::uint32_t value, double limit) {
    return std::min(static_cast<double>(value), std::max(0.0, limit));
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

Size boundedSize(std::uint32_t width, std::uint32_t height) {
    return {std::min(static_cast<double>(width), kLargestExtent),
            std::min(static_cast<double>(height), kLargestExtent)};
}

std::optional<std::string> readSmallRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string content(kMaxConfigurationBytes, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}

std::filesystem::path configHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return config;
    }
    const auto home = homeFolder();
    return home.empty() ? home : home / ".config";
}

// The user's configuration folder first, then the system's.
std::vector<std::filesystem::path> configFolders() {
    std::vector<std::filesystem::path> folders;
    if (const auto home = configHome(); !home.empty()) {
        folders.push_back(home);
    }
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
    while (!list.empty()) {
        const auto colon = list.find(':');
        if (const auto folder = list.substr(0, colon); !folder.empty()) {
            folders.emplace_back(folder);
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

// A GSettings value as gsettings prints it, unquoted; nothing when the
// program is missing, fails or takes longer than a second.
std::optional<std::string> gsettingsValue(const char* schema, const char* key) {
    QProcess process;
    process.setProgram(QStringLiteral("gsettings"));
    process.setArguments(
        {QStringLiteral("get"), QString::fromUtf8(schema), QString::fromUtf8(key)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(1000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    std::string value = process.read(1024).trimmed().toStdString();
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The children a tree reply lists, bottom first, at most `limit` of them.
std::vector<xcb_window_t> childrenOf(const xcb_query_tree_reply_t* reply, std::size_t limit) {
    if (!reply) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(reply);
    const auto count = std::min<std::size_t>(
        static_cast<std::size_t>(xcb_query_tree_children_length(reply)), limit);
    return {children, children + count};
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

namespace {

// The time-out of the element this thread reads through, while a ReadTimeout
// scope stands; each worker thread reads through its own handles.
thread_local std::optional<X11Desktop::Timeout> threadReadTimeout;

} // namespace

X11Desktop::ReadTimeout::ReadTimeout(Timeout timeout)
    : previous_(threadReadTimeout) {
    threadReadTimeout = timeout;
}

X11Desktop::ReadTimeout::~ReadTimeout() {
    threadReadTimeout = previous_;
}

void X11Desktop::settle(xcb_window_t window, WindowManagerBarrier::Read read) const {
    barrier_.cover(window, read, threadReadTimeout.value_or(barrier_.writeTimeout()),
                   [this](const std::vector<xcb_window_t>& watched, Timeout timeout) {
                       return runBarrier(watched, timeout);
                   });
}

WindowManagerBarrier::Outcome
X11Desktop::settleUnless(xcb_window_t window, WindowManagerBarrier::Read read,
                         const WindowManagerBarrier::Stop& stop) const {
    return barrier_.cover(
        window, read, threadReadTimeout.value_or(barrier_.writeTimeout()),
        [this](const std::vector<xcb_window_t>& watched, Timeout timeout,
               const WindowManagerBarrier::Stop& stopping) {
            return runBarrier(watched, timeout, stopping);
        },
        stop);
}

bool X11Desktop::answersBarriers() const {
    const Supported supported = support();
    return supported.lists(connection_->atom("_NET_REQUEST_FRAME_EXTENTS")) &&
           barrier_.answersProbes(*supported.check);
}

bool X11Desktop::learnBarrierAnswers(std::stop_token stop) {
    const Supported supported = support();
    if (!supported.check || !supported.lists(connection_->atom("_NET_REQUEST_FRAME_EXTENTS"))) {
        return false;
    }
    while (!stop.stop_requested() && !barrier_.knowsWhetherAnswered(*supported.check)) {
        barrier_.waitForFrameExtentsAnswer(kDefaultTimeout, *supported.check);
    }
    return answersBarriers();
}

void X11Desktop::learnBarrierAnswersInBackground() {
    if (!learner_.joinable()) {
        learner_ = std::jthread([this](std::stop_token stop) { learnBarrierAnswers(stop); });
    }
}

bool X11Desktop::runBarrier(const std::vector<xcb_window_t>& watched, Timeout timeout) const {
    return runBarrier(watched, timeout, {}) == WindowManagerBarrier::Outcome::answered;
}

WindowManagerBarrier::Outcome X11Desktop::runBarrier(const std::vector<xcb_window_t>& watched,
                                                     Timeout timeout,
                                                     const WindowManagerBarrier::Stop& stop) const {
    if (const auto check = support().check; check && answersBarriers()) {
        return barrier_.waitForFrameExtentsAnswer(timeout, *check, stop);
    }
    // No request the manager answers: wait until the written windows stop
    // changing.
    return barrier_.waitForStableValue(
        [&] {
            std::vector<std::uint32_t> values;
            for (const xcb_window_t window : watched) {
                const auto frame = currentClientGeometry(window).value_or(Rect::null());
                for (const double value :
                     {frame.minX(), frame.minY(), frame.width(), frame.height()}) {
                    values.push_back(frame.isNull() ? 0u
                                                    : static_cast<std::uint32_t>(
                                                          static_cast<std::int32_t>(value)));
                }
            }
            return values;
        },
        timeout, stop);
}

std::uint64_t X11Desktop::sent(xcb_window_t window, WindowManagerBarrier::Write kind,
                               Timeout timeout) {
    ++writes_;
    ++share_->writes;
    connection_->flush();
    return barrier_.recordWrite(window, kind, timeout);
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

std::vector<xcb_window_t> X11Desktop::listedClients() const {
    auto windows = connection_->values32(connection_->root(), "_NET_CLIENT_LIST_STACKING");
    if (windows.empty()) {
        windows = connection_->values32(connection_->root(), "_NET_CLIENT_LIST");
    }
    std::reverse(windows.begin(), windows.end());
    return windows;
}

X11Desktop::Tree X11Desktop::tree() const {
    xcb_connection_t* c = connection_->raw();
    const xcb_window_t root = connection_->root();
    // Every request of a level before any reply: one round trip per level of
    // frames. A parent among the root's children is the top-level window
    // itself, so the usual managers' frames take one level, not two.
    const auto rootCookie = xcb_query_tree(c, root);
    Tree result;
    result.clients = listedClients();
    const std::vector<xcb_window_t>& clients = result.clients;
    std::unordered_set<xcb_window_t> topLevels;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> open; // client, ancestor reached
    // Within CachedReads, a client's parent as kept since it was last
    // reparented: it holds while it is still straight below the root (or is
    // the root), which the root's children tell.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> kept; // client, parent
    for (const xcb_window_t client : clients) {
        if (const auto parent = connection_->keptParent(client)) {
            kept.emplace_back(client, *parent);
        } else {
            open.emplace_back(client, client);
        }
    }
    for (int level = 0; level < kMaxFrameDepth && (!open.empty() || level == 0); ++level) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const auto& [client, ancestor] : open) {
            cookies.push_back(xcb_query_tree(c, ancestor));
        }
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        if (level == 0) {
            ReplyPtr<xcb_query_tree_reply_t> rootTree(xcb_query_tree_reply(c, rootCookie, nullptr));
            result.children = childrenOf(rootTree.get(), kMaxTopLevels);
            topLevels.insert(result.children.begin(), result.children.end());
            for (const auto& [client, parent] : kept) {
                if (parent == root && topLevels.contains(client)) {
                    result.topLevelOf.emplace(client, client);
                } else if (topLevels.contains(parent)) {
                    result.topLevelOf.emplace(client, parent);
                } else {
                    next.emplace_back(client, client); // asked again, a level later
                }
            }
        }
        for (std::size_t i = 0; i < open.size(); ++i) {
            ReplyPtr<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookies[i], nullptr));
            if (!reply || reply->parent == XCB_WINDOW_NONE) {
                continue; // gone meanwhile
            }
            if (open[i].first == open[i].second) {
                connection_->keepParent(open[i].first, reply->parent);
            }
            if (reply->parent == root) {
                result.topLevelOf.emplace(open[i].first, open[i].second);
            } else if (topLevels.contains(reply->parent)) {
                result.topLevelOf.emplace(open[i].first, reply->parent);
            } else {
                next.emplace_back(open[i].first, reply->parent);
            }
        }
        open = std::move(next);
    }
    return result;
}

std::vector<xcb_window_t> X11Desktop::stackingTopmostFirst() const {
    settle(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry);
    return topmostFirst(tree());
}

std::vector<xcb_window_t> X11Desktop::topmostFirst(const Tree& stacked) {
    auto clients = stacked.clients;
    std::unordered_map<xcb_window_t, std::size_t> depth; // 0 = topmost
    for (std::size_t i = 0; i < stacked.children.size(); ++i) {
        depth[stacked.children[i]] = stacked.children.size() - 1 - i;
    }
    const auto depthOf = [&](xcb_window_t client) {
        const auto top = stacked.topLevelOf.find(client);
        const auto found = top == stacked.topLevelOf.end() ? depth.end() : depth.find(top->second);
        return found == depth.end() ? stacked.children.size() : found->second;
    };
    // Stable: clients sharing a top-level keep the manager's order.
    std::stable_sort(clients.begin(), clients.end(),
                     [&](xcb_window_t a, xcb_window_t b) { return depthOf(a) < depthOf(b); });
    return clients;
}

std::vector<X11Desktop::TopLevel> X11Desktop::topLevelsTopmostFirst() const {
    settle(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry);
    const Tree stacked = tree();
    std::unordered_map<xcb_window_t, xcb_window_t> clientOf;
    for (const xcb_window_t client : stacked.clients) {
        if (const auto top = stacked.topLevelOf.find(client); top != stacked.topLevelOf.end()) {
            clientOf.emplace(top->second, client); // the manager's topmost of a shared one
        }
    }
    std::vector<TopLevel> result;
    for (auto it = stacked.children.rbegin(); it != stacked.children.rend(); ++it) {
        const auto client = clientOf.find(*it);
        result.push_back(
            {*it, client == clientOf.end() ? xcb_window_t{XCB_WINDOW_NONE} : client->second});
    }
    return result;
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
    return stackedReading_(writes_, [&] { return readStacked(); });
}

std::vector<WindowSummary> X11Desktop::readStacked() const {
    // One round trip brings the kept properties and parents up to date for
    // the order and the summaries, once the manager has dealt with the writes.
    settle(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry);
    const XcbConnection::CachedReads reading(*connection_, {});
    const Tree stacked = tree();
    return summaries(topmostFirst(stacked), &stacked);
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
    std::vector<xcb_res_client_id_spec_t> specs;
    specs.reserve(request.windows.size());
    for (const xcb_window_t window : request.windows) {
        // A spec of no window would ask for every client.
        if (window != XCB_WINDOW_NONE) {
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
        auto found = pidOfClient.find(window);
        if (found == pidOfClient.end()) {
            found = pidOfClient.find(window & clientBits);
        }
        if (window != XCB_WINDOW_NONE && found != pidOfClient.end()) {
            result[i] = found->second;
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
    // which watched window's moves move it.
    std::vector<std::optional<xcb_window_t>> holders(windows.size());
    std::vector<xcb_window_t> watched = windows;
    if (tree) {
        const XcbConnection::CachedReads reading(*connection_, {});
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const auto top = tree->topLevelOf.find(windows[i]);
            if (top == tree->topLevelOf.end()) {
                continue;
            }
            if (top->second == windows[i]) {
                holders[i] = XCB_WINDOW_NONE; // straight below the root
            } else if (connection_->keptParent(windows[i]) == top->second) {
                holders[i] = top->second;
                watched.push_back(top->second);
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
            if (frame && requestedFrames_.reached(window, *frame)) {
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
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto frame = asked[i] ? visibleFrame(readings(*asked[i])) : std::nullopt;
        frames.push_back(frame && requestedFrames_.reached(windows[i], *frame) ? frame
                                                                               : std::nullopt);
    }
    return frames;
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

bool X11Desktop::clearMaximized(xcb_window_t window, const std::vector<std::uint32_t>& states) {
    const auto has = [&](std::string_view state) {
        return std::find(states.begin(), states.end(), connection_->atom(state)) != states.end();
    };
    if (!has("_NET_WM_STATE_MAXIMIZED_VERT") && !has("_NET_WM_STATE_MAXIMIZED_HORZ")) {
        return false;
    }
    connection_->sendRootMessage(window, "_NET_WM_STATE",
                                 {kStateRemove, connection_->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                  connection_->atom("_NET_WM_STATE_MAXIMIZED_HORZ"), kSourcePager,
                                  0});
    return true;
}

bool X11Desktop::requestGeometry(xcb_window_t window, std::optional<Point> visibleOrigin,
                                 std::optional<Size> visibleSize, Timeout timeout) {
    return requestGeometries({{window, visibleOrigin, visibleSize}}, timeout).front() ==
           FrameRequestOutcome::sent;
}

std::vector<X11Desktop::FrameRequestOutcome>
X11Desktop::requestGeometries(const std::vector<FrameRequest>& requests, Timeout timeout) {
    std::vector<xcb_window_t> windows;
    windows.reserve(requests.size());
    for (const FrameRequest& request : requests) {
        windows.push_back(request.window);
    }
    std::vector<Readings> current = settledDecorations(windows);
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

bool X11Desktop::waitForWindowManager(xcb_window_t window, Timeout timeout) {
    return barrier_.cover(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry, timeout,
                          [&](const std::vector<xcb_window_t>& watched, Timeout left) {
                              // Settling is watched on the window asked about too.
                              auto windows = watched;
                              if (std::find(windows.begin(), windows.end(), window) ==
                                  windows.end()) {
                                  windows.push_back(window);
                              }
                              return runBarrier(windows, left);
                          });
}

bool X11Desktop::roundTripToWindowManager(Timeout timeout) {
    return runBarrier({}, timeout);
}

bool X11Desktop::isMinimized(xcb_window_t window) const {
    settle(window, WindowManagerBarrier::Read::state);
    const auto state = connection_->values32(window, "WM_STATE", 2);
    return !state.empty() && state[0] == kIconicState;
}

bool X11Desktop::setMinimized(xcb_window_t window, bool minimized, Timeout timeout) {
    if (!exists(window)) {
        return false;
    }
    // Restoring activates the window: one that is not iconic stays where it is
    // in the stacking and focus order instead of being raised.
    if (!minimized && !isMinimized(window)) {
        return true;
    }
    if (minimized) {
        connection_->sendRootMessage(window, "WM_CHANGE_STATE", {kIconicState, 0, 0, 0, 0});
    } else if (supports("_NET_ACTIVE_WINDOW")) {
        connection_->sendRootMessage(window, "_NET_ACTIVE_WINDOW",
                                     {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    } else {
        xcb_map_window(connection_->raw(), window);
    }
    sent(window, WindowManagerBarrier::Write::state, timeout);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto state = connection_->values32(window, "WM_STATE", 2);
        const bool reached =
            !state.empty() && (minimized ? state[0] == kIconicState : state[0] == kNormalState);
        if (reached) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline || connection_->hasError()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

bool X11Desktop::hasState(xcb_window_t window, std::string_view state) const {
    settle(window, WindowManagerBarrier::Read::state);
    const xcb_atom_t wanted = connection_->atom(state);
    const auto states = connection_->values32(window, "_NET_WM_STATE", kMaxStates);
    return std::find(states.begin(), states.end(), wanted) != states.end();
}

bool X11Desktop::setFullScreen(xcb_window_t window, bool fullScreen, Timeout timeout) {
    if (!exists(window)) {
        return false;
    }
    connection_->sendRootMessage(window, "_NET_WM_STATE",
                                 {fullScreen ? kStateAdd : kStateRemove,
                                  connection_->atom("_NET_WM_STATE_FULLSCREEN"), 0, kSourcePager,
                                  0});
    sent(window, WindowManagerBarrier::Write::state, timeout);
    return true;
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
    return allowsAction(window, "MOVE");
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
    if (allows(allowedActions, "RESIZE")) {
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

std::vector<std::pair<xcb_window_t, WindowFacts>>
X11Desktop::applicationWindowFacts(const std::vector<pid_t>& processIdentifiers,
                                   std::vector<WindowSummary>* listing) const {
    // One round trip brings the kept properties up to date for the listing
    // and the reads after it, once the manager has dealt with the writes.
    settle(XCB_WINDOW_NONE, WindowManagerBarrier::Read::geometry);
    const XcbConnection::CachedReads reading(*connection_, {});
    std::vector<WindowSummary> listed;
    std::vector<WindowSummary> all = stackedSummaries();
    for (const WindowSummary& summary : all) {
        if (summary.processIdentifier && summary.onCurrentDesktop &&
            isApplicationType(summary.type) &&
            std::find(processIdentifiers.begin(), processIdentifiers.end(),
                      *summary.processIdentifier) != processIdentifiers.end()) {
            listed.push_back(summary);
        }
    }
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
        facts.movable = allows(allowed, "MOVE");
        facts.resizable = resizable(hints, allowed, summary.states);
        if (netName) {
            facts.title = std::move(*netName);
        } else {
            untitled.push_back(i);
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
    return result;
}

std::optional<xcb_window_t> X11Desktop::clientAt(Point point) const {
    xcb_connection_t* c = connection_->raw();
    const auto topLevels = topLevelsTopmostFirst();
    // Everything asked before any reply is read.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (const TopLevel& top : topLevels) {
        attributeCookies.push_back(xcb_get_window_attributes(c, top.window));
        geometryCookies.push_back(xcb_get_geometry(c, top.window));
    }
    std::optional<xcb_window_t> found;
    bool decided = false;
    for (std::size_t i = 0; i < topLevels.size(); ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributeCookies[i], nullptr));
        ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, geometryCookies[i], nullptr));
        // Input-only windows (the managers' edge and focus helpers) show nothing.
        if (decided || !attributes || !geometry ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        const double border = geometry->border_width;
        const Rect frame(geometry->x, geometry->y, geometry->width + 2 * border,
                         geometry->height + 2 * border);
        if (frame.contains(point)) {
            decided = true;
            if (topLevels[i].client != XCB_WINDOW_NONE) {
                found = topLevels[i].client;
            }
        }
    }
    return found;
}

std::vector<Strut> X11Desktop::struts() const {
    return share_->struts(share_->writes, [&] { return readStruts(); });
}

std::vector<Strut> X11Desktop::readStruts() const {
    xcb_connection_t* c = connection_->raw();
    const xcb_screen_t* screen = connection_->screen();
    const double width = screen->width_in_pixels;
    const double height = screen->height_in_pixels;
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
        if (values.size() < 12) {
            values = whole ? whole->values32() : std::vector<std::uint32_t>{};
            if (values.size() < 4) {
                continue;
            }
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
        strut.isDock = !types.empty() && types.front() == "_NET_WM_WINDOW_TYPE_DOCK";
        result.push_back(strut);
    }
    return result;
}

std::optional<Strut> X11Desktop::dock() const {
    for (const Strut& strut : struts()) {
        if (strut.isDock && (strut.left > 0 || strut.bottom > 0 || strut.right > 0)) {
            return strut;
        }
    }
    return std::nullopt;
}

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
    const auto x = static_cast<std::int32_t>(area[0]);
    const auto y = static_cast<std::int32_t>(area[1]);
    if (area[2] == 0 || area[3] == 0 || area[2] > kLargestExtent || area[3] > kLargestExtent ||
        std::abs(x) > kLargestExtent || std::abs(y) > kLargestExtent) {
        return std::nullopt;
    }
    return Rect(x, y, area[2], area[3]);
}

TitleButtonLayout X11Desktop::titleButtonLayout() const {
    const std::string manager = windowManagerName();
    std::optional<TitleButtonLayout> layout;
    if (manager == "Openbox") {
        std::filesystem::path path;
        if (const auto published = connection_->text(connection_->root(), "_OB_CONFIG_FILE")) {
            path = *published;
        } else {
            path = configHome() / "openbox" / "rc.xml";
        }
        const auto document = path.empty() ? std::nullopt : readSmallRegularFile(path);
        const auto letters = document ? openboxTitleLayout(*document) : std::nullopt;
        layout = letters ? TitleButtonLayout::fromOpenboxTitleLayout(*letters) : std::nullopt;
    } else if (manager == "Xfwm4") {
        // The user's channel, else the system's, else xfwm4's own default.
        const std::filesystem::path channel = "xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml";
        std::optional<std::string> letters;
        for (const auto& folder : configFolders()) {
            if (const auto document = readSmallRegularFile(folder / channel)) {
                if ((letters = xfwm4ButtonLayout(*document))) {
                    break;
                }
            }
        }
        layout = TitleButtonLayout::fromXfwm4ButtonLayout(letters.value_or("O|SHMC"));
    } else if (manager == "Metacity" || manager == "Mutter" || manager == "GNOME Shell") {
        const auto value = gsettingsValue("org.gnome.desktop.wm.preferences", "button-layout");
        layout = TitleButtonLayout::fromGnomeButtonLayout(value.value_or("appmenu:close"));
        if (!layout) {
            layout = TitleButtonLayout::fromGnomeButtonLayout("appmenu:close");
        }
    } else if (manager == "Fluxbox") {
        const auto document = readSmallRegularFile(homeFolder() / ".fluxbox" / "init");
        const auto side = [&](std::string_view name, std::string_view fallback) {
            const auto value = document ? fluxboxResource(*document, name) : std::nullopt;
            return value.value_or(std::string(fallback));
        };
        layout = TitleButtonLayout::fromFluxboxTitlebar(
            side("session.screen0.titlebar.left", "Stick"),
            side("session.screen0.titlebar.right", "Minimize Maximize Close"));
    }
    return layout.value_or(TitleButtonLayout::standard());
}

namespace {

// Desktop-file ids and class names are short; anything longer is not one.
constexpr std::size_t kMaxIdBytes = 512;

} // namespace

ApplicationHints X11Desktop::applicationHints(xcb_window_t window) const {
    return applicationHints(requestApplicationHints(window));
}

std::vector<ApplicationHints>
X11Desktop::applicationHints(const std::vector<xcb_window_t>& windows) const {
    const XcbConnection::CachedReads cached(*connection_, windows);
    std::vector<HintsRequest> requests;
    requests.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        requests.push_back(requestApplicationHints(window));
    }
    std::vector<ApplicationHints> result;
    result.reserve(windows.size());
    for (const HintsRequest& request : requests) {
        result.push_back(applicationHints(request));
    }
    return result;
}

X11Desktop::HintsRequest X11Desktop::requestApplicationHints(xcb_window_t window) const {
    return {
        connection_->requestProperty(window, XCB_ATOM_WM_CLASS, kMaxIdBytes),
        connection_->requestProperty(window, connection_->atom("_GTK_APPLICATION_ID"), kMaxIdBytes),
        connection_->requestProperty(window, connection_->atom("_KDE_NET_WM_DESKTOP_FILE"),
                                     kMaxIdBytes)};
}

ApplicationHints X11Desktop::applicationHints(const HintsRequest& request) const {
    const xcb_atom_t utf8 = connection_->atom("UTF8_STRING");
    const auto textOf = [&](const std::optional<XProperty>& value) -> std::string {
        if (!value || value->format != 8 || value->truncated) {
            return {};
        }
        const std::string_view raw(reinterpret_cast<const char*>(value->bytes.data()),
                                   value->bytes.size());
        return text::sanitizedUtf8(value->type == utf8 ? std::string(raw) : latin1ToUtf8(raw),
                                   kMaxIdBytes);
    };
    ApplicationHints hints;
    // WM_CLASS holds two NUL-terminated Latin-1 strings: instance, then class.
    const std::string wmClass = textOf(connection_->property(request.wmClass));
    const auto split = wmClass.find('\0');
    hints.wmClassInstance = wmClass.substr(0, split);
    if (split != std::string::npos) {
        const auto end = wmClass.find('\0', split + 1);
        hints.wmClassName =
            wmClass.substr(split + 1, end == std::string::npos ? end : end - split - 1);
    }
    const auto oneLine = [](std::string id) {
        id.erase(std::find(id.begin(), id.end(), '\0'), id.end());
        return id;
    };
    hints.gtkApplicationID = oneLine(textOf(connection_->property(request.gtk)));
    hints.kdeDesktopFile = oneLine(textOf(connection_->property(request.kde)));
    return hints;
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
