/*
 * Wraps one xcb connection: it opens the display, translates atoms, reads properties and window
 * placements, and sends messages to the root window. Reads come in two halves, a request that
 * sends and a call that waits for its reply, so that many requests can share one round trip. While
 * a valid CachedReads scope is open on the calling thread, reads are answered from the
 * PropertyCache where it can, and fresh replies are kept there under the stamp of that scope's
 * pass. The atom maps and the event stream have locks of their own, and events that arrive along
 * with replies are dropped unless the connection is set to leave them queued.
 */
#include "platform/x11/XcbConnection.h"

#include "core/Text.h"
#include "platform/x11/PropertyCache.h"
#include "platform/x11/XcbEventStream.h"

#include <xcb/randr.h>
#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace marvolan {

namespace {

// Atom names kept at most; more distinct atoms than this come from a hostile
// client, and their names are asked again.
constexpr std::size_t kMaxCachedAtomNames = 4096;

// The first query for an extension waits for the server; xcb then remembers the answer. The data
// belongs to the connection and must not be freed.
bool present(xcb_connection_t* connection, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}

// The server assigns an extension's event codes when it runs, so they are known only as offsets
// from this base. Nothing when the extension is absent.
std::optional<std::uint8_t> firstEventOf(xcb_connection_t* connection, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present ? std::optional<std::uint8_t>(data->first_event) : std::nullopt;
}

// The innermost CachedReads scope of this thread, which links to the ones
// outside it.
thread_local const XcbConnection::CachedReads* innermostCachedReads = nullptr;

// A reply, its error (if any) freed. The error is taken through a pointer:
// the reply call that sets it is an argument evaluated in no given order.
template <typename Reply> ReplyPtr<Reply> checkedReply(Reply* reply, xcb_generic_error_t** error) {
    // The error is null after a successful reply, which free accepts.
    std::free(*error);
    return ReplyPtr<Reply>(reply);
}

} // namespace

// Only format 32 holds such numbers; other formats give an empty list. Bytes that do not fill a
// whole number are left off: 10 bytes give 2 values.
std::vector<std::uint32_t> XProperty::values32() const {
    std::vector<std::uint32_t> values;
    if (format != 32) {
        return values;
    }
    values.resize(bytes.size() / 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (values.empty()) {
        return values;
    }
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// A null name makes xcb use the DISPLAY variable. Returns null on failure, with the connection
// already closed.
std::shared_ptr<XcbConnection> XcbConnection::open(const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    // xcb_connect reports failure through an error state on the object it returns, and that object
    // has to be released with xcb_disconnect too.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) {
            xcb_disconnect(connection);
        }
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Screens can only be reached by stepping through the list. If the number lies past its end,
    // rem reaches 0 and the open fails below.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0 || !it.data) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::shared_ptr<XcbConnection>(
        new XcbConnection(connection, it.data, displayName ? displayName : ""));
}

// An empty stored name stands for the null that open() was given, so it is turned back into null
// to select the default display again.
std::shared_ptr<XcbConnection> XcbConnection::openAnother() const {
    return open(displayName_.empty() ? nullptr : displayName_.c_str());
}

// The screen points into setup data that the connection owns, so it is valid only until the
// disconnect. The cache receives a callable bound to this object instead of a stream, which lets
// events() open the stream when it is first asked for.
XcbConnection::XcbConnection(xcb_connection_t* connection, xcb_screen_t* screen,
                             std::string displayName)
    : connection_(connection)
    , displayName_(std::move(displayName))
    , screen_(screen)
    , root_(screen->root)
    , xResource_(present(connection, &xcb_res_id))
    , randrFirstEvent_(firstEventOf(connection, &xcb_randr_id))
    , cache_(std::make_unique<PropertyCache>([this] { return events(); })) {}

std::shared_ptr<XcbEventStream> XcbConnection::events() const {
    std::lock_guard lock(eventsLock_);
    if (!eventsOpened_) {
        // Set before the attempt, so a failed open is not repeated: later calls return the same
        // null. The lock is held throughout, so threads that arrive together share one stream.
        eventsOpened_ = true;
        events_ = XcbEventStream::open(displayName_);
    }
    return events_;
}

