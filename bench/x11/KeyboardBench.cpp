// The keyboard pop-up and the command bar as a user meets them on a real
// desktop (run inside scripts/x11-session), the model placing an xterm:
//   pop-up: show -> painted with the keyboard held (goal 30 ms); key event
//   received -> action sent (1 ms); key event received -> placement verified
//   by the model (20 ms), medians over 50 steps; a burst of 10 keys 20 ms
//   apart, and whether the xterm ends in the last step's cell;
//   command bar over the menu test application: show -> painted and focused
//   (50 ms), show -> its commands listed (300 ms).
//
//   marvolan-keyboard-bench [STEPS]
#include "DesktopServices.h"
#include "TestClients.h"
#include "atspi/MenuAppSession.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "overlays/CommandBarController.h"
#include "overlays/CommandBarView.h"
#include "overlays/PopupController.h"
#include "overlays/PopupPanel.h"
#include "overlays/X11PopupKeyboard.h"
#include "overlays/X11WindowActivation.h"
#include "platform/DesktopAXPlatform.h"
#include "platform/atspi/AtspiPlatform.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Workspace.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace marvolan;

namespace {

// The one time base of the bench: each stamp is in milliseconds since main() starts it, so stamps
// from different filters and callbacks can be subtracted. A stamp of -1 means "not yet".
QElapsedTimer clock_;

double nowMs() {
    return clock_.nsecsElapsed() / 1e6;
}

// Handles events until the condition holds; false on timeout. The condition is tested before each
// batch of events, so one that already holds returns at once, and it may record times as it runs,
// as the command bar's does.
bool pump(const std::function<bool()>& condition, int limitMs = 10000) {
    const double end = nowMs() + limitMs;
    while (!condition()) {
        if (nowMs() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Works on its own copy, since nth_element reorders it. An even count gives the upper middle
// value: {1, 2, 3, 4} takes index 2 and returns 3. Without samples it is -1, which then shows in
// the printed line.
double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// When the last key press reached this process: installed after the
// pop-up's keyboard, so it sees each event first.
struct KeyArrival final : QAbstractNativeEventFilter {
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The mask drops the bit that marks events sent by another client, leaving the event's
        // type. Releases do not touch the stamp.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            at = nowMs();
        }
        return false;
    }
    double at = -1;
};

// When a widget was first painted since the last reset.
struct Painted final : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && at < 0) {
            at = nowMs();
        }
        return false;
    }
    double at = -1;
};

} // namespace

