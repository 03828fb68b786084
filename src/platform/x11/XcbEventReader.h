#pragma once

#include "platform/x11/XcbConnection.h"

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace marvolan {

// Hands the events of a connection of its own to a handler on the thread
// that made the reader (the main thread), woken by the connection's socket.
// Replies read on that connection can pull events into xcb's queue without
// the socket waking anyone: drain() after such reads.
class XcbEventReader {
public:
    using Handler = std::function<void(const xcb_generic_event_t&)>;

    XcbEventReader(std::shared_ptr<XcbConnection> connection, Handler handler);
    XcbEventReader(const XcbEventReader&) = delete;
    XcbEventReader& operator=(const XcbEventReader&) = delete;

    XcbConnection& connection() const { return *connection_; }
    // Handles every event already read, then what the socket holds.
    void drain();

private:
    std::shared_ptr<XcbConnection> connection_;
    Handler handler_;
    QSocketNotifier notifier_;
};

} // namespace marvolan
