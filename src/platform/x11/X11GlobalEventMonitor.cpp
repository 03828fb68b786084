#include "platform/x11/X11GlobalEventMonitor.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

namespace marvolan {

namespace {

// The raw event masks for the kinds monitors ask for.
std::uint32_t rawMask(unsigned kinds) {
    std::uint32_t mask = 0;
    if (kinds & (kMouseDownEvents | kMouseUpEvents)) {
        // Press and release come together: a release alone would never tell
        // a press apart from a wheel step.
        mask |=
            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    }
    if (kinds & kMouseMovedEvents) {
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    }
    if (kinds & (kKeyDownEvents | kKeyUpEvents)) {
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    }
    return mask;
}

} // namespace

std::unique_ptr<X11GlobalEventMonitor> X11GlobalEventMonitor::open(const XcbConnection& like) {
    auto connection = like.openAnother();
    return connection ? over(std::move(connection)) : nullptr;
}

std::unique_ptr<X11GlobalEventMonitor>
X11GlobalEventMonitor::over(std::shared_ptr<XcbConnection> connection) {
    xcb_connection_t* c = connection->raw();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present) {
        return nullptr;
    }
    // Raw events reach root listeners during grabs from version 2.1 on.
    ReplyPtr<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || (version->major_version < 2) ||
        (version->major_version == 2 && version->minor_version < 1)) {
        return nullptr;
    }
    return std::unique_ptr<X11GlobalEventMonitor>(
        new X11GlobalEventMonitor(std::move(connection), extension->major_opcode));
}

X11GlobalEventMonitor::X11GlobalEventMonitor(std::shared_ptr<XcbConnection> connection,
                                             std::uint8_t opcode)
    : reader_(std::move(connection), [this](const xcb_generic_event_t& event) { handle(event); })
    , opcode_(opcode)
    , symbols_(xcb_key_symbols_alloc(reader_.connection().raw())) {}

X11GlobalEventMonitor::~X11GlobalEventMonitor() {
    if (symbols_) {
        xcb_key_symbols_free(symbols_);
    }
}

GlobalEventMonitor::Token X11GlobalEventMonitor::addMonitor(unsigned mask, Handler handler) {
    const Token token = monitors_.add(mask, std::move(handler));
    select(monitors_.mask());
    return token;
}

void X11GlobalEventMonitor::removeMonitor(Token token) {
    if (monitors_.remove(token)) {
        select(monitors_.mask());
    }
}

void X11GlobalEventMonitor::select(unsigned kinds) {
    if (rawMask(kinds) == rawMask(selected_)) {
        selected_ = kinds;
        return;
    }
    const bool widens = (rawMask(kinds) & ~rawMask(selected_)) != 0;
    selected_ = kinds;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } request{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, rawMask(kinds)};
    XcbConnection& connection = reader_.connection();
    xcb_input_xi_select_events(connection.raw(), connection.root(), 1, &request.head);
    if (widens) {
        // The server takes each connection's requests in turn, in no set
        // order between them: a key state read on another connection right
        // after a flush could be answered first, and a release in between
        // would be neither read nor reported. Answered, the selection is in
        // force. The events read with the answer are handed over before the
        // thread sleeps, not from here, where no handler expects them.
        connection.sync();
    } else {
        connection.flush();
    }
}

void X11GlobalEventMonitor::handle(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC) {
        return;
    }
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != opcode_) {
        return;
    }
    // Every raw event starts with the same fields up to `detail`.
    const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
    GlobalEvent global;
    switch (generic.event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        if (isWheelButton(raw.detail)) {
            return;
        }
        global.kind = generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS
                          ? GlobalEvent::Kind::mouseDown
                          : GlobalEvent::Kind::mouseUp;
        global.button = static_cast<int>(raw.detail);
        break;
    case XCB_INPUT_RAW_MOTION:
        global.kind = GlobalEvent::Kind::mouseMoved;
        break;
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE:
        global.kind = generic.event_type == XCB_INPUT_RAW_KEY_PRESS ? GlobalEvent::Kind::keyDown
                                                                    : GlobalEvent::Kind::keyUp;
        global.keycode = static_cast<std::uint8_t>(raw.detail);
        global.keysym =
            symbols_
                ? xcb_key_symbols_get_keysym(symbols_, static_cast<xcb_keycode_t>(raw.detail), 0)
                : 0;
        break;
    default:
        return;
    }
    // The selection may be wider than a monitor asked for (press and release
    // travel together); dispatch filters by each monitor's own mask.
    monitors_.dispatch(global);
}

} // namespace marvolan
