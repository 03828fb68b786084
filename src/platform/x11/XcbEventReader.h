#pragma once

#include "platform/x11/XcbConnection.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace marvolan {

class XcbEventDispatch;

// Hands the events of a connection to a handler on the thread that made the
// reader (the main thread), woken by the connection's socket. Every reader of
// one connection sees every event (each takes those it knows), through the
// one socket notifier the readers of a connection share, so that the main
// thread's readers of events (shortcuts, notifications, the desktop watcher,
// global events, screen changes) and its requests need one connection, not
// one each. Events that replies read on that connection pulled into xcb's
// queue are handed over before the thread next sleeps, or at once by drain().
class XcbEventReader {
public:
    using Handler = std::function<void(const xcb_generic_event_t&)>;

    XcbEventReader(std::shared_ptr<XcbConnection> connection, Handler handler);
    ~XcbEventReader();
    XcbEventReader(const XcbEventReader&) = delete;
    XcbEventReader& operator=(const XcbEventReader&) = delete;

    XcbConnection& connection() const { return *connection_; }
    // Handles every event already read, then what the socket holds.
    void drain();
    // Hands what the connection holds now (read or queued) to this reader
    // alone, at once; the other readers get those events at the usual time,
    // in order. For a reader that must have seen every event the server sent
    // before a call, without running the other readers' handlers inside it.
    void readAhead();
    // The event the readers of the connection are being handed now, by a
    // number no other event of the connection had; 0 outside of that.
    std::uint64_t eventInHand() const;
    // Adds the events to those the connection selects on the window, which
    // every reader of the connection shares: a selection of a window replaces
    // the client's earlier one, so readers select through here. Sent, not
    // flushed.
    void select(xcb_window_t window, std::uint32_t mask);

private:
    std::shared_ptr<XcbConnection> connection_;
    std::shared_ptr<XcbEventDispatch> dispatch_;
    std::uint64_t token_ = 0;
};

// The readers of one connection, kept with the connection
// (XcbConnection::mainThreadReaders()). Main thread only.
class XcbEventDispatch final {
public:
    explicit XcbEventDispatch(XcbConnection& connection);
    ~XcbEventDispatch();
    XcbEventDispatch(const XcbEventDispatch&) = delete;
    XcbEventDispatch& operator=(const XcbEventDispatch&) = delete;

    std::uint64_t add(XcbEventReader::Handler handler);
    void remove(std::uint64_t token);
    void drain(bool readSocket);
    void readAhead(std::uint64_t token);
    void select(xcb_window_t window, std::uint32_t mask);
    std::uint64_t eventInHand() const { return inHand_; }

private:
    XcbConnection& connection_;
    QSocketNotifier notifier_;
    QMetaObject::Connection beforeSleep_;
    std::uint64_t nextToken_ = 1;
    // Shared, so that a handler that removes a reader (its own or another's)
    // while events are handed out leaves the others' calls intact.
    std::map<std::uint64_t, std::shared_ptr<XcbEventReader::Handler>> handlers_;
    std::unordered_map<xcb_window_t, std::uint32_t> selected_;
    // Events read ahead for one reader, each with that reader's token, to be
    // handed to the others before anything read later.
    std::deque<std::pair<ReplyPtr<xcb_generic_event_t>, std::uint64_t>> readAhead_;
    std::uint64_t handed_ = 0; // events handed out so far
    std::uint64_t inHand_ = 0;
};

} // namespace marvolan