XcbConnection::CachedReads::CachedReads(const XcbConnection& connection,
                                        const std::vector<xcb_window_t>& windows,
                                        const std::function<void()>& alongside)
    : connection_(&connection)
    , previous_(innermostCachedReads) {
    // Within a reading that began one already, a round trip is needed only
    // to watch windows that are not watched yet.
    const CachedReads* outer = enclosing(connection);
    // The outer scope's stamp can be reused only if its pass was valid and each of these windows
    // is watched already; otherwise a new pass begins. The callback runs here because no pass is
    // started that could take it along.
    if (outer && outer->valid_ && connection.cache_->watchesAll(windows)) {
        valid_ = true;
        stamp_ = outer->stamp_;
        if (alongside) {
            alongside();
        }
    } else {
        const PropertyCache::Pass pass = connection.cache_->begin(windows, alongside);
        valid_ = pass.valid;
        stamp_ = pass.stamp;
    }
    // Linked in last, so reads made by the callback or during the pass still go by the outer
    // scope.
    innermostCachedReads = this;
}

// Scopes of other connections may be nested in between and are skipped. The nearest scope of this
// connection decides even when it is invalid: callers test its valid_ and do not look further out
// for a valid one.
const XcbConnection::CachedReads*
XcbConnection::CachedReads::enclosing(const XcbConnection& connection) {
    const CachedReads* reads = innermostCachedReads;
    while (reads && reads->connection_ != &connection) {
        reads = reads->previous_;
    }
    return reads;
}

// Restores the scope outside this one, so scopes must end in reverse order of their creation and
// on the thread that created them.
XcbConnection::CachedReads::~CachedReads() {
    innermostCachedReads = previous_;
}

// Nothing means that the caller has to ask the server: either no valid reading is open on this
// thread or the cache has no parent for the window.
std::optional<xcb_window_t> XcbConnection::keptParent(xcb_window_t window) const {
    const CachedReads* reads = CachedReads::enclosing(*this);
    return reads && reads->valid_ ? cache_->findParent(window) : std::nullopt;
}

// The parent is filed under the stamp of the current reading. Outside a valid one there is no
// stamp to file it under, and the call does nothing.
void XcbConnection::keepParent(xcb_window_t window, xcb_window_t parent) const {
    if (const CachedReads* reads = CachedReads::enclosing(*this); reads && reads->valid_) {
        cache_->keepParent({true, reads->stamp_}, window, parent);
    }
}

std::optional<std::uint32_t> XcbConnection::keptProcess(xcb_window_t window) const {
    const CachedReads* reads = CachedReads::enclosing(*this);
    return reads && reads->valid_ ? cache_->findProcess(window) : std::nullopt;
}

void XcbConnection::keepProcess(xcb_window_t window, std::uint32_t process) const {
    if (const CachedReads* reads = CachedReads::enclosing(*this); reads && reads->valid_) {
        cache_->keepProcess({true, reads->stamp_}, window, process);
    }
}

// The stamp is what unchangedSince() takes later to compare against. Outside a valid reading there
// is none.
std::optional<std::uint64_t> XcbConnection::readingStamp() const {
    const CachedReads* reads = CachedReads::enclosing(*this);
    return reads && reads->valid_ ? std::optional<std::uint64_t>(reads->stamp_) : std::nullopt;
}

bool XcbConnection::unchangedSince(std::uint64_t stamp, xcb_window_t window,
                                   const std::vector<xcb_atom_t>& properties) const {
    return cache_->unchangedSince(stamp, window, properties);
}

std::uint64_t XcbConnection::lastReparented() const {
    return cache_->lastReparented();
}

bool XcbConnection::watchesProperties(xcb_window_t window) const {
    return cache_->watches(window);
}

XcbConnection::~XcbConnection() {
    xcb_disconnect(connection_);
}

// An xcb connection does not recover from an error, so once this is true it stays true.
bool XcbConnection::hasError() const {
    return xcb_connection_has_error(connection_) != 0;
}

