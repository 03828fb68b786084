// What a user sees of a batch move: 50 windows of 5 applications go from one
// layout to the other, and the time counts until an independent observer (a
// connection of its own, as any other client) sees every window stand at its
// target. Three ways, in the same run on the same windows:
//   script    one wmctrl call per window, one after another, each waited for,
//             as a user's script would move them;
//   batch     AXWindowInventory::apply, every write verified and retried;
//   requests  the requests the batch sends (one per window), for all windows
//             at once, and a single window-manager barrier at the end: what
//             the window manager and the server need to carry the moves out,
//             the floor.
// Goals: the batch settles at least 5 times sooner than the script, and within
// 1.5 times the requests alone. Also timed: one barrier by itself, and the
// on-screen window list the inventory reads first.
//
// Runs inside scripts/x11-session (MARVOLAN_TEST_WM picks the manager):
//   scripts/x11-session build/bench-x11/bench/x11/marvolan-batch-bench [rounds]
#include "FrameObserver.h"
#include "TestClients.h"
#include "ax/AXWindowInventory.h"
#include "platform/x11/X11AXPlatform.h"
#include "platform/x11/X11DisplayService.h"

#include <QCoreApplication>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace marvolan;
using namespace marvolan::testing;
using namespace marvolan::bench;
using namespace std::chrono_literals;

namespace {

constexpr int kApplications = 5;
constexpr int kWindowsPerApplication = 10;

// The area the manager lets windows take: its work area. xfwm4 under the
// session's two RandR monitors takes the desktop for the first one only
// (_NET_DESKTOP_GEOMETRY 1280x1440) and keeps every window within it, so
// targets on the second monitor would never be reached there.
Rect usableArea(0, 0, 2560, 1440);

// Two layouts of 10 x 5 cells over the usable area (with two monitors side
// by side, no cell across their border); every window changes position and
// size between them.
Rect target(std::size_t index, bool second) {
    const double cellWidth = std::floor(usableArea.width() / 10);
    const double cellHeight = std::floor(usableArea.height() / 5);
    const double column = static_cast<double>(index % 10), row = static_cast<double>(index / 10);
    const Rect cell(usableArea.minX() + column * cellWidth, usableArea.minY() + row * cellHeight,
                    cellWidth, cellHeight);
    if (!second) {
        return Rect(cell.minX(), cell.minY(), cellWidth - 6, cellHeight - 10);
    }
    return Rect(cell.minX() + std::floor(cellWidth / 12), cell.minY() + std::floor(cellHeight / 18),
                cellWidth - std::floor(cellWidth / 10), cellHeight - std::floor(cellHeight / 9));
}

struct Scene {
    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<X11AXPlatform> platform;
    std::vector<std::unique_ptr<TestWindowProgram>> programs;
    std::vector<WindowKey> windows;
};

std::vector<xcb_window_t> ids(const Scene& scene) {
    std::vector<xcb_window_t> result;
    for (const WindowKey& key : scene.windows) {
        result.push_back(key.windowID);
    }
    return result;
}

// One wmctrl call, waited for: the script's next line starts when it ended.
bool runWmctrl(xcb_window_t window, const Rect& visible, const FrameExtents& f) {
    char id[32], geometry[64];
    std::snprintf(id, sizeof id, "0x%08x", window);
    // wmctrl gives the client's size; the position is the frame's corner.
    std::snprintf(geometry, sizeof geometry, "0,%d,%d,%d,%d", int(visible.minX()),
                  int(visible.minY()), int(visible.width() - f.left - f.right),
                  int(visible.height() - f.top - f.bottom));
    return runProgram({"wmctrl", "-i", "-r", id, "-e", geometry}) == 0;
}

using Move = std::function<bool(Scene&, const std::vector<Rect>&)>;

bool script(Scene& scene, const std::vector<Rect>& targets) {
    for (std::size_t i = 0; i < scene.windows.size(); ++i) {
        const xcb_window_t window = scene.windows[i].windowID;
        if (!runWmctrl(window, targets[i], scene.desktop->frameExtents(window))) {
            return false;
        }
    }
    return true;
}

bool batch(Scene& scene, const std::vector<Rect>& targets) {
    std::vector<AXMutationRequest> requests;
    for (std::size_t i = 0; i < scene.windows.size(); ++i) {
        requests.push_back({scene.windows[i], targets[i], std::nullopt});
    }
    const auto results = QCoro::waitFor(AXWindowInventory::apply(
        scene.platform, std::move(requests), EnhancedUIMode::disableEnable));
    const auto failed = std::find_if(results.begin(), results.end(),
                                     [](const AXMutationResult& r) { return !r.succeeded(); });
    if (failed != results.end()) {
        std::fprintf(stderr, "  batch: %s\n", failed->errorDescription.value_or("").c_str());
    }
    return failed == results.end();
}

// One request per window, as the batch sends them, after one reading of all
// the windows' decorations.
bool requestsAlone(Scene& scene, const std::vector<Rect>& targets) {
    X11Desktop& desktop = *scene.desktop;
    std::vector<X11Desktop::FrameRequest> requests;
    for (std::size_t i = 0; i < scene.windows.size(); ++i) {
        requests.push_back({scene.windows[i].windowID, targets[i].origin, targets[i].size});
    }
    desktop.requestGeometries(requests);
    return desktop.waitForWindowManager(scene.windows.front().windowID, 1000ms);
}

struct Timing {
    std::vector<double> settled;  // ms until the observer saw every window in place
    std::vector<double> returned; // ms until the call came back
    int failures = 0;
};

double median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool layoutFlip = false;

void measure(Scene& scene, Observer& observer, const char* name, const Move& move, int rounds,
             Timing& timing) {
    for (int round = 0; round < rounds; ++round) {
        layoutFlip = !layoutFlip;
        std::vector<Rect> targets;
        for (std::size_t i = 0; i < scene.windows.size(); ++i) {
            targets.push_back(target(i, layoutFlip));
        }
        // Each way starts with a manager done with the one before: some
        // (metacity) go on redrawing frames long after the windows stood
        // in place, and the next way would pay for that.
        scene.desktop->roundTripToWindowManager(2000ms);
        observer.watch(targets);
        const auto start = SteadyClock::now();
        const bool ok = move(scene, targets);
        const auto returned = SteadyClock::now();
        const auto settled = observer.settled();
        if (!ok || !settled) {
            ++timing.failures;
            std::fprintf(stderr, "  %s, round %d: %s, %zu windows off target\n", name, round,
                         ok ? "did not settle" : "the move failed", observer.offTarget());
            continue;
        }
        timing.settled.push_back(millisecondsBetween(start, std::max(*settled, start)));
        timing.returned.push_back(millisecondsBetween(start, returned));
    }
}

double timeMedian(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = SteadyClock::now();
        work();
        times.push_back(millisecondsBetween(start, SteadyClock::now()));
    }
    return median(times);
}

