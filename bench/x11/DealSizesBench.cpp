// What a user sees of a Deal pressed on the keyboard, at 4, 16 and 40
// windows (grids of exactly as many cells), against its floor, with an
// observer on a connection of its own (FrameObserver.h). The model runs over
// the running application's services (RealServices: its shortcut grabs, X
// connections and files in the session's private home); the Deal key is
// pressed through XTEST. Interleaved in each round, from the same scattered
// frames (put back between trials, untimed):
//   Deal      the key, until the last window stands still; when the Deal
//             ended (its message) and the time it reported;
//   floor     the requests the Deal sent, one per window, all at once, and
//             one window-manager barrier: what the manager and the server
//             need to carry the moves out.
// Goals: the Deal, key to the last window standing still, within 1.25x of
// the floor; the Deal ends, and the time it reports, within 10 ms of the last
// window standing still.
//
//   MARVOLAN_TEST_WM=metacity scripts/x11-session
//       build/release/bench/x11/marvolan-deal-sizes-bench [rounds, default 7]
#include "FrameObserver.h"
#include "KeyInjection.h"
#include "TestClients.h"
#include "model/AppModel.h"
#include "model/Services.h"
#include "platform/ShortcutRegistry.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace marvolan;
using namespace marvolan::testing;
using namespace marvolan::bench;
using namespace std::chrono_literals;

namespace {

// A window counts as standing still once nothing moved for this long.
constexpr auto kQuiet = 150ms;

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double milliseconds(SteadyClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct DealSize {
    int windows;
    int columns;
    int rows;
    int applications;
};

struct Figures {
    std::vector<double> floor;       // requests to the last window still
    std::vector<double> dealStill;   // key to the last window still
    std::vector<double> dealEnded;   // key to the Deal's message
    std::vector<double> reported;    // the time in the message
    std::vector<double> endLag;      // message after the last window still
    std::vector<double> reportedLag; // |reported - key to still|
    int failures = 0;
};

// The Deal's key, held as hands hold it: Control-Alt-Super-D, or where the
// manager holds that or Super itself (icewm opens its menu on Super)
// Control-Alt-Shift-F12, recorded for it.
class DealKey {
public:
    DealKey(xcb_connection_t* connection, ShortcutRegistry& shortcuts, bool managerTakesSuper)
        : connection_(connection) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
        modifiers_ = {keycodeOf(symbols, XK_Control_L), keycodeOf(symbols, XK_Alt_L),
                      keycodeOf(symbols, XK_Super_L)};
        key_ = keycodeOf(symbols, XK_d);
        if (managerTakesSuper ||
            shortcuts.conflict(ShortcutNames::deal()) != ShortcutConflict::none) {
            const xcb_keycode_t f12 = keycodeOf(symbols, XK_F12);
            if (const auto combination = shortcuts.combinationOf(
                    f12, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT)) {
                shortcuts.setShortcut(ShortcutNames::deal(), combination);
                modifiers_ = {keycodeOf(symbols, XK_Control_L), keycodeOf(symbols, XK_Alt_L),
                              keycodeOf(symbols, XK_Shift_L)};
                key_ = f12;
                text_ = "Ctrl+Alt+Shift+F12: the manager holds Ctrl+Alt+Super+D";
            }
        }
        xcb_key_symbols_free(symbols);
    }
    void press() const {
        for (const xcb_keycode_t code : modifiers_) {
            fakeKey(connection_, true, code);
        }
        fakeKey(connection_, true, key_);
        fakeKey(connection_, false, key_);
        for (auto code = modifiers_.rbegin(); code != modifiers_.rend(); ++code) {
            fakeKey(connection_, false, *code);
        }
        xcb_flush(connection_);
    }
    const std::string& text() const { return text_; }

private:
    xcb_connection_t* connection_;
    std::vector<xcb_keycode_t> modifiers_;
    xcb_keycode_t key_ = 0;
    std::string text_ = "Ctrl+Alt+Super+D";
};

// Runs the event loop until the model's message starts with the prefix;
// when it was seen.
std::optional<SteadyClock::time_point> waitForMessage(AppModel& model, const std::string& prefix) {
    QEventLoop loop;
    std::optional<SteadyClock::time_point> seen;
    const auto check = [&] {
        if (!seen && model.lastActionMessage->starts_with(prefix)) {
            seen = SteadyClock::now();
            loop.quit();
        }
    };
    const Subscription watching = model.changed.subscribe(check);
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    check();
    if (!seen) {
        loop.exec();
    }
    return seen;
}

// The bench holds the program's main thread while it puts the windows back
// and waits for them to stand still; the program would have read the events
// of those moves as they came. Let it read them before the key goes down, as
// an idle program has, so that the press does not queue behind them.
void letTheProgramCatchUp() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int pass = 0; dispatcher && pass < 1000; ++pass) {
        if (!dispatcher->processEvents(QEventLoop::AllEvents)) {
            break;
        }
    }
}

