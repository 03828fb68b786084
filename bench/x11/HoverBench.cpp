// What hover detection costs on a real desktop (run inside scripts/x11-session):
// process CPU while the pointer rests on a window body and in a title band
// off the button, beside an empty 10 Hz Qt timer; main-thread time per tick
// while the pointer moves; and how many ticks pass from the dwell to the
// query. Goals: at most 0.3 % of a core resting, 0.2 ms per moving tick, one
// tick from dwell to query.
//
//   marvolan-hover-bench [SECONDS]   (each CPU figure over SECONDS, default 60)
#include "TestClients.h"
#include "overlays/DesktopHoverEnvironment.h"
#include "platform/x11/X11DesktopWatcher.h"
#include "platform/x11/X11ScreenCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace marvolan {
namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs the event loop for the given time; the share of one core the process
// used meanwhile, in per cent.
double cpuPercentOver(double seconds) {
    const double cpu = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return 100 * (processCpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9);
}

// Records when a reading first finds the pointer on a spot (root pixels,
// which are points here: the bench runs at scale 1 with the primary at the
// origin, so screen y = root height − root y).
struct SeenAt final : PointerService {
    SeenAt(std::shared_ptr<PointerService> inner, std::function<double()> now, Point root)
        : inner(std::move(inner))
        , now(std::move(now))
        , root(root) {}
    std::optional<PointerState> state() const override {
        auto state = inner->state();
        if (state && at < 0 && std::abs(state->location.x - root.x) < 2 &&
            std::abs(state->location.y - (1440 - root.y)) < 2) {
            at = now();
        }
        return state;
    }
    std::shared_ptr<PointerService> inner;
    std::function<double()> now;
    Point root;
    mutable double at = -1;
};

void move(Point root) {
    testing::runProgram({"xdotool", "mousemove", std::to_string(static_cast<int>(root.x) - 1),
                         std::to_string(static_cast<int>(root.y)), "mousemove_relative", "1", "0"});
}

// Mean wall time of one capture of a whole 1280 × 1440 monitor, warm.
double captureMilliseconds(X11ScreenCapture& capture) {
    const Rect monitor(0, 0, 1280, 1440);
    capture.capture(monitor);
    constexpr int kRounds = 10;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        capture.capture(monitor);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           kRounds;
}

int run(double seconds) {
    std::shared_ptr<X11AXPlatform> platform = X11AXPlatform::connect(1);
    auto desktop = platform ? DesktopHoverEnvironment::make(platform, 1) : std::nullopt;
    if (!desktop) {
        std::fprintf(stderr, "hover bench: no X display\n");
        return 1;
    }
    testing::XTermProgram xterm("80x24+200+200");
    const xcb_window_t window = xterm.window(platform->desktop());
    const Rect outer = *platform->desktop().outerFrame(window);
    const double title = platform->desktop().frameExtents(window).top;
    const Rect button =
        *platform->desktop().titleButtonLayout().buttonFrame(TitleButton::minimize, outer, title);

    QTimer empty;
    empty.setInterval(100);
    QObject::connect(&empty, &QTimer::timeout, [] {});
    empty.start();
    const double emptyTimer = cpuPercentOver(seconds);
    empty.stop();

    HoverEnvironment env = desktop->environment;
    // When the poll first saw the pointer on the button: the dwell counts
    // from that tick.
    auto seen = std::make_shared<SeenAt>(env.pointer, env.now, button.center());
    env.pointer = seen;
    double queryAt = -1;
    auto hitTest = env.hitTest;
    env.hitTest = [&](Point query, AXTrafficLightButton kind, HoverEnvironment::Answer answer) {
        if (queryAt < 0) {
            queryAt = env.now();
        }
        hitTest(query, kind, std::move(answer));
    };
    PalettePresenter presenter;
    presenter.show = [](const PaletteContent& content, const Rect&) -> std::optional<Rect> {
        const Rect& trigger = content.triggerFrame;
        return Rect(trigger.minX(), trigger.minY() - 100, 200, 100);
    };
    presenter.orderOut = [] {};
    HoverPaletteController controller(env, presenter);
    controller.start();

    move({outer.midX(), outer.midY()});
    const double body = cpuPercentOver(seconds);
    move({outer.midX(), outer.minY() + title / 2});
    const double band = cpuPercentOver(seconds);
    const bool parked = controller.isParked();

    // Moving: ticks while the pointer jumps between two places of the body.
    controller.stop();
    HoverPaletteController moving(env, presenter);
    constexpr int kTicks = 200;
    double spent = 0;
    for (int i = 0; i < kTicks; ++i) {
        const int y = static_cast<int>(outer.midY()) + (i % 2 ? 20 : -20);
        xcb_warp_pointer(platform->desktop().connection().raw(), XCB_WINDOW_NONE,
                         platform->desktop().connection().root(), 0, 0, 0, 0,
                         static_cast<std::int16_t>(outer.midX()), static_cast<std::int16_t>(y));
        platform->desktop().connection().sync();
        const double before = threadCpuSeconds();
        moving.tick();
        spent += threadCpuSeconds() - before;
    }

    // Dwell to query: the pointer arrives on the button; the query should
    // start on the first tick at or after the dwell.
    HoverPaletteController dwelling(env, presenter);
    dwelling.start();
    move({outer.midX(), outer.midY()});
    QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    queryAt = -1;
    seen->at = -1;
    move(button.center());
    QTimer::singleShot(2000, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    const double afterDwell = queryAt - seen->at - dwelling.dwellInterval;

    auto captureConnection = XcbConnection::open();
    X11ScreenCapture shared(captureConnection, true);
    X11ScreenCapture plain(captureConnection, false);
    const double sharedMs = captureMilliseconds(shared);
    const double plainMs = captureMilliseconds(plain);

    std::printf("hover detection, %.0f s each (goal: resting at most 0.3 %% of a core)\n", seconds);
    std::printf("  empty 10 Hz Qt timer:              %.3f %% of a core\n", emptyTimer);
    std::printf("  pointer still on a window body:    %.3f %% of a core\n", body);
    std::printf("  pointer in a title band, no button: %.3f %% of a core (parked: %s)\n", band,
                parked ? "yes" : "no");
    std::printf("  moving: %.3f ms main-thread CPU per tick (goal 0.2 ms)\n",
                1000 * spent / kTicks);
    std::printf("  dwell to query: %.0f ms from the dwell's end to the query, %s (goal: one tick, "
                "100 ms)\n",
                1000 * afterDwell, queryAt < 0 ? "no query" : "query started");
    std::printf("capture of 1280 x 1440: shared memory %.2f ms%s, GetImage %.2f ms\n", sharedMs,
                shared.usesSharedMemory() ? "" : " (not available)", plainMs);
    std::printf("  window-list renewals: %d, screen renewals: %d\n",
                desktop->watcher->windowListRenewals(), desktop->watcher->screenRenewals());
    return 0;
}

} // namespace
} // namespace marvolan

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::stod(argv[1]) : 60;
    return marvolan::run(seconds);
}