bool setUpScene(Scene& s) {
    auto connection = XcbConnection::open();
    if (!connection) {
        std::fprintf(stderr,
                     "marvolan-batch-bench: no X display (run it inside scripts/x11-session)\n");
        return false;
    }
    s.desktop = std::make_shared<X11Desktop>(connection);
    // As the application does when it connects.
    s.desktop->learnBarrierAnswersInBackground();
    s.platform =
        std::make_shared<X11AXPlatform>(s.desktop, std::make_shared<X11DisplayService>(s.desktop));
    if (const auto area = s.desktop->workArea();
        area && area->width() >= 640 && area->height() >= 480) {
        usableArea = *area;
    }
    for (int a = 0; a < kApplications; ++a) {
        auto program = std::make_unique<TestWindowProgram>();
        for (int w = 0; w < kWindowsPerApplication; ++w) {
            char spec[64];
            std::snprintf(spec, sizeof spec, "%d %d 300 200", 40 + 20 * w, 40 + 30 * a);
            const xcb_window_t window =
                program->open(std::string("w").append(std::to_string(w)), spec, *s.desktop);
            s.windows.push_back({program->pid(), window});
        }
        s.programs.push_back(std::move(program));
    }
    return true;
}

std::string figure(double ms) {
    char text[32];
    if (std::isnan(ms)) {
        return "      n/a";
    }
    std::snprintf(text, sizeof text, "%6.1f ms", ms);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    Scene scene;
    if (!setUpScene(scene)) {
        return 1;
    }
    Observer observer(ids(scene));
    Timing scripted, batched, alone;
    // Interleaved, so that a busy moment of the machine falls on all three.
    for (int i = 0; i < rounds; ++i) {
        measure(scene, observer, "script", script, 1, scripted);
        measure(scene, observer, "batch", batch, 1, batched);
        measure(scene, observer, "requests alone", requestsAlone, 1, alone);
    }
    const double barrier = timeMedian(50, [&] { scene.desktop->roundTripToWindowManager(250ms); });
    const double list = timeMedian(20, [&] { scene.platform->copyOnScreenWindowList(); });

    const double s = median(scripted.settled), b = median(batched.settled),
                 r = median(alone.settled);
    std::printf("%s: 50 windows of %d applications, one move each, median of %d rounds, over "
                "%s\n",
                scene.desktop->windowManagerName().c_str(), kApplications, rounds,
                describe(usableArea).c_str());
    std::printf("  until every window stands at its target (seen by an observer):\n");
    std::printf("    wmctrl script, one call after another   %s\n", figure(s).c_str());
    std::printf("    verified batch (apply)                  %s  (apply returned after %s)\n",
                figure(b).c_str(), figure(median(batched.returned)).c_str());
    std::printf("    the requests alone, one barrier         %s\n", figure(r).c_str());
    std::printf("  script / batch                            %6.1fx  (goal: at least 5x)\n", s / b);
    std::printf("  batch / requests alone                    %6.2fx  (goal: at most 1.5x)\n",
                b / r);
    std::printf("  one window-manager barrier                %s\n", figure(barrier).c_str());
    std::printf("  on-screen window list (%zu windows)        %s\n", scene.windows.size(),
                figure(list).c_str());
    const int failures = scripted.failures + batched.failures + alone.failures;
    if (failures > 0) {
        std::printf("  %d rounds left out: a move failed or did not settle within %lld s\n",
                    failures, static_cast<long long>(kSettleLimit.count()));
    }
    return 0;
}
