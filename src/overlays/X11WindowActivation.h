#pragma once

#include "overlays/WindowActivation.h"

#include <QObject>

#include <xcb/xcb.h>

namespace marvolan {

// `_NET_ACTIVE_WINDOW` on Qt's own connection: read from the root, and asked
// for with source indication 2, which managers honour without their focus
// stealing checks. The wait for the change polls the root's property.
class X11WindowActivation final : public WindowActivation {
public:
    static constexpr int kWaitMilliseconds = 200;
    static constexpr int kPollMilliseconds = 5;

    // Nothing when Qt does not run on X11.
    static std::shared_ptr<X11WindowActivation> create();

    std::optional<std::uint32_t> activeWindow() override;
    void activate(std::uint32_t window, std::function<void()> done) override;
    // Marks a window of this application as one the manager should keep
    // above others and leave out of task bars and pagers; before it is shown.
    static void keepAboveOutsideTaskbars(QWidget& window);

private:
    X11WindowActivation(xcb_connection_t* connection, xcb_window_t root);
    void poll(std::uint32_t window, qint64 started, std::function<void()> done);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    QObject polls_; // the context of pending polls, gone with the object
};

} // namespace marvolan
