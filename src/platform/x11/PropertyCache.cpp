/*
 * Keeps properties, geometries, parents and owning processes of windows, and decides by one
 * counter whether a value may be kept or reused. apply() raises changes_ for the events it counts
 * and writes the number into the window concerned; begin() returns the count as the stamp of a
 * pass. The keep functions refuse a value whose window has a number above that stamp, and the find
 * functions answer only for watched windows. lock_ guards the windows and counts and is let go
 * while begin() waits for the server; connect() takes connecting_ before lock_, an order to hold
 * to.
 */
#include "platform/x11/PropertyCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

namespace marvolan {

namespace {

// Windows watched at most: more managed windows than this come from a hostile
// client, and the rest are read from the server every time.
constexpr std::size_t kMaxWatchedWindows = 8192;

// Properties of one window whose changes are counted one by one; a client
// that changes more distinct ones has the rest counted together.
constexpr std::size_t kMaxCountedProperties = 32;

// The first mask brings PropertyNotify, the second the configure, gravity, map, unmap, reparent
// and destroy events of the window itself. apply() relies on both.
constexpr std::uint32_t kWatchedEvents =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

PropertyCache::PropertyCache(StreamSource stream)
    : streamSource_(std::move(stream)) {}

PropertyCache::~PropertyCache() {
    // The stream is shared and may outlive the cache, while its listener holds a bare this
    // pointer.
    if (stream_) {
        stream_->unlisten(listening_);
    }
}

XcbEventStream* PropertyCache::connect() {
    std::lock_guard connecting(connecting_);
    // The source is asked once. If it gives no stream, this and every later pass is invalid.
    if (!connected_) {
        connected_ = true;
        stream_ = streamSource_ ? streamSource_() : nullptr;
        if (stream_) {
            listening_ = stream_->listen([this](const xcb_generic_event_t& event) {
                std::lock_guard lock(lock_);
                apply(event);
            });
        }
    }
    if (!stream_ || stream_->broken()) {
        std::lock_guard lock(lock_);
        forgetEverything();
        return nullptr;
    }
    return stream_.get();
}

// Final for this object: nothing sets broken_ back, so begin() gives only invalid passes from now
// on.
void PropertyCache::forgetEverything() {
    // Nothing tells of changes any more: nothing kept counts.
    broken_ = true;
    windows_.clear();
}

// `latest` names the member to stamp. With changes_ at 20, counting a move sets changes_ and
// movedAt to 21 and leaves changedAt alone. A window not in the cache uses up no number.
PropertyCache::Window* PropertyCache::counted(xcb_window_t window, std::uint64_t Window::*latest) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) {
        return nullptr;
    }
    found->second.*latest = ++changes_;
    return &found->second;
}