// The lock is not held while waiting for the server. Two threads may therefore ask for the same
// name at once; both get the same atom, and the second emplace changes nothing. A name the server
// does not know yet is created. A failed request returns XCB_ATOM_NONE and is not stored, so the
// next call asks again.
xcb_atom_t XcbConnection::atom(std::string_view name) {
    {
        std::lock_guard lock(atomLock_);
        if (const auto found = atoms_.find(name); found != atoms_.end()) {
            return found->second;
        }
    }
    const std::string key(name);
    const auto cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(key.size()), key.data());
    xcb_generic_error_t* error = nullptr;
    const auto reply = checkedReply(xcb_intern_atom_reply(connection_, cookie, &error), &error);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    std::lock_guard lock(atomLock_);
    atoms_.emplace(key, reply->atom);
    return reply->atom;
}

// Fills the map ahead of use, so that later lookups of these names need no round trip. Each name
// missing from it waits for its own reply here.
void XcbConnection::internAll(std::span<const std::string_view> names) {
    for (const std::string_view name : names) {
        atom(name);
    }
}

bool XcbConnection::isOneOf(xcb_atom_t atom, std::span<const std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return this->atom(name) == atom; });
}

bool XcbConnection::isScreenNotice(const xcb_generic_event_t& event) const {
    // The top bit only marks events sent by another client. With a first event of 89, the codes 89
    // and 90 match, and so does 217, which is 89 with that bit set.
    const std::uint8_t type = event.response_type & 0x7f;
    return randrFirstEvent_ && (type == *randrFirstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                type == *randrFirstEvent_ + XCB_RANDR_NOTIFY);
}

// The request is only queued; it leaves with the next flush or wait for a reply. Without RandR
// there is nothing to select.
void XcbConnection::selectScreenNotices() {
    if (!randrFirstEvent_) {
        return;
    }
    xcb_randr_select_input(connection_, root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
}

// Works like atom() in reverse, again without the lock during the wait. Names come from other
// clients, so they are sanitized before they are stored or returned. A failed request gives an
// empty name and is not remembered.
std::string XcbConnection::atomName(xcb_atom_t atom) const {
    {
        std::lock_guard lock(atomLock_);
        if (const auto found = atomNames_.find(atom); found != atomNames_.end()) {
            return found->second;
        }
    }
    xcb_generic_error_t* error = nullptr;
    const auto reply = checkedReply(
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), &error), &error);
    if (!reply) {
        return {};
    }
    const std::string_view raw(
        xcb_get_atom_name_name(reply.get()),
        static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    std::string name = text::sanitizedUtf8(raw, 256);
    std::lock_guard lock(atomLock_);
    if (atomNames_.size() < kMaxCachedAtomNames) {
        atomNames_.emplace(atom, name);
    }
    return name;
}

// The first half of a property read. A request that went to the server must be passed to
// property() once, since xcb holds the reply until it is collected.
XcbConnection::PropertyRequest XcbConnection::requestProperty(xcb_window_t window,
                                                              xcb_atom_t property,
                                                              std::size_t maxBytes,
                                                              xcb_atom_t type) const {
    // Such a request stays unsent, and property() answers it with nothing. An atom that could not
    // be interned thus needs no check by the caller.
    if (window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) {
        return {};
    }
    PropertyRequest request{
        .maxBytes = maxBytes, .sent = true, .window = window, .property = property, .type = type};
    const CachedReads* reads = CachedReads::enclosing(*this);
    if (reads && reads->valid_) {
        if (auto kept = cache_->find(window, {property, type, maxBytes})) {
            request.answeredFromCache = true;
            request.cachedValue = std::move(*kept);
            return request;
        }
        // The stamp is taken when the request is sent, so the reply is filed under the reading it
        // belongs to even if it is collected later.
        request.keepFromPass = reads->stamp_;
    }
    // The protocol counts the length in units of 4 bytes, so the limit is rounded up: 10 bytes ask
    // for 3 units, or 12 bytes. propertyOfReply() cuts the value back to the limit.
    const auto longs = static_cast<std::uint32_t>((maxBytes + 3) / 4);
    request.cookie = xcb_get_property(connection_, 0, window, property, type, 0, longs);
    return request;
}

std::optional<XProperty> XcbConnection::property(xcb_window_t window, xcb_atom_t property,
                                                 std::size_t maxBytes, xcb_atom_t type) const {
    return this->property(requestProperty(window, property, maxBytes, type));
}

