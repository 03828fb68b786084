#include "platform/x11/X11ScreenChangeSource.h"

#include "core/MarvolanLog.h"
#include "platform/x11/X11DisplayService.h"

#include <xcb/randr.h>

#include <algorithm>

namespace marvolan {

std::unique_ptr<X11ScreenChangeSource> X11ScreenChangeSource::open(const char* displayName) {
    auto connection = XcbConnection::open(displayName);
    return connection ? over(std::move(connection)) : nullptr;
}

std::unique_ptr<X11ScreenChangeSource>
X11ScreenChangeSource::over(std::shared_ptr<XcbConnection> connection) {
    if (!connection->hasRandr()) {
        return nullptr;
    }
    xcb_connection_t* c = connection->raw();
    ReplyPtr<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 5)) {
        return nullptr;
    }
    return std::unique_ptr<X11ScreenChangeSource>(new X11ScreenChangeSource(std::move(connection)));
}

X11ScreenChangeSource::X11ScreenChangeSource(std::shared_ptr<XcbConnection> connection)
    : connection_(std::move(connection)) {
    connection_->selectScreenNotices();
    // Read after selecting, so that no change falls between the two.
    monitors_ = readMonitors();
    burst_.setSingleShot(true);
    burst_.setInterval(0);
    QObject::connect(&burst_, &QTimer::timeout, [this] { refresh(); });
    poll_.setInterval(kMonitorPollInterval);
    QObject::connect(&poll_, &QTimer::timeout, [this] { refresh(); });
    pollWhileUnbacked();
    // Notices the round trip above queued are handed over at once.
    reader_ = std::make_unique<XcbEventReader>(
        connection_, [this](const xcb_generic_event_t& event) { handle(event); });
    reader_->drain();
}

X11ScreenChangeSource::~X11ScreenChangeSource() = default;

std::vector<MonitorSummary> X11ScreenChangeSource::readMonitors() {
    std::vector<MonitorSummary> result;
    for (RandrMonitor& listed : readRandrMonitors(*connection_)) {
        MonitorSummary monitor;
        monitor.key = listed.nameAtom;
        monitor.name = connection_->atomName(listed.nameAtom);
        monitor.frame = listed.root;
        monitor.primary = listed.primary;
        monitor.outputs = std::move(listed.outputs);
        result.push_back(std::move(monitor));
    }
    return result;
}

void X11ScreenChangeSource::handle(const xcb_generic_event_t& event) {
    if (connection_->isScreenNotice(event)) {
        burst_.start();
    }
}

void X11ScreenChangeSource::refresh() {
    if (lost_) {
        return;
    }
    std::vector<MonitorSummary> current = readMonitors();
    if (xcb_connection_has_error(connection_->raw()) != 0) {
        lost_ = true;
        poll_.stop();
        MarvolanLog::error("The display connection for screen changes was lost",
                           MarvolanLogCategory::ax);
        return;
    }
    const std::vector<ScreenChange> changes = screenChanges(monitors_, current);
    monitors_ = std::move(current);
    pollWhileUnbacked();
    for (const ScreenChange& change : changes) {
        if (handler_) {
            handler_(change);
        }
    }
}

void X11ScreenChangeSource::pollWhileUnbacked() {
    const bool unbacked = std::any_of(monitors_.begin(), monitors_.end(),
                                      [](const MonitorSummary& m) { return m.outputs.empty(); });
    if (unbacked && !poll_.isActive()) {
        poll_.start();
    } else if (!unbacked) {
        poll_.stop();
    }
}

} // namespace marvolan