void PropertyCache::apply(const xcb_generic_event_t& event) {
    // Any client can send a watched window's watchers an event of any kind.
    // One that drops a kept value costs a read at most, but one that carries
    // new values is taken only from the server: a manager's synthetic
    // ConfigureNotify tells root coordinates, and a forged UnmapNotify would
    // hide a window that shows.
    const auto type = static_cast<std::uint8_t>(event.response_type & 0x7f);
    if ((event.response_type & 0x80) != 0 &&
        (type == XCB_CONFIGURE_NOTIFY || type == XCB_GRAVITY_NOTIFY || type == XCB_MAP_NOTIFY ||
         type == XCB_UNMAP_NOTIFY)) {
        return;
    }
    switch (type) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (Window* window = counted(notify.window, &Window::changedAt)) {
            // One property can be kept under several keys that differ in type or byte limit; the
            // event names only the atom, so all of them go.
            std::erase_if(window->kept,
                          [&](const auto& entry) { return entry.first.property == notify.atom; });
            auto& changes = window->propertiesChangedAt;
            const auto found = std::find_if(changes.begin(), changes.end(),
                                            [&](const auto& c) { return c.first == notify.atom; });
            if (found != changes.end()) {
                found->second = window->changedAt;
            } else if (changes.size() < kMaxCountedProperties) {
                changes.emplace_back(notify.atom, window->changedAt);
            } else {
                // Entries are not removed while the window lives, so a property that found the 32
                // places taken is counted here each time.
                window->othersChangedAt = window->changedAt;
            }
        }
        return;
    }
    case XCB_REPARENT_NOTIFY: {
        const xcb_window_t reparented =
            reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window;
        // A reparenting counts as both kinds of change, so that neither a parent nor a geometry
        // read by a pass under way is kept. With changes_ at 20, changedAt becomes 21, and movedAt
        // and reparentedAt_ become 22.
        if (Window* window = counted(reparented, &Window::changedAt)) {
            window->parent.reset();
        }
        if (Window* window = counted(reparented, &Window::movedAt)) {
            window->geometry.reset();
            reparentedAt_ = changes_;
        }
        return;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        // movedAt rises even when no geometry is kept: one read before this event and handed in
        // after it would otherwise pass for current. The event does not tell the map state, so
        // that is carried over.
        if (Window* window = counted(notify.window, &Window::movedAt); window && window->geometry) {
            window->geometry = XGeometry{notify.x,
                                         notify.y,
                                         notify.width,
                                         notify.height,
                                         notify.border_width,
                                         window->geometry->mapped};
        }
        return;
    }
    case XCB_GRAVITY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_gravity_notify_event_t&>(event);
        if (Window* window = counted(notify.window, &Window::movedAt); window && window->geometry) {
            window->geometry->x = notify.x;
            window->geometry->y = notify.y;
        }
        return;
    }
    case XCB_MAP_NOTIFY:
        if (Window* window = counted(reinterpret_cast<const xcb_map_notify_event_t&>(event).window,
                                     &Window::movedAt);
            window && window->geometry) {
            window->geometry->mapped = true;
        }
        return;
    case XCB_UNMAP_NOTIFY:
        if (Window* window = counted(
                reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window, &Window::movedAt);
            window && window->geometry) {
            window->geometry->mapped = false;
        }
        return;
    case XCB_DESTROY_NOTIFY:
        if (windows_.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window) > 0) {
            // Takes the number that the increment below gives: with changes_ at 41, both end at
            // 42.
            reparentedAt_ = changes_ + 1;
        }
        ++changes_;
        return;
    default:
        return;
    }
}

PropertyCache::Pass PropertyCache::begin(const std::vector<xcb_window_t>& windows,
                                         const std::function<void()>& alongside) {
    XcbEventStream* stream = connect();
    if (!stream) {
        // On each way through this method alongside runs once, so the caller's requests go out
        // even when the pass is invalid.
        if (alongside) {
            alongside();
        }
        return {};
    }
    // Windows not watched yet are entered before their events are selected,
    // so that a DestroyNotify that comes before the answer still removes them.
    std::vector<xcb_window_t> fresh;
    {
        std::lock_guard lock(lock_);
        if (broken_) {
            if (alongside) {
                alongside();
            }
            return {};
        }
        std::unordered_set<xcb_window_t> seen;
        for (const xcb_window_t window : windows) {
            if (window == XCB_WINDOW_NONE || !seen.insert(window).second) {
                continue;
            }
            const auto found = windows_.find(window);
            // An entry not yet watched comes from a begin() still running in another thread; this
            // pass selects its events as well.
            if (found != windows_.end() && found->second.watched) {
                continue;
            }
            if (found == windows_.end() && windows_.size() >= kMaxWatchedWindows) {
                continue;
            }
            windows_.try_emplace(window);
            fresh.push_back(window);
        }
    }
    // One round trip: the selections' checks, or a request that only answers.
    // A window whose events another user of the stream selected already
    // needs no check: its DestroyNotify comes here too.
    xcb_connection_t* c = stream->connection().raw();
    std::vector<std::optional<xcb_void_cookie_t>> selections;
    selections.reserve(fresh.size());
    bool checks = false;
    for (const xcb_window_t window : fresh) {
        selections.push_back(stream->select(window, kWatchedEvents, true));
        checks = checks || selections.back().has_value();
    }
    if (alongside) {
        alongside();
    }
    std::vector<bool> selected;
    selected.reserve(fresh.size());
    // Also the case when no window is new: the pass still needs the round trip to have earlier
    // changes applied.
    if (!checks) {
        stream->sync();
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        // An entry without a cookie counts as selected. An error belongs to this code and must be
        // freed; free() accepts the null of a success.
        xcb_generic_error_t* error = selections[i] ? xcb_request_check(c, *selections[i]) : nullptr;
        selected.push_back(error == nullptr);
        if (error) {
            stream->selectionFailed(fresh[i]);
        }
        std::free(error);
    }
    if (checks) {
        // The checks' answers came behind every event sent before them.
        stream->dispatchQueued();
    }
    std::lock_guard lock(lock_);
    // lock_ was free during the round trip, so the state is tested again and each window looked up
    // anew.
    if (broken_ || stream->broken()) {
        forgetEverything();
        return {};
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const auto found = windows_.find(fresh[i]);
        if (found == windows_.end()) {
            continue; // destroyed meanwhile
        }
        if (!selected[i]) {
            windows_.erase(found);
            continue;
        }
        found->second.watched = true;
        // All three start at a new number, so a pass begun earlier can keep nothing for this
        // window. With changes_ at 10, two new windows get 11 and 12, and the pass has stamp 12,
        // which accepts both.
        found->second.watchedAt = found->second.changedAt = found->second.movedAt = ++changes_;
    }
    return {true, changes_};
}

