#include "platform/x11/X11Desktop.h"

#include "platform/WorkerThreadState.h"
#include "platform/x11/X11DesktopParts.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

namespace marvolan {

using namespace x11desktop;

namespace {

// Levels of frames between a client and the root that are followed.
constexpr int kMaxFrameDepth = 4;
// Windows straight below the root that are looked at.
constexpr std::size_t kMaxTopLevels = 8192;

// The root's QueryTree this thread sent ahead (sendRootTreeAhead).
struct RootTreeAhead {
    const X11Desktop* desktop = nullptr;
    // Counted when it was sent.
    std::uint64_t writes = 0;
    std::uint64_t reparented = 0;
    xcb_query_tree_cookie_t cookie{};
};
thread_local std::optional<RootTreeAhead> rootTreeAhead;
// The desktop may be gone when its job ends, so its reply is not discarded:
// it stays unread, as when the thread ended.
const bool droppedAfterEachJob = dropAfterEachJob([] { rootTreeAhead.reset(); });

} // namespace

void X11Desktop::sendRootTreeAhead() const {
    dropRootTreeAhead();
    // Counted before it is sent: a reparenting counted since may be one the
    // answer shows or one it does not.
    const std::uint64_t writes = share_->writes;
    const std::uint64_t reparented = connection_->lastReparented();
    rootTreeAhead = RootTreeAhead{this, writes, reparented,
                                  xcb_query_tree(connection_->raw(), connection_->root())};
    xcb_flush(connection_->raw());
}

void X11Desktop::dropRootTreeAhead() const {
    if (rootTreeAhead && rootTreeAhead->desktop == this) {
        xcb_discard_reply(connection_->raw(), rootTreeAhead->cookie.sequence);
        rootTreeAhead.reset();
    }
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
    // itself, so the usual managers' frames take one level, not two. The
    // root's children, when sent ahead, are taken as they are while no write
    // was sent and no window the cache follows was reparented or destroyed
    // since: the server may have answered before the parents kept were
    // brought up to date, and the kept parents and the root's children must
    // tell of one tree. Other changes in between (a move, a map, a restack)
    // tell of no other tree; their order is the server's either way.
    xcb_query_tree_cookie_t rootCookie{};
    if (rootTreeAhead && rootTreeAhead->desktop == this &&
        rootTreeAhead->writes == share_->writes &&
        rootTreeAhead->reparented == connection_->lastReparented()) {
        rootCookie = std::exchange(rootTreeAhead, std::nullopt)->cookie;
    } else {
        dropRootTreeAhead();
        rootCookie = xcb_query_tree(c, root);
    }
    Tree result;
    result.clients = listedClients();
    const std::vector<xcb_window_t>& clients = result.clients;
    std::unordered_set<xcb_window_t> topLevels;
    // A client, the window its ancestry was followed to and the windows
    // passed on the way, the client's parent first.
    struct Walk {
        xcb_window_t client = XCB_WINDOW_NONE;
        xcb_window_t reached = XCB_WINDOW_NONE;
        std::vector<xcb_window_t> holders;
    };
    const auto reach = [&](Walk& walk, xcb_window_t topLevel) {
        result.topLevelOf.emplace(walk.client, topLevel);
        result.holdersOf.emplace(walk.client, std::move(walk.holders));
    };
    std::vector<Walk> open;
    // Within CachedReads, the parents kept of a client and of the windows
    // above it, each since that window was last reparented: they hold up to
    // the first of them still straight below the root (or the root itself),
    // which the root's children tell.
    std::vector<Walk> kept;
    for (const xcb_window_t client : clients) {
        Walk walk{client, client, {}};
        while (walk.holders.size() < static_cast<std::size_t>(kMaxFrameDepth)) {
            const auto parent = connection_->keptParent(walk.reached);
            if (!parent) {
                break;
            }
            walk.holders.push_back(*parent);
            walk.reached = *parent;
            if (*parent == root) {
                break;
            }
        }
        (walk.holders.empty() ? open : kept).push_back(std::move(walk));
    }
    for (int level = 0; level < kMaxFrameDepth && (!open.empty() || level == 0); ++level) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const Walk& walk : open) {
            cookies.push_back(xcb_query_tree(c, walk.reached));
        }
        std::vector<Walk> next;
        if (level == 0) {
            ReplyPtr<xcb_query_tree_reply_t> rootTree(xcb_query_tree_reply(c, rootCookie, nullptr));
            result.children = childrenOf(rootTree.get(), kMaxTopLevels);
            topLevels.insert(result.children.begin(), result.children.end());
            for (Walk& walk : kept) {
                if (walk.holders.front() == root && topLevels.contains(walk.client)) {
                    walk.holders.clear();
                    reach(walk, walk.client);
                    continue;
                }
                const auto top =
                    std::find_if(walk.holders.begin(), walk.holders.end(),
                                 [&](xcb_window_t w) { return topLevels.contains(w); });
                if (top != walk.holders.end()) {
                    walk.holders.erase(top + 1, walk.holders.end());
                    reach(walk, walk.holders.back());
                } else {
                    next.push_back({walk.client, walk.client, {}}); // asked again, a level later
                }
            }
        }
        for (std::size_t i = 0; i < open.size(); ++i) {
            ReplyPtr<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookies[i], nullptr));
            if (!reply || reply->parent == XCB_WINDOW_NONE) {
                continue; // gone meanwhile
            }
            Walk& walk = open[i];
            connection_->keepParent(walk.reached, reply->parent);
            if (reply->parent == root) {
                reach(walk, walk.reached);
                continue;
            }
            walk.holders.push_back(reply->parent);
            if (topLevels.contains(reply->parent)) {
                reach(walk, reply->parent);
            } else {
                walk.reached = reply->parent;
                next.push_back(std::move(walk));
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

std::vector<std::optional<Rect>>
X11Desktop::shownFrames(const std::vector<xcb_window_t>& topLevels) const {
    xcb_connection_t* c = connection_->raw();
    // Everything asked before any reply is read.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (const xcb_window_t window : topLevels) {
        attributeCookies.push_back(xcb_get_window_attributes(c, window));
        geometryCookies.push_back(xcb_get_geometry(c, window));
    }
    std::vector<std::optional<Rect>> frames;
    frames.reserve(topLevels.size());
    for (std::size_t i = 0; i < topLevels.size(); ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributeCookies[i], nullptr));
        ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, geometryCookies[i], nullptr));
        // Input-only windows (the managers' edge and focus helpers) show nothing.
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            frames.emplace_back();
            continue;
        }
        const double border = geometry->border_width;
        frames.emplace_back(Rect(geometry->x, geometry->y, geometry->width + 2 * border,
                                 geometry->height + 2 * border));
    }
    return frames;
}

std::optional<xcb_window_t> X11Desktop::clientAt(Point point) const {
    const auto topLevels = topLevelsTopmostFirst();
    std::vector<xcb_window_t> windows;
    windows.reserve(topLevels.size());
    for (const TopLevel& top : topLevels) {
        windows.push_back(top.window);
    }
    const auto frames = shownFrames(windows);
    for (std::size_t i = 0; i < topLevels.size(); ++i) {
        if (frames[i] && frames[i]->contains(point)) {
            if (topLevels[i].client == XCB_WINDOW_NONE) {
                return std::nullopt;
            }
            return topLevels[i].client;
        }
    }
    return std::nullopt;
}

} // namespace marvolan
