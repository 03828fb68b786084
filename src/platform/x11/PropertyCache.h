#pragma once

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventStream.h"

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace marvolan {

// Properties and geometries of other clients' windows kept from one listing
// to the next, so that a listing asks the server only for what changed since
// the last one. Every window whose values are kept is watched on the
// connection's event stream (XcbEventStream): a PropertyNotify drops that
// property of the window, a ReparentNotify its parent and geometry, a
// DestroyNotify the whole window. A window's geometry and map state, once
// read, follow its ConfigureNotify, GravityNotify, MapNotify and UnmapNotify
// events, which carry the new values (those a client sent, SendEvent, tell
// nothing the server did). The stream's thread hands those events over as
// they come, so that they never pile up.
//
// A client's place on the screen is its own geometry within its parent plus
// that of every window between it and the root (the manager's frame, and the
// windows some managers hold a client in inside the frame), so a placement is
// known only when the geometries of all of them are known. Each of them is
// watched: a move, resize, map change or reparenting of any one of them
// changes the client's place and comes as an event of that window.
//
// Reads use the cache only within a pass (XcbConnection::CachedReads). Its
// start watches the windows not watched yet and makes one round trip on the
// stream's connection; every change the server made before that round trip
// has been applied then, so what a pass takes from the cache is what the server
// held at its start. A value read from the server during a pass is kept only
// when no change of its window came in since the pass began.
class PropertyCache final {
public:
    // The stream is asked for at the first pass.
    using StreamSource = std::function<std::shared_ptr<XcbEventStream>()>;
    explicit PropertyCache(StreamSource stream);
    ~PropertyCache();
    PropertyCache(const PropertyCache&) = delete;
    PropertyCache& operator=(const PropertyCache&) = delete;

    // Which reads may use the cache, and since when its values count.
    struct Pass {
        bool valid = false;
        std::uint64_t stamp = 0; // the changes applied when the pass began
    };
    // Watches the windows not watched yet and brings the cache up to the
    // server's present state. An invalid pass (no stream could be opened, or
    // it broke) reads everything from the server. `alongside`, when given,
    // sends requests of the caller's own connection so that they travel with
    // the round trip; the server may answer them before or after it.
    Pass begin(const std::vector<xcb_window_t>& windows,
               const std::function<void()>& alongside = {});
    // The count at the latest reparenting or destruction of a watched
    // window: while it stays the same, no window the cache follows left its
    // parent, so a window tree read meanwhile holds as far as they go.
    std::uint64_t lastReparented() const;

    // What a read is kept under.
    struct Key {
        xcb_atom_t property = XCB_ATOM_NONE;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::size_t maxBytes = 0;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    // The kept value of a watched window's property (itself empty when the
    // property is not set); nothing when none is kept.
    std::optional<std::optional<XProperty>> find(xcb_window_t window, const Key& key) const;
    // Keeps a value read during the pass, unless the window changed since it
    // began or is not watched.
    void keep(const Pass& pass, xcb_window_t window, const Key& key,
              const std::optional<XProperty>& value);

    // The placement of a watched window from the kept geometries: its own
    // and those of its holders, the watched windows between it and the root,
    // its parent first (none: a window straight below the root). Nothing
    // unless all of them are known.
    std::optional<XPlacement> findPlacement(xcb_window_t window,
                                            const std::vector<xcb_window_t>& holders) const;
    bool knowsGeometry(xcb_window_t window) const;
    // Keeps the geometries read during the pass of a window and of those of
    // its holders that were read too (as findPlacement() takes them; one per
    // holder, nothing where it was not read), each unless it changed since
    // the pass began; but only when they give the place the server told at
    // the read, with the holders' kept geometries where they were not read:
    // holders that are not what the caller took them for keep nothing.
    void keepPlacement(const Pass& pass, xcb_window_t window, const XGeometry& own,
                       const std::vector<xcb_window_t>& holders,
                       const std::vector<std::optional<XGeometry>>& holdersRead,
                       const XPlacement& told);
    // Where a window of the geometry shows within holders of the others, its
    // parent first (none: the root); nothing beyond X coordinates.
    static std::optional<XPlacement> placed(const XGeometry& own,
                                            const std::vector<const XGeometry*>& holders);

    // The same of a watched window's parent, which its reparenting drops.
    std::optional<xcb_window_t> findParent(xcb_window_t window) const;
    void keepParent(const Pass& pass, xcb_window_t window, xcb_window_t parent);
    // The same of the process of the client that owns a watched window, as
    // the server told it: a window belongs to the client that made it for
    // as long as it exists, so only its destruction drops it.
    std::optional<std::uint32_t> findProcess(xcb_window_t window) const;
    void keepProcess(const Pass& pass, xcb_window_t window, std::uint32_t process);

    // Whether the window was watched during a pass of the stamp and neither
    // its geometry, map state and parent nor any of the properties changed
    // since, as far as the changes applied so far tell: then what that pass
    // read of them still holds at the start of a pass begun later. A window
    // destroyed since is no longer watched.
    bool unchangedSince(std::uint64_t stamp, xcb_window_t window,
                        const std::vector<xcb_atom_t>& properties) const;

    // Whether the window is watched now: a destroyed window leaves the
    // cache.
    bool watches(xcb_window_t window) const;
    bool watchesAll(const std::vector<xcb_window_t>& windows) const;

private:
    struct Window {
        bool watched = false;        // its events are selected
        std::uint64_t watchedAt = 0; // the change count when that began
        std::uint64_t changedAt = 0; // the change count at its latest change
        std::uint64_t movedAt = 0;   // the same of its geometry
        // The latest change of each property seen changing, for a bounded
        // number of them; a change of any other counts in othersChangedAt.
        std::vector<std::pair<xcb_atom_t, std::uint64_t>> propertiesChangedAt;
        std::uint64_t othersChangedAt = 0;
        std::map<Key, std::optional<XProperty>> kept;
        std::optional<xcb_window_t> parent;
        std::optional<XGeometry> geometry;
        std::optional<std::uint32_t> process;
    };
    // The window, its change counted in `latest` (changedAt, or movedAt for
    // its geometry), when it is kept; with the lock held.
    Window* counted(xcb_window_t window, std::uint64_t Window::*latest);
    // A watched window's kept geometry; with the lock held.
    const XGeometry* keptGeometry(xcb_window_t window) const;
    // Keeps a geometry read during the pass unless the window moved since it
    // began; with the lock held.
    void keepUnmoved(const Pass& pass, xcb_window_t window, const XGeometry& geometry);
    // The window when it is watched and a value read during the pass may be
    // kept of it; with the lock held.
    Window* keepable(const Pass& pass, xcb_window_t window);
    // The stream, listened to from the first call on; nothing without one.
    XcbEventStream* connect();
    // Once events can no longer be read; with the lock held.
    void forgetEverything();
    void apply(const xcb_generic_event_t& event);

    StreamSource streamSource_;
    mutable std::mutex lock_;
    std::mutex connecting_;
    bool connected_ = false;
    std::shared_ptr<XcbEventStream> stream_;
    std::uint64_t listening_ = 0; // the stream's token
    bool broken_ = false;
    std::uint64_t changes_ = 0;
    std::uint64_t reparentedAt_ = 0;
    std::unordered_map<xcb_window_t, Window> windows_;
};

} // namespace marvolan
