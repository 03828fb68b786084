#pragma once

#include "platform/ScreenChangeSource.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventReader.h"

#include <QTimer>

#include <chrono>
#include <memory>

namespace marvolan {

// RandR's notices on a connection read on the main thread (XcbEventReader):
// after each burst of notices the monitors are read again and compared with
// the last reading, so the handler hears of real changes only, one call per
// monitor that came, went or changed. Monitors that clients define (xrandr
// --setmonitor, --delmonitor: how a split or virtual screen is made) change
// without any notice, so while a monitor without an output exists (the part
// of a split screen that no output backs) the monitors are also read once a
// second. A desktop whose monitors are all outputs is told everything by the
// notices, and nothing wakes the thread while it stays unchanged. Main
// thread only.
class X11ScreenChangeSource final : public ScreenChangeSource {
public:
    static constexpr std::chrono::milliseconds kMonitorPollInterval{1000};

    // Nothing when the display cannot be reached or has no RandR 1.5.
    static std::unique_ptr<X11ScreenChangeSource> open(const char* displayName = nullptr);
    // On a connection the main thread's readers share.
    static std::unique_ptr<X11ScreenChangeSource> over(std::shared_ptr<XcbConnection> connection);
    ~X11ScreenChangeSource() override;

    void setHandler(Handler handler) override { handler_ = std::move(handler); }
    // The monitors as last read.
    const std::vector<MonitorSummary>& monitors() const { return monitors_; }
    // Whether the monitors are read on a timer now: while one has no output.
    bool pollsMonitors() const { return poll_.isActive(); }

private:
    explicit X11ScreenChangeSource(std::shared_ptr<XcbConnection> connection);
    std::vector<MonitorSummary> readMonitors();
    void handle(const xcb_generic_event_t& event);
    void refresh();
    // Starts or stops the timer for the monitors as last read.
    void pollWhileUnbacked();

    std::shared_ptr<XcbConnection> connection_;
    std::unique_ptr<XcbEventReader> reader_;
    // A burst of notices is read as one change: the monitors are read once
    // the burst has been handled.
    QTimer burst_;
    QTimer poll_;
    bool lost_ = false;
    std::vector<MonitorSummary> monitors_;
    Handler handler_;
};

} // namespace marvolan