std::uint64_t PropertyCache::lastReparented() const {
    std::lock_guard lock(lock_);
    return reparentedAt_;
}

std::optional<std::optional<XProperty>> PropertyCache::find(xcb_window_t window,
                                                            const Key& key) const {
    std::lock_guard lock(lock_);
    const auto found = windows_.find(window);
    if (found == windows_.end() || !found->second.watched) {
        return std::nullopt;
    }
    const auto value = found->second.kept.find(key);
    if (value == found->second.kept.end()) {
        return std::nullopt;
    }
    return value->second;
}

// With stamp 12, a property change counted as 13 refuses a value read in that pass, since the read
// may have come before the change. A change of one property refuses the others, the parent and the
// process too; a mere move does not.
PropertyCache::Window* PropertyCache::keepable(const Pass& pass, xcb_window_t window) {
    const auto found = windows_.find(window);
    if (!pass.valid || found == windows_.end() || !found->second.watched ||
        found->second.changedAt > pass.stamp) {
        return nullptr;
    }
    return &found->second;
}

void PropertyCache::keep(const Pass& pass, xcb_window_t window, const Key& key,
                         const std::optional<XProperty>& value) {
    std::lock_guard lock(lock_);
    if (Window* kept = keepable(pass, window)) {
        kept->kept.insert_or_assign(key, value);
    }
}

// Adds origins and borders from the window out to the root. A window at 2,20 with border 1 in a
// frame at 100,50 with border 3 has its inside at x = 2+1+100+3 = 106 and y = 20+1+50+3 = 74. It
// is viewable only if it and each holder are mapped.
std::optional<XPlacement> PropertyCache::placed(const XGeometry& own,
                                                const std::vector<const XGeometry*>& holders) {
    // Each origin is the outer corner of a window's border within its
    // parent; a window's place is where its inside starts.
    int x = own.x + own.border;
    int y = own.y + own.border;
    bool viewable = own.mapped;
    for (const XGeometry* holder : holders) {
        x += holder->x + holder->border;
        y += holder->y + holder->border;
        viewable = viewable && holder->mapped;
    }
    constexpr int kMin = INT16_MIN;
    constexpr int kMax = INT16_MAX;
    // Tested before narrowing: 32767 still fits, while 32768 gives nothing instead of wrapping to
    // a negative place.
    if (x < kMin || x > kMax || y < kMin || y > kMax) {
        return std::nullopt;
    }
    return XPlacement{viewable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      own.width, own.height};
}

// The pointer leads into windows_, so it may be used only while lock_ is held and the entry stays.
const XGeometry* PropertyCache::keptGeometry(xcb_window_t window) const {
    const auto found = windows_.find(window);
    return found != windows_.end() && found->second.watched && found->second.geometry
               ? &*found->second.geometry
               : nullptr;
}

std::optional<XPlacement>
PropertyCache::findPlacement(xcb_window_t window, const std::vector<xcb_window_t>& holders) const {
    std::lock_guard lock(lock_);
    const XGeometry* own = keptGeometry(window);
    if (!own) {
        return std::nullopt;
    }
    std::vector<const XGeometry*> outer;
    outer.reserve(holders.size());
    for (const xcb_window_t holder : holders) {
        outer.push_back(keptGeometry(holder));
        if (!outer.back()) {
            return std::nullopt;
        }
    }
    return placed(*own, outer);
}

bool PropertyCache::knowsGeometry(xcb_window_t window) const {
    std::lock_guard lock(lock_);
    return keptGeometry(window) != nullptr;
}

