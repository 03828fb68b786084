#include "platform/x11/XcbEventReader.h"

#include <cstdlib>

namespace marvolan {

XcbEventReader::XcbEventReader(std::shared_ptr<XcbConnection> connection, Handler handler)
    : connection_(std::move(connection))
    , handler_(std::move(handler))
    , notifier_(xcb_get_file_descriptor(connection_->raw()), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(); });
}

void XcbEventReader::drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->raw())) {
        ReplyPtr<xcb_generic_event_t> owned(event);
        handler_(*owned);
    }
    if (connection_->hasError()) {
        // A broken connection keeps its socket readable: stop listening
        // rather than spin.
        notifier_.setEnabled(false);
    }
}

} // namespace marvolan
