#include "platform/x11/XcbEventReader.h"

#include <QAbstractEventDispatcher>

#include <cstdlib>
#include <utility>
#include <vector>

namespace marvolan {

namespace {

// Windows whose selections are recorded at most (a watcher selects on every
// client); beyond it the record starts afresh, the root's kept.
constexpr std::size_t kMaxSelectedWindows = 16384;

} // namespace

XcbEventReader::XcbEventReader(std::shared_ptr<XcbConnection> connection, Handler handler)
    : connection_(std::move(connection)) {
    std::weak_ptr<XcbEventDispatch>& slot = connection_->mainThreadReaders();
    dispatch_ = slot.lock();
    if (!dispatch_) {
        dispatch_ = std::make_shared<XcbEventDispatch>(*connection_);
        slot = dispatch_;
    }
    token_ = dispatch_->add(std::move(handler));
}

XcbEventReader::~XcbEventReader() {
    dispatch_->remove(token_);
}

void XcbEventReader::drain() {
    dispatch_->drain(true);
}

void XcbEventReader::readAhead() {
    dispatch_->readAhead(token_);
}

std::uint64_t XcbEventReader::eventInHand() const {
    return dispatch_->eventInHand();
}

void XcbEventReader::select(xcb_window_t window, std::uint32_t mask) {
    dispatch_->select(window, mask);
}

XcbEventDispatch::XcbEventDispatch(XcbConnection& connection)
    : connection_(connection)
    , notifier_(xcb_get_file_descriptor(connection.raw()), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(true); });
    // Replies read on the connection may have queued events that no socket
    // activity announces any more: they are handed over before the thread
    // sleeps, which costs no system call.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance()) {
        beforeSleep_ = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock,
                                        [this] { drain(false); });
    }
}

XcbEventDispatch::~XcbEventDispatch() {
    QObject::disconnect(beforeSleep_);
}

std::uint64_t XcbEventDispatch::add(XcbEventReader::Handler handler) {
    const std::uint64_t token = nextToken_++;
    handlers_.emplace(token, std::make_shared<XcbEventReader::Handler>(std::move(handler)));
    return token;
}

void XcbEventDispatch::remove(std::uint64_t token) {
    handlers_.erase(token);
}

void XcbEventDispatch::drain(bool readSocket) {
    xcb_connection_t* c = connection_.raw();
    while (true) {
        // What was read ahead came first.
        ReplyPtr<xcb_generic_event_t> owned;
        std::uint64_t seenBy = 0;
        if (!readAhead_.empty()) {
            owned = std::move(readAhead_.front().first);
            seenBy = readAhead_.front().second;
            readAhead_.pop_front();
        } else {
            owned.reset(readSocket ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c));
        }
        if (!owned) {
            break;
        }
        const xcb_generic_event_t* event = owned.get();
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            const xcb_window_t gone =
                reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            if (gone != connection_.root()) {
                selected_.erase(gone);
            }
        }
        // The readers as they stand now; one removed meanwhile is skipped.
        std::vector<std::pair<std::uint64_t, std::shared_ptr<XcbEventReader::Handler>>> readers(
            handlers_.begin(), handlers_.end());
        // Back to the outer event's number however the handlers end (an
        // event handed out within a handler, by a nested drain, has its own).
        struct InHand {
            std::uint64_t& inHand;
            std::uint64_t outer;
            ~InHand() { inHand = outer; }
        } inHand{inHand_, std::exchange(inHand_, ++handed_)};
        for (const auto& [token, handler] : readers) {
            if (token != seenBy && handlers_.contains(token)) {
                (*handler)(*owned);
            }
        }
    }
    if (connection_.hasError()) {
        // A broken connection keeps its socket readable: stop listening
        // rather than spin.
        notifier_.setEnabled(false);
    }
}

void XcbEventDispatch::readAhead(std::uint64_t token) {
    const auto found = handlers_.find(token);
    if (found == handlers_.end()) {
        return;
    }
    const std::shared_ptr<XcbEventReader::Handler> handler = found->second;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.raw())) {
        readAhead_.emplace_back(ReplyPtr<xcb_generic_event_t>(event), token);
        (*handler)(*event);
    }
}

void XcbEventDispatch::select(xcb_window_t window, std::uint32_t mask) {
    if (selected_.size() >= kMaxSelectedWindows && !selected_.contains(window)) {
        const auto root = selected_.find(connection_.root());
        const std::uint32_t rootMask = root != selected_.end() ? root->second : 0;
        selected_.clear();
        selected_[connection_.root()] = rootMask;
    }
    std::uint32_t& current = selected_[window];
    if ((current & mask) == mask) {
        return;
    }
    current |= mask;
    xcb_change_window_attributes(connection_.raw(), window, XCB_CW_EVENT_MASK, &current);
}

} // namespace marvolan