void PropertyCache::keepPlacement(const Pass& pass, xcb_window_t window, const XGeometry& own,
                                  const std::vector<xcb_window_t>& holders,
                                  const std::vector<std::optional<XGeometry>>& holdersRead,
                                  const XPlacement& told) {
    std::lock_guard lock(lock_);
    if (holdersRead.size() != holders.size()) {
        return;
    }
    std::vector<const XGeometry*> outer;
    outer.reserve(holders.size());
    for (std::size_t i = 0; i < holders.size(); ++i) {
        outer.push_back(holdersRead[i] ? &*holdersRead[i] : keptGeometry(holders[i]));
        if (!outer.back()) {
            return;
        }
    }
    // An empty result differs from any told place, so a sum out of range keeps nothing either.
    if (placed(own, outer) != told) {
        return;
    }
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (holdersRead[i]) {
            keepUnmoved(pass, holders[i], *holdersRead[i]);
        }
    }
    keepUnmoved(pass, window, own);
}

// Tests movedAt where keepable() tests changedAt: with stamp 30, a property change counted as 31
// still lets the geometry be kept, a move counted as 31 does not.
void PropertyCache::keepUnmoved(const Pass& pass, xcb_window_t window, const XGeometry& geometry) {
    const auto found = windows_.find(window);
    if (pass.valid && found != windows_.end() && found->second.watched &&
        found->second.movedAt <= pass.stamp) {
        found->second.geometry = geometry;
    }
}

std::optional<xcb_window_t> PropertyCache::findParent(xcb_window_t window) const {
    std::lock_guard lock(lock_);
    const auto found = windows_.find(window);
    if (found == windows_.end() || !found->second.watched) {
        return std::nullopt;
    }
    // Empty too when the window is watched but its parent was not kept yet or was dropped by a
    // ReparentNotify.
    return found->second.parent;
}

void PropertyCache::keepParent(const Pass& pass, xcb_window_t window, xcb_window_t parent) {
    std::lock_guard lock(lock_);
    if (Window* kept = keepable(pass, window)) {
        kept->parent = parent;
    }
}

std::optional<std::uint32_t> PropertyCache::findProcess(xcb_window_t window) const {
    std::lock_guard lock(lock_);
    const auto found = windows_.find(window);
    if (found == windows_.end() || !found->second.watched) {
        return std::nullopt;
    }
    return found->second.process;
}

void PropertyCache::keepProcess(const Pass& pass, xcb_window_t window, std::uint32_t process) {
    std::lock_guard lock(lock_);
    if (Window* kept = keepable(pass, window)) {
        kept->process = process;
    }
}

bool PropertyCache::unchangedSince(std::uint64_t stamp, xcb_window_t window,
                                   const std::vector<xcb_atom_t>& properties) const {
    // Only callers that keep what a pass read ask, so the stream is set by
    // now.
    if (stream_ && stream_->broken()) {
        return false; // changes are no longer seen
    }
    std::lock_guard lock(lock_);
    const auto found = windows_.find(window);
    if (found == windows_.end() || !found->second.watched) {
        return false;
    }
    const Window& w = found->second;
    // watchedAt rules out an id that was destroyed and watched again since, whose new entry knows
    // nothing of earlier changes. movedAt covers the parent as well, because a ReparentNotify
    // raises it.
    if (w.watchedAt > stamp || w.movedAt > stamp) {
        return false;
    }
    return std::all_of(properties.begin(), properties.end(), [&](xcb_atom_t property) {
        const auto change = std::find_if(w.propertiesChangedAt.begin(), w.propertiesChangedAt.end(),
                                         [&](const auto& c) { return c.first == property; });
        // A property without an entry is judged by othersChangedAt. If that is 60, a stamp of 50
        // fails for each such property, even one that never changed; this costs a new read, where
        // the opposite error would leave a stale value in use.
        return (change != w.propertiesChangedAt.end() ? change->second : w.othersChangedAt) <=
               stamp;
    });
}

bool PropertyCache::watches(xcb_window_t window) const {
    return watchesAll({window});
}

bool PropertyCache::watchesAll(const std::vector<xcb_window_t>& windows) const {
    std::lock_guard lock(lock_);
    // One lock covers the whole list, so the answer is of a single moment; an empty list gives
    // true.
    return std::all_of(windows.begin(), windows.end(), [&](xcb_window_t window) {
        const auto found = windows_.find(window);
        return found != windows_.end() && found->second.watched;
    });
}

} // namespace marvolan