// The second half of a property read, which waits only if the request went to the server. An
// answer from the cache leaves windowGone false.
std::optional<XProperty> XcbConnection::property(const PropertyRequest& request,
                                                 bool* windowGone) const {
    if (windowGone) {
        *windowGone = false;
    }
    if (!request.sent) {
        return std::nullopt;
    }
    if (request.answeredFromCache) {
        return request.cachedValue;
    }
    xcb_generic_error_t* error = nullptr;
    auto* answer = xcb_get_property_reply(connection_, request.cookie, &error);
    // Both facts must be taken from the error before checkedReply() frees it.
    const bool failed = error != nullptr;
    if (windowGone) {
        *windowGone = error && error->error_code == XCB_WINDOW;
    }
    const auto reply = checkedReply(answer, &error);
    discardQueuedEvents();
    auto value = propertyOfReply(reply.get(), request.maxBytes);
    // A property that is not set is a proper answer and is kept as such. An error is not, so the
    // next read asks the server again.
    if (request.keepFromPass && !failed && reply) {
        cache_->keep({true, *request.keepFromPass}, request.window,
                     {request.property, request.type, request.maxBytes}, value);
    }
    return value;
}

// The cache is used only when the caller names the holders, because a kept placement is looked up
// and stored together with them. Without holders, or outside a valid reading, the window is simply
// asked.
XcbConnection::PlacementRequest
XcbConnection::requestPlacement(xcb_window_t window,
                                const std::optional<std::vector<xcb_window_t>>& holders) const {
    PlacementRequest request{.window = window};
    const CachedReads* reads = CachedReads::enclosing(*this);
    if (reads && reads->valid_ && holders) {
        if (auto kept = cache_->findPlacement(window, *holders)) {
            request.cachedValue = kept;
            return request;
        }
        request.keepFromPass = reads->stamp_;
        request.holders = *holders;
        request.holderReads.resize(holders->size());
        for (std::size_t i = 0; i < holders->size(); ++i) {
            const xcb_window_t holder = (*holders)[i];
            // Only holders whose geometry the cache lacks are asked. The others keep an unsent
            // entry, so that holderReads matches holders index by index.
            if (!cache_->knowsGeometry(holder)) {
                request.holderReads[i] = {true, xcb_get_window_attributes(connection_, holder),
                                          xcb_get_geometry(connection_, holder)};
            }
        }
    }
    request.attributes = xcb_get_window_attributes(connection_, window);
    request.geometry = xcb_get_geometry(connection_, window);
    // Geometry is relative to the parent, so the window's own origin is translated to root
    // coordinates, which works at any depth of nesting.
    request.origin = xcb_translate_coordinates(connection_, window, root_, 0, 0);
    return request;
}

namespace {

// The last field is true for any mapped window, even one hidden by an unmapped ancestor;
// placement() applies the stricter test for viewable.
std::optional<XGeometry> geometryOf(const xcb_get_window_attributes_reply_t* attributes,
                                    const xcb_get_geometry_reply_t* geometry) {
    if (!attributes || !geometry) {
        return std::nullopt;
    }
    return XGeometry{geometry->x,
                     geometry->y,
                     geometry->width,
                     geometry->height,
                     geometry->border_width,
                     attributes->map_state != XCB_MAP_STATE_UNMAPPED};
}

} // namespace

// Collects the replies in the order they were requested. All are fetched before any is tested, so
// that one failure leaves no other reply waiting in xcb.
std::optional<XPlacement> XcbConnection::placement(const PlacementRequest& request) const {
    if (request.cachedValue) {
        return request.cachedValue;
    }
    // An entry stays empty for a holder that was not asked and for one whose reply failed.
    std::vector<std::optional<XGeometry>> holdersRead(request.holderReads.size());
    for (std::size_t i = 0; i < request.holderReads.size(); ++i) {
        const PlacementRequest::HolderRead& read = request.holderReads[i];
        if (read.sent) {
            const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection_, read.attributes, nullptr));
            const ReplyPtr<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection_, read.geometry, nullptr));
            holdersRead[i] = geometryOf(attributes.get(), geometry.get());
        }
    }
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, request.attributes, nullptr));
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, request.geometry, nullptr));
    const ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection_, request.origin, nullptr));
    discardQueuedEvents();
    if (!attributes || !geometry || !origin) {
        return std::nullopt;
    }
    const XPlacement value{attributes->map_state == XCB_MAP_STATE_VIEWABLE, origin->dst_x,
                           origin->dst_y, geometry->width, geometry->height};
    if (request.keepFromPass) {
        cache_->keepPlacement({true, *request.keepFromPass}, request.window,
                              *geometryOf(attributes.get(), geometry.get()), request.holders,
                              holdersRead, value);
    }
    return value;
}

