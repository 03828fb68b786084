#pragma once

// What the real overlay tests share: the Qt application on the X server, a
// wait that runs the event loop until a condition holds (a loose time-out
// only against hangs), and the estimated frame of a title-bar button.
#include "platform/PointerService.h"
#include "platform/x11/X11AXPlatform.h"
#include "widgets/GuiEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>
#include <string>

namespace marvolan::testing {

// Counts the poll's pointer readings, one per tick, so that a test can wait
// for ticks instead of for the clock.
class CountingPointer final : public PointerService {
public:
    explicit CountingPointer(std::shared_ptr<PointerService> inner)
        : inner_(std::move(inner)) {}
    std::optional<PointerState> state() const override {
        ++readings;
        last = inner_->state();
        return last;
    }
    mutable int readings = 0;
    mutable std::optional<PointerState> last;

private:
    std::shared_ptr<PointerService> inner_;
};

inline bool waitUntil(const std::function<bool()>& condition, int limitMilliseconds = 15000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMilliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The button's frame as the window manager draws it, root pixels.
inline std::optional<Rect> titleButtonFrame(X11Desktop& desktop, xcb_window_t window,
                                            TitleButton button) {
    const auto outer = desktop.outerFrame(window);
    if (!outer) {
        return std::nullopt;
    }
    return desktop.titleButtonLayout().buttonFrame(button, *outer,
                                                   desktop.frameExtents(window).top);
}

int runProgram(const std::vector<std::string>& arguments);

// Warps next to the point, then moves onto it through the input devices:
// a warp alone makes no raw motion, and a parked poll waits for one.
inline int movePointer(Point root) {
    return runProgram({"xdotool", "mousemove", std::to_string(static_cast<int>(root.x) - 1),
                       std::to_string(static_cast<int>(root.y)), "mousemove_relative", "1", "0"});
}

} // namespace marvolan::testing