// "Dealt 16 windows in 41 ms": the milliseconds.
std::optional<double> reportedTime(const std::string& message) {
    const auto in = message.find(" in ");
    if (in == std::string::npos) {
        return std::nullopt;
    }
    return std::atof(message.c_str() + in + 4);
}

class Scene {
public:
    Scene(X11Desktop& desktop, const DealSize& size)
        : desktop_(desktop) {
        const int perApplication = size.windows / size.applications;
        for (int a = 0; a < size.applications; ++a) {
            auto program = std::make_unique<TestWindowProgram>();
            for (int w = 0; w < perApplication; ++w) {
                const int i = a * perApplication + w;
                // Scattered over LEFT (1280 x 1440), each its own size.
                const Rect start(30 + (i % 8) * 110, 30 + (i / 8) * 230, 280 + (i % 3) * 20,
                                 190 + (i % 4) * 10);
                char spec[96];
                std::snprintf(spec, sizeof spec, "%d %d %d %d class=deal%d,Deal%d",
                              int(start.minX()), int(start.minY()), int(start.width()),
                              int(start.height()), a, a);
                windows_.push_back(
                    program->open(std::string("w").append(std::to_string(w)), spec, desktop, true));
            }
            programs_.push_back(std::move(program));
        }
        // Where each stands once the manager placed it: the frame to go back to.
        for (const xcb_window_t window : windows_) {
            starts_.push_back(desktop.visibleFrame(window).value_or(Rect::null()));
        }
    }
    const std::vector<xcb_window_t>& windows() const { return windows_; }

    // Requests for every window at once, and one barrier.
    bool send(const std::vector<std::pair<xcb_window_t, Rect>>& frames) {
        std::vector<X11Desktop::FrameRequest> requests;
        for (const auto& [window, frame] : frames) {
            requests.push_back({window, frame.origin, frame.size});
        }
        desktop_.requestGeometries(requests, 2000ms);
        return desktop_.waitForWindowManager(frames.front().first, 2000ms);
    }
    void putBack(Observer& observer) {
        std::vector<std::pair<xcb_window_t, Rect>> frames;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            frames.emplace_back(windows_[i], starts_[i]);
        }
        observer.record();
        send(frames);
        observer.stillSince(kQuiet);
        desktop_.roundTripToWindowManager(2000ms);
    }

private:
    X11Desktop& desktop_;
    std::vector<std::unique_ptr<TestWindowProgram>> programs_;
    std::vector<xcb_window_t> windows_;
    std::vector<Rect> starts_;
};

// The windows that do not stand where the record put them.
int offTarget(Observer& observer, const std::vector<xcb_window_t>& windows,
              const WindowMutation& record) {
    const auto frames = observer.frames();
    int off = 0;
    for (const WindowState& after : record.after) {
        const auto found = std::find(windows.begin(), windows.end(), after.key.windowID);
        const auto i = static_cast<std::size_t>(found - windows.begin());
        off += found == windows.end() || !frames[i] || !near(*frames[i], after.frame) ? 1 : 0;
    }
    return off;
}

