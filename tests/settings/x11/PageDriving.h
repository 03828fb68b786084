#pragma once

// Driving a settings page on a real X server: waiting on the event loop for
// a condition, and xdotool.

#include "x11/TestClients.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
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

// A click of the first button at the widget's centre.
inline ::testing::AssertionResult click(QWidget* widget) {
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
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
