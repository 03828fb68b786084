#pragma once

// The keyboard panels on a real desktop: the session's X server and window
// manager, the application model over the real window services, and the
// panels wired to it as the shell wires them.
#include "TestClients.h"
#include "x11/RealDesktop.h"

#include "overlays/CommandBarController.h"
#include "overlays/PopupController.h"
#include "overlays/X11PopupKeyboard.h"
#include "overlays/X11WindowActivation.h"
#include "platform/x11/X11GlobalEventMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace marvolan::testing {

// Runs the event loop until the condition holds; the limit only guards
// against hangs.
inline bool pump(const std::function<bool()>& condition, int limitMilliseconds = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMilliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

inline void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ASSERT_EQ(runProgram(arguments), 0);
}

class KeyboardRig : public RealDesktop {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RealDesktop::SetUp());
        activation = X11WindowActivation::create();
        ASSERT_TRUE(activation);
        // Every window operation ends by reporting its outcome (the first
        // call is the subscription's own).
        reports = model->lastActionMessage.subscribe([this](const std::string& message) {
            ++finished;
            messages.push_back(message);
        });
        finished = 0;
    }

    // Operations still running when the model goes would leave their
    // coroutines suspended on worker threads.
    void TearDown() override {
        if (model) {
            EXPECT_TRUE(pump([&] { return finished >= requested; })) << "operations still running";
        }
    }

    // The pop-up with the shell's wiring of its actions to the model.
    void makePopup() {
        // A connection that keeps its events, as the shell's main thread's:
        // the desktop's drops the events nobody reads on each flush.
        keyboard = X11PopupKeyboard::create(XcbConnection::open());
        ASSERT_TRUE(keyboard);
        events = X11GlobalEventMonitor::open(*connection);
        ASSERT_TRUE(events);
        popup = std::make_unique<PopupController>(
            PopupEnvironment{displays, keyboard, events, nullptr, nullptr});
        popup->onAction = [this](const PopupControllerAction& action) {
            actions.push_back(action);
            ++requested;
            switch (action.kind) {
            case PopupControllerAction::Kind::place:
                model->placeFocusedWindow(action.path);
                break;
            case PopupControllerAction::Kind::fill:
                model->fillFocusedWindow();
                break;
            case PopupControllerAction::Kind::centre:
                model->centreFocusedWindow(false);
                break;
            case PopupControllerAction::Kind::macOSCentre:
                model->centreFocusedWindow(true);
                break;
            case PopupControllerAction::Kind::undo:
                model->undo();
                break;
            }
        };
    }

    // A window's frame in screen space, for the pop-up to open near.
    Rect screenFrameOf(xcb_window_t window) {
        const auto frame = desktop->visibleFrame(window);
        EXPECT_TRUE(frame);
        const CoordinateSpace space = displays->coordinateSpace();
        return space.accessibilityToScreen(space.rootToAccessibility(frame.value_or(Rect())));
    }

    bool becomesActive(xcb_window_t window) {
        return pump([&] { return activation->activeWindow() == window; });
    }

    std::shared_ptr<X11WindowActivation> activation;
    Subscription reports;
    int finished = 0; // outcomes the model reported
    std::vector<std::string> messages;
    int requested = 0; // operations asked of it

    std::shared_ptr<X11PopupKeyboard> keyboard;
    std::shared_ptr<X11GlobalEventMonitor> events;
    std::unique_ptr<PopupController> popup;
    std::vector<PopupControllerAction> actions;
};

} // namespace marvolan::testing
