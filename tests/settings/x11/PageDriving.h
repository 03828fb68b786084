#pragma once

// Driving a settings page on a real X server: waiting on the event loop for
// a condition, and xdotool.

#include "x11/TestClients.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marvolan::testing {

// Runs the event loop until the condition holds; the limit only guards
// against hangs.
inline bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 15000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

inline int xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return runProgram(arguments);
}

// Where a point of a widget (its centre without one) stands on the screen,
// as the X server has it: there a user sees it and clicks. Qt's own idea of a
// window's position is what the manager last told it, and icewm tells a
// dialog that Qt centres over its parent (static gravity) a position one
// title bar below the one it gives it, and never corrects it.
inline QPoint onScreen(QWidget* widget, std::optional<QPointF> at = std::nullopt) {
    QWidget* window = widget->window();
    const QPointF inWindow = widget->mapTo(window, at ? *at : QPointF(widget->rect().center()));
    xcb_connection_t* c =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto native = static_cast<xcb_window_t>(window->winId());
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, native), nullptr);
    if (geometry == nullptr) {
        return widget->mapToGlobal(inWindow).toPoint();
    }
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, native, root, 0, 0), nullptr);
    if (origin == nullptr) {
        return widget->mapToGlobal(inWindow).toPoint();
    }
    const QPoint point(origin->dst_x + static_cast<int>(std::lround(inWindow.x())),
                       origin->dst_y + static_cast<int>(std::lround(inWindow.y())));
    std::free(origin);
    return point;
}

// A click of the first button at the widget's centre.
inline ::testing::AssertionResult click(QWidget* widget) {
    const QPoint centre = onScreen(widget);
    if (xdotool({"mousemove", std::to_string(centre.x()), std::to_string(centre.y()), "click",
                 "1"}) != 0) {
        return ::testing::AssertionFailure() << "xdotool failed";
    }
    return ::testing::AssertionSuccess();
}

// Puts the page alone in the window at (20, 20) with that size, shows it
// and waits until the manager has mapped and activated it.
inline ::testing::AssertionResult showActive(QWidget& window, QWidget* page, QSize size) {
    auto* column = new QVBoxLayout(&window);
    column->addWidget(page);
    window.resize(size);
    window.move(20, 20);
    window.show();
    if (!waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); })) {
        return ::testing::AssertionFailure() << "the window was never exposed";
    }
    if (xdotool({"windowactivate", "--sync", std::to_string(window.winId())}) != 0 ||
        !waitUntil([&] { return window.isActiveWindow(); })) {
        return ::testing::AssertionFailure() << "the window was never activated";
    }
    return ::testing::AssertionSuccess();
}

} // namespace marvolan::testing
