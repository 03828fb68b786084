#pragma once

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marvolan {

class PropertyCache;
class XcbEventDispatch;
class XcbEventStream;

// Owns a reply that xcb allocated with malloc.
template <typename Reply> struct FreeDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeDeleter<Reply>>;

// One property as another client left it, read within a byte limit.
struct XProperty {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::vector<std::uint8_t> bytes;
    bool truncated = false; // the client stored more than the limit allowed

    // The 32-bit items; empty unless the format is 32.
    std::vector<std::uint32_t> values32() const;
};

// Where a window is and whether it shows, as three requests read it: its map
// state, its size and its origin in root coordinates.
struct XPlacement {
    bool viewable = false;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    friend bool operator==(const XPlacement&, const XPlacement&) = default;
};

// A window's own geometry, as GetGeometry and ConfigureNotify tell it: its
// border's outer corner within its parent, its inside size and its border;
// and whether it is mapped.
struct XGeometry {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t border = 0;
    bool mapped = false;
};

// A connection to the X server. xcb itself is thread-safe, so every worker
// thread sends on the workers' one; the atom cache, the property cache
// (PropertyCache) and the reader of the events its users wait for
// (XcbEventStream) are its only state of its own.
class XcbConnection final {
public:
    // Caps on what another client can make us read.
    static constexpr std::size_t kMaxTextBytes = 4096;
    static constexpr std::size_t kMaxListItems = 4096;

    // Nothing when the display cannot be reached.
    static std::shared_ptr<XcbConnection> open(const char* displayName = nullptr);
    // A connection of its own to the same display, for a reader of events that
    // must not take them from the threads sharing this one.
    std::shared_ptr<XcbConnection> openAnother() const;
    // The one reader of the events that the users of this connection wait
    // for (the property cache, barriers, written windows), opened on first
    // use; nothing when it cannot be opened.
    std::shared_ptr<XcbEventStream> events() const;
    // Where the main thread's readers of this connection's events meet
    // (XcbEventReader); main thread only.
    std::weak_ptr<XcbEventDispatch>& mainThreadReaders() { return mainThreadReaders_; }
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* raw() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_screen_t* screen() const { return screen_; }
    bool hasError() const;

    // Whether the server offers the extension, asked once at connect: a
    // request of an extension the server lacks closes the whole connection.
    bool hasXResource() const { return xResource_; }
    bool hasRandr() const { return randrFirstEvent_.has_value(); }

    // Interned once, then answered from the cache.
    xcb_atom_t atom(std::string_view name);
    // Interns them now, so that handling events later asks nothing.
    void internAll(std::span<const std::string_view> names);
    // Whether `atom` is the atom of one of `names`.
    bool isOneOf(xcb_atom_t atom, std::span<const std::string_view> names);
    // Selects every RandR notice on the root, where the server has RandR. A
    // client's selection replaces its earlier one, so every reader of a
    // connection selects this one mask.
    void selectScreenNotices();
    // Whether the event is one of those notices that tells of changed
    // screens or monitors.
    bool isScreenNotice(const xcb_generic_event_t& event) const;
    // The atom's name, bounded; empty for an unknown atom. Names never change
    // while the server runs, so each is asked once.
    std::string atomName(xcb_atom_t atom) const;

    // A property read in two steps, so that several reads share one round
    // trip: every request made must be answered through property(request).
    struct PropertyRequest {
        xcb_get_property_cookie_t cookie{};
        std::size_t maxBytes = 0;
        bool sent = false;
        // Within CachedReads: the value the cache kept (nothing was sent
        // then), or what the answer is kept under.
        bool answeredFromCache = false;
        std::optional<XProperty> cachedValue{};
        std::optional<std::uint64_t> keepFromPass{}; // the pass's stamp
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        xcb_atom_t type = XCB_ATOM_NONE;
    };
    // While alive, the property reads this thread makes on the connection
    // are answered from the property cache where it keeps the value, and what
    // they read of the windows named (or of windows watched before) is kept.
    // Its start costs one round trip on the event stream's connection; see
    // PropertyCache for why a value kept is never older than that start.
    // Only readings that take every value during the call use it: a
    // reading outside one always asks the server. A scope within another
    // one of the same connection makes no round trip of its own when every
    // window it names is watched already. `alongside` sends requests that
    // travel with the round trip (see PropertyCache::begin), also when the
    // scope makes none.
    class CachedReads final {
    public:
        CachedReads(const XcbConnection& connection, const std::vector<xcb_window_t>& windows,
                    const std::function<void()>& alongside = {});
        ~CachedReads();
        CachedReads(const CachedReads&) = delete;
        CachedReads& operator=(const CachedReads&) = delete;

    private:
        friend class XcbConnection;
        // The innermost scope of this thread on the connection.
        static const CachedReads* enclosing(const XcbConnection& connection);

        const XcbConnection* connection_;
        const CachedReads* previous_;
        bool valid_ = false;
        std::uint64_t stamp_ = 0;
    };
    // Within CachedReads: the window's parent as read before and kept until
    // the window is reparented or destroyed; nothing outside one or when
    // none is kept.
    std::optional<xcb_window_t> keptParent(xcb_window_t window) const;
    // Within CachedReads: keeps the parent just read of a watched window.
    void keepParent(xcb_window_t window, xcb_window_t parent) const;
    // Within CachedReads: the process of the client that owns the window, as
    // the server told it before and kept until the window is destroyed;
    // nothing outside one or when none is kept.
    std::optional<std::uint32_t> keptProcess(xcb_window_t window) const;
    // Within CachedReads: keeps what the server just told of a watched
    // window's owner.
    void keepProcess(xcb_window_t window, std::uint32_t process) const;
    // Within CachedReads: the stamp of its pass, which what it reads is at
    // least as new as; nothing outside one or when it reads everything from
    // the server.
    std::optional<std::uint64_t> readingStamp() const;
    // Whether what a CachedReads pass of the stamp read of the window (its
    // placement and parent, and the properties) still holds: the window was
    // watched then and no change of them came in since. Events come
    // asynchronously: within a CachedReads begun later, the answer holds as
    // of its start at least (see PropertyCache).
    bool unchangedSince(std::uint64_t stamp, xcb_window_t window,
                        const std::vector<xcb_atom_t>& properties) const;
    // The count at the latest reparenting or destruction of a window the
    // property cache follows (PropertyCache::lastReparented).
    std::uint64_t lastReparented() const;
    // Whether the property cache watches the window, for tests: a window
    // destroyed before a CachedReads began is no longer watched.
    bool watchesProperties(xcb_window_t window) const;
    PropertyRequest requestProperty(xcb_window_t window, xcb_atom_t property, std::size_t maxBytes,
                                    xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY) const;
    // `windowGone`, when given, tells whether the server answered that the
    // window does not exist: a read that doubles as the check.
    std::optional<XProperty> property(const PropertyRequest& request,
                                      bool* windowGone = nullptr) const;

    // A window's placement read in two steps, like a property. `holders`
    // are the windows between it and the root, its parent first and the
    // manager's frame straight below the root last (none for a window
    // straight below the root); nothing when they are not known: within
    // CachedReads a placement is taken from and kept in the property cache
    // only when they are known (see PropertyCache::findPlacement).
    struct PlacementRequest {
        xcb_window_t window = XCB_WINDOW_NONE;
        std::optional<XPlacement> cachedValue{}; // nothing was sent then
        xcb_get_window_attributes_cookie_t attributes{};
        xcb_get_geometry_cookie_t geometry{};
        xcb_translate_coordinates_cookie_t origin{};
        std::optional<std::uint64_t> keepFromPass{};
        std::vector<xcb_window_t> holders{};
        // Of each holder whose geometry the cache lacks.
        struct HolderRead {
            bool sent = false;
            xcb_get_window_attributes_cookie_t attributes{};
            xcb_get_geometry_cookie_t geometry{};
        };
        std::vector<HolderRead> holderReads{};
    };
    PlacementRequest
    requestPlacement(xcb_window_t window,
                     const std::optional<std::vector<xcb_window_t>>& holders) const;
    // Nothing when the window is gone.
    std::optional<XPlacement> placement(const PlacementRequest& request) const;

    // Nothing when the window is gone or the property is not set.
    std::optional<XProperty> property(xcb_window_t window, xcb_atom_t property,
                                      std::size_t maxBytes,
                                      xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY) const;
    std::optional<XProperty> property(xcb_window_t window, std::string_view name,
                                      std::size_t maxBytes,
                                      xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);
    // 32-bit items of a property (CARDINAL, WINDOW, ATOM), at most maxItems.
    std::vector<std::uint32_t> values32(xcb_window_t window, std::string_view name,
                                        std::size_t maxItems = kMaxListItems);
    // A text property (UTF8_STRING or Latin-1 STRING) as valid UTF-8, capped.
    std::optional<std::string> text(xcb_window_t window, std::string_view name,
                                    std::size_t maxBytes = kMaxTextBytes);
    // The same of a property read already.
    std::optional<std::string> text(const std::optional<XProperty>& value,
                                    std::size_t maxBytes = kMaxTextBytes);

    // An EWMH client message to the root window, as pagers and tools send them.
    void sendRootMessage(xcb_window_t window, std::string_view type,
                         std::array<std::uint32_t, 5> data);
    void flush() const;
    // The requests sent on this connection since it opened (extension set-up
    // included, these counts' own probes not), for benches that count X
    // traffic. Each count queues one NoOperation, which goes out with the
    // next flush and is left out of later counts.
    std::uint64_t requestsSent() const;
    // One round trip: every request sent before has been handled by the server.
    void sync() const;

    // Declares that nobody reads events from this connection (the shared one
    // of the desktop, which selects none): what xcb queues on it then is only
    // the errors of requests nobody checks (a window destroyed under a
    // request) and stray events, and they are dropped whenever a request is
    // flushed or a property read, so they do not pile up for the life of the
    // process. A reader of events keeps its own connection (openAnother()),
    // where nothing is dropped.
    void dropUnreadEvents() { dropsEvents_ = true; }
    void discardQueuedEvents() const;

private:
    XcbConnection(xcb_connection_t* connection, xcb_screen_t* screen, std::string displayName);
    // The property a reply holds, within the byte limit.
    static std::optional<XProperty> propertyOfReply(const xcb_get_property_reply_t* reply,
                                                    std::size_t maxBytes);

    xcb_connection_t* connection_;
    std::string displayName_; // empty: $DISPLAY
    xcb_screen_t* screen_;
    xcb_window_t root_;
    bool xResource_ = false;
    std::optional<std::uint8_t> randrFirstEvent_; // nothing without RandR
    std::atomic<bool> dropsEvents_ = false;
    mutable std::atomic<std::uint64_t> countProbes_ = 0;
    mutable std::mutex atomLock_;
    // Looked up by the name as given, without making a string of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_map<std::string, xcb_atom_t, NameHash, std::equal_to<>> atoms_;
    mutable std::unordered_map<xcb_atom_t, std::string> atomNames_;
    mutable std::mutex eventsLock_;
    mutable bool eventsOpened_ = false;
    mutable std::shared_ptr<XcbEventStream> events_;
    std::weak_ptr<XcbEventDispatch> mainThreadReaders_;
    // Before the stream it listens to goes.
    std::unique_ptr<PropertyCache> cache_;
};

// UTF-8 of Latin-1 bytes (the encoding of the STRING type).
std::string latin1ToUtf8(std::string_view bytes);

} // namespace marvolan