// Copies the value out, since the reply's memory goes with the reply. If the property has another
// type than the one requested, the server sends its real type without data, which gives an empty
// value marked truncated.
std::optional<XProperty> XcbConnection::propertyOfReply(const xcb_get_property_reply_t* reply,
                                                        std::size_t maxBytes) {
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // Also guards the division below, which needs an item size of at least one byte.
    if (reply->format != 8 && reply->format != 16 && reply->format != 32) {
        return std::nullopt;
    }
    XProperty result;
    result.type = reply->type;
    result.format = reply->format;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
    // Cuts to the limit and then to whole items. With a limit of 10 and 12 bytes of format 32, 8
    // bytes are kept and the value counts as truncated.
    const std::size_t kept = std::min(length, maxBytes) / (reply->format / 8) * (reply->format / 8);
    result.bytes.assign(data, data + kept);
    result.truncated = reply->bytes_after > 0 || kept < length;
    return result;
}

std::optional<XProperty> XcbConnection::property(xcb_window_t window, std::string_view name,
                                                 std::size_t maxBytes, xcb_atom_t type) {
    return property(window, atom(name), maxBytes, type);
}

// A missing property, one of another format and an empty one all give an empty list.
std::vector<std::uint32_t> XcbConnection::values32(xcb_window_t window, std::string_view name,
                                                   std::size_t maxItems) {
    const auto value = property(window, name, maxItems * 4);
    return value ? value->values32() : std::vector<std::uint32_t>{};
}

std::optional<std::string> XcbConnection::text(xcb_window_t window, std::string_view name,
                                               std::size_t maxBytes) {
    return text(property(window, name, maxBytes), maxBytes);
}

// Text must have format 8. Any type other than UTF8_STRING is read as Latin-1. The limit is
// applied after that conversion, which can double the length.
std::optional<std::string> XcbConnection::text(const std::optional<XProperty>& value,
                                               std::size_t maxBytes) {
    if (!value || value->format != 8) {
        return std::nullopt;
    }
    const std::string_view raw(reinterpret_cast<const char*>(value->bytes.data()),
                               value->bytes.size());
    if (value->type == atom("UTF8_STRING")) {
        return text::sanitizedUtf8(raw, maxBytes);
    }
    return text::sanitizedUtf8(latin1ToUtf8(raw), maxBytes);
}

// Sent to the root window with the two substructure masks, which is how EWMH has clients address
// the window manager; the window concerned travels inside the event. The message is only queued,
// so call flush() when nothing else will push it out.
void XcbConnection::sendRootMessage(xcb_window_t window, std::string_view type,
                                    std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

void XcbConnection::flush() const {
    xcb_flush(connection_);
    discardQueuedEvents();
}

std::uint64_t XcbConnection::requestsSent() const {
    // xcb numbers every request it sends; the number of a request that does
    // nothing tells how many went before it. The number wraps at 32 bits, far
    // beyond any bench's count.
    const std::uint32_t sequence = xcb_no_operation(connection_).sequence;
    // Each call adds a request of its own, which is subtracted again. After 10 other requests the
    // first call gets number 11 and takes off 1; a second gets 12 and takes off 2.
    const std::uint64_t probes = ++countProbes_;
    return sequence >= probes ? sequence - probes : 0;
}

// The focus itself is of no interest. The server handles a connection's requests in order, so this
// reply shows that the earlier ones have been processed.
void XcbConnection::sync() const {
    xcb_generic_error_t* error = nullptr;
    checkedReply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), &error),
                 &error);
    discardQueuedEvents();
}

// Takes only events that xcb has already read while waiting for replies, so it does not touch the
// socket or block. Left alone, they would pile up in memory.
void XcbConnection::discardQueuedEvents() const {
    if (!dropsEvents_) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        std::free(event);
    }
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // A plain char may be signed, and a negative value would spoil the comparison and the
        // shift.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // Latin-1 bytes equal the first 256 code points, so two bytes are enough: 0xE9 becomes
            // 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

} // namespace marvolan