// Runs the pop-up rounds, the single steps, the burst and then the command bar, one after the
// other on the same desktop. The exit code is 1 only when no display opens; missed goals and
// timeouts show up in the output alone.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    clock_.start();
    // At least 3 steps: "1" gives 3, and so does text that is not a number, which atoi turns into
    // 0.
    const int steps = argc > 1 ? std::max(3, std::atoi(argv[1])) : 50;
    auto connection = XcbConnection::open();
    if (!connection) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    DesktopServices desktopServices(connection);
    auto desktop = desktopServices.desktop;
    auto displays = desktopServices.displays;
    auto pointer = std::make_shared<X11PointerService>(connection, displays);
    AXWindowOperations windows(DesktopAXPlatform::connect());
    FakeScheduler scheduler;
    Services services = desktopServices.services(windows, scheduler);
    AppModel model(services);
    const Grid thirds = Grid::columns("Thirds", {1, 1, 1}, {DisplayClass::portrait}, 1,
                                      GridGaps(0, 0, false, false));
    // The pop-up is shown with this same grid, so the paths it sends name cells the model knows.
    model.activeGrid = thirds;
    // Used only as a difference from a count taken before the keys are sent, so its starting value
    // does not matter.
    int reports = 0;
    const auto reporting =
        model.lastActionMessage.subscribe([&](const std::string&) { ++reports; });
    auto activation = X11WindowActivation::create();

    marvolan::testing::XTermProgram xterm("80x24+20+200");
    const xcb_window_t window = xterm.window(*desktop);
    // placeFocusedWindow() is given no window, so xterm has to be the active one before the first
    // key is sent.
    pump([&] { return activation->activeWindow() == window; });

    auto keyboard = X11PopupKeyboard::create();
    std::shared_ptr<X11GlobalEventMonitor> events = X11GlobalEventMonitor::open(*connection);
    auto capture = std::make_shared<X11ScreenCapture>(connection);
    PopupController popup(PopupEnvironment{displays, keyboard, events, capture, capture});
    double actionAt = -1;
    popup.onAction = [&](const PopupControllerAction& action) {
        // Stamped before the model is called, so that key -> action leaves out the cost of the
        // placement.
        actionAt = nowMs();
        if (action.kind == PopupControllerAction::Kind::place) {
            model.placeFocusedWindow(action.path);
        }
    };
    KeyArrival arrival;
    application.installNativeEventFilter(&arrival);
    const CoordinateSpace space = displays->coordinateSpace();
    // Worked out anew for each show, because the steps move the xterm. Root coordinates go through
    // accessibility coordinates to reach screen ones.
    const auto near = [&] {
        return space.accessibilityToScreen(
            space.rootToAccessibility(desktop->visibleFrame(window).value_or(Rect())));
    };

    // Show -> painted with the keyboard held.
    popup.show(thirds, near());
    // The panel is fetched after a first, untimed show, and the filter then stays on it for all 20
    // rounds.
    Painted panelPainted;
    popup.panel()->installEventFilter(&panelPainted);
    popup.dismiss();
    std::vector<double> shows;
    for (int i = 0; i < 20; ++i) {
        // Painted keeps only the first paint after a reset; without this, the previous round's
        // stamp would satisfy the wait at once.
        panelPainted.at = -1;
        const double start = nowMs();
        popup.show(thirds, near());
        // A round that times out adds no sample, so the count printed beside the median can be
        // below 20.
        if (pump([&] { return panelPainted.at >= 0 && popup.holdsKeyboard(); })) {
            shows.push_back(std::max(panelPainted.at, nowMs()) - start);
        }
        popup.dismiss();
        QCoreApplication::processEvents();
    }

    // Steps: key -> action, key -> verified placement.
    popup.show(thirds, near());
    // The pop-up must hold the keyboard before xdotool types, or the first Right could go to the
    // xterm. It stays open through the steps and the burst.
    pump([&] { return popup.holdsKeyboard(); });
    std::vector<double> toAction, toPlacement;
    for (int i = 0; i < steps; ++i) {
        const int before = reports;
        actionAt = -1;
        marvolan::testing::runProgram({"xdotool", "key", "Right"});
        if (!pump([&] { return reports > before; })) {
            std::fprintf(stderr, "step %d: no placement reported\n", i);
            continue;
        }
        // Both spans start at the key's arrival in this process, so xdotool's start-up is not
        // counted. With arrival at 100.0, action at 100.4 and the report seen at 112.0, the
        // samples are 0.4 and 12.0 ms.
        toAction.push_back(actionAt - arrival.at);
        toPlacement.push_back(nowMs() - arrival.at);
    }

    // A burst: 10 keys 20 ms apart.
    const std::size_t startCell = popup.selection();
    const int before = reports;
    marvolan::testing::runProgram({"xdotool", "key", "--delay", "20", "Right", "Right", "Right",
                                   "Right", "Right", "Right", "Right", "Right", "Right", "Right"});
    const bool allReported = pump([&] { return reports >= before + 10; }, 20000);
    const auto frame = desktop->visibleFrame(window).value_or(Rect());
    // Assumes three equal columns across 1280 pixels starting at x = 0: a centre at 640 divided by
    // 426.67 is 1.5, so column 1. Another display width needs another number here.
    const int finalColumn = static_cast<int>(frame.midX() / (1280.0 / 3));
    // Each Right is taken to move one cell and to wrap after the third: from cell 2, (2 + 10) % 3
    // gives column 0.
    const int lastStepColumn = static_cast<int>((startCell + 10) % 3);
    popup.dismiss();

    std::printf("pop-up: show -> painted, keyboard held: median %.2f ms over %zu (goal 30 ms)\n",
                median(shows), shows.size());
    std::printf("pop-up: key -> action sent: median %.3f ms over %zu (goal 1 ms)\n",
                median(toAction), toAction.size());
    std::printf("pop-up: key -> placement verified: median %.2f ms over %zu (goal 20 ms)\n",
                median(toPlacement), toPlacement.size());
    std::printf("pop-up: burst of 10 keys 20 ms apart: %s; final frame in the last step's cell: "
                "%s (column %d, expected %d)\n",
                allReported ? "all 10 reported" : "not all reported",
                finalColumn == lastStepColumn ? "yes" : "no", finalColumn, lastStepColumn);

    // The command bar over the menu test application.
    marvolan::testing::MenuAppSession menuApp;
    // The pop-up's figures are already printed by now, so a missing menu application costs only
    // the second half and still exits with 0.
    if (!menuApp.problem().empty()) {
        std::printf("command bar: skipped, %s\n", menuApp.problem().c_str());
        return 0;
    }
    // Waits until the active window belongs to the menu application, because that window is
    // remembered next and made active again after each round.
    pump([&] {
        const auto active = activation->activeWindow();
        return active && desktop->processIdentifier(*active) ==
                             static_cast<pid_t>(menuApp.processIdentifier());
    });
    const auto appWindow = activation->activeWindow();
    CommandBarEnvironment env;
    env.displays = displays;
    env.pointer = pointer;
    env.activation = activation;
    env.useMenuReader(std::make_shared<AtspiPlatform>());
    CommandBarController bar(env);
    std::vector<double> focused, listed;
    for (int i = 0; i < 10; ++i) {
        // A new filter each round starts unstamped; Qt drops it from the view's filters when it is
        // destroyed at the end of the round.
        Painted barPainted;
        const double start = nowMs();
        bar.show(static_cast<std::int32_t>(menuApp.processIdentifier()));
        bar.view()->installEventFilter(&barPainted);
        const auto barWindow = static_cast<std::uint32_t>(bar.view()->winId());
        double focusedAt = -1, listedAt = -1;
        // The two times are latched separately, each on the first pass where its condition holds,
        // so they may come in either order. If one never comes, the wait times out and the other
        // still counts.
        pump([&] {
            if (focusedAt < 0 && barPainted.at >= 0 && activation->activeWindow() == barWindow) {
                focusedAt = nowMs();
            }
            if (listedAt < 0 && !bar.view()->isLoading()) {
                listedAt = nowMs();
            }
            return focusedAt >= 0 && listedAt >= 0;
        });
        if (focusedAt >= 0) {
            focused.push_back(std::max(focusedAt, barPainted.at) - start);
        }
        if (listedAt >= 0) {
            listed.push_back(listedAt - start);
        }
        bar.dismiss();
        // Hands focus back to the application before the next round, so that each show has to take
        // it from the same window.
        if (appWindow) {
            bool back = false;
            activation->activate(*appWindow, [&] { back = true; });
            pump([&] { return back; });
        }
    }
    std::printf("command bar: show -> painted and focused: median %.2f ms over %zu (goal 50 ms)\n",
                median(focused), focused.size());
    std::printf(
        "command bar: show -> menu commands listed: median %.2f ms over %zu (goal 300 ms)\n",
        median(listed), listed.size());
    return 0;
}