void measure(AppModel& model, X11Desktop& desktop, const DealKey& key, const DealSize& size,
             int rounds, Figures& figures) {
    const auto gridID = model.createCustomGrid("Bench " + std::to_string(size.windows),
                                               std::vector<double>(size.columns, 1.0),
                                               std::vector<double>(size.rows, 1.0));
    if (!gridID) {
        ++figures.failures;
        return;
    }
    model.selectGrid(*model.grid(*gridID));
    Scene scene(desktop, size);
    Observer observer(scene.windows());
    scene.putBack(observer);
    for (int round = 0; round < rounds; ++round) {
        // The Deal, from the key.
        model.lastActionMessage = std::string("Bench round");
        letTheProgramCatchUp();
        observer.record();
        const auto pressed = SteadyClock::now();
        key.press();
        const auto ended = waitForMessage(model, "Dealt ");
        const auto still = observer.stillSince(kQuiet);
        if (!ended || model.undoStack.mutations.empty()) {
            std::fprintf(stderr, "  %d windows, round %d: no Deal (\"%s\")\n", size.windows, round,
                         model.lastActionMessage->c_str());
            ++figures.failures;
            scene.putBack(observer);
            continue;
        }
        const WindowMutation record = model.undoStack.mutations.back();
        const auto reported = reportedTime(*model.lastActionMessage);
        const int off = offTarget(observer, scene.windows(), record);
        if (!still || !reported || off > 0 ||
            static_cast<int>(record.after.size()) != size.windows) {
            std::fprintf(stderr, "  %d windows, round %d: %s; %d of %zu off target\n", size.windows,
                         round, model.lastActionMessage->c_str(), off, record.after.size());
            ++figures.failures;
            scene.putBack(observer);
            continue;
        }
        const double dealStill = milliseconds(*still - pressed);
        figures.dealStill.push_back(dealStill);
        figures.dealEnded.push_back(milliseconds(*ended - pressed));
        figures.endLag.push_back(milliseconds(*ended - *still));
        figures.reported.push_back(*reported);
        figures.reportedLag.push_back(std::abs(*reported - dealStill));

        // The floor: the same requests from the same frames.
        scene.putBack(observer);
        std::vector<std::pair<xcb_window_t, Rect>> frames;
        for (const WindowState& after : record.after) {
            frames.emplace_back(after.key.windowID, after.frame);
        }
        observer.record();
        const auto sent = SteadyClock::now();
        scene.send(frames);
        const auto floorStill = observer.stillSince(kQuiet);
        if (!floorStill || offTarget(observer, scene.windows(), record) > 0) {
            ++figures.failures;
        } else {
            figures.floor.push_back(milliseconds(*floorStill - sent));
        }
        scene.putBack(observer);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    auto connection = XcbConnection::open();
    if (!connection || !hasXTest(connection->raw())) {
        std::fprintf(stderr, "marvolan-deal-sizes-bench: no X display with XTEST (run it inside "
                             "scripts/x11-session)\n");
        return 1;
    }
    X11Desktop desktop(connection);
    const std::string loadBefore = loadAverage();
    // The pointer on LEFT: the Deal's display.
    if (runProgram({"xdotool", "mousemove", "640", "720"}) != 0) {
        std::fprintf(stderr, "marvolan-deal-sizes-bench: xdotool failed\n");
        return 1;
    }
    RealServices real;
    AppModel model(real.services());
    model.start();
    if (!*model.isAccessibilityTrusted) {
        std::fprintf(stderr, "marvolan-deal-sizes-bench: the model started untrusted\n");
        return 1;
    }
    const DealKey key(connection->raw(), *real.services().shortcuts,
                      desktop.windowManagerName().starts_with("IceWM"));
    const DealSize sizes[] = {{4, 2, 2, 2}, {16, 4, 4, 4}, {40, 8, 5, 5}};
    std::vector<Figures> figures(std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        measure(model, desktop, key, sizes[i], rounds, figures[i]);
    }

    std::printf("%s: Deal by its key (%s), median of %d rounds; load average %s before, %s "
                "after\n",
                desktop.windowManagerName().c_str(), key.text().c_str(), rounds, loadBefore.c_str(),
                loadAverage().c_str());
    std::printf("  %-8s %9s %9s %7s %9s %9s %9s %9s\n", "windows", "floor", "key→still", "ratio",
                "key→end", "end-still", "reported", "|rep-obs|");
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const Figures& f = figures[i];
        const double floor = median(f.floor), still = median(f.dealStill);
        std::printf("  %-8d %6.1f ms %6.1f ms %6.2fx %6.1f ms %6.1f ms %6.1f ms %6.1f ms%s\n",
                    sizes[i].windows, floor, still, still / floor, median(f.dealEnded),
                    median(f.endLag), median(f.reported), median(f.reportedLag),
                    f.failures > 0 ? (" (" + std::to_string(f.failures) + " left out)").c_str()
                                   : "");
    }
    std::printf("  goals: key→still / floor at most 1.25x; end-still and |reported - key→still| "
                "at most 10 ms\n");
    return 0;
}
