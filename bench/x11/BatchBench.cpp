// Moves 50 windows of 5 applications between two layouts, three ways, in the
// same run on the private X session:
//   Wmctrl       one wmctrl call per window, as a user's script would do it;
//   VerifiedBatch AXWindowInventory::apply, each write verified and retried;
//   MinimalLoop  the same requests and the same window-manager barrier (one
//                per window, before the read back) in a plain loop, nothing
//                verified.
// Prints the three times and the two ratios, and as the floor under them the
// requests alone with one barrier at the end, and one barrier by itself.
#include "TestClients.h"
#include "ax/AXWindowInventory.h"
#include "platform/x11/X11AXPlatform.h"
#include "platform/x11/X11DisplayService.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace marvolan;
using namespace marvolan::testing;
using namespace std::chrono_literals;

namespace {

constexpr int kApplications = 5;
constexpr int kWindowsPerApplication = 10;

struct Scene {
    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<X11AXPlatform> platform;
    std::vector<std::unique_ptr<TestWindowProgram>> programs;
    std::vector<WindowKey> windows;
};

Scene* scene = nullptr;

// Two layouts of 10 x 5 cells over the two monitors; every window changes
// both position and size between them.
Rect target(std::size_t index, bool second) {
    const double column = static_cast<double>(index % 10), row = static_cast<double>(index / 10);
    const double width = second ? 230 : 250, height = second ? 250 : 270;
    return Rect(column * 256 + (second ? 20 : 0), row * 280 + (second ? 15 : 0), width, height);
}

bool layoutFlip = false;

void Wmctrl(benchmark::State& state) {
    for (auto _ : state) {
        layoutFlip = !layoutFlip;
        for (std::size_t i = 0; i < scene->windows.size(); ++i) {
            const Rect t = target(i, layoutFlip);
            // wmctrl sizes the client: take the manager's frame off, as a script would.
            const FrameExtents f = scene->desktop->frameExtents(scene->windows[i].windowID);
            char geometry[64];
            std::snprintf(geometry, sizeof geometry, "0,%d,%d,%d,%d", int(t.minX()), int(t.minY()),
                          int(t.width() - f.left - f.right), int(t.height() - f.top - f.bottom));
            ChildProcess call(
                {"wmctrl", "-i", "-r", std::to_string(scene->windows[i].windowID), "-e", geometry});
        }
    }
}

void VerifiedBatch(benchmark::State& state) {
    for (auto _ : state) {
        layoutFlip = !layoutFlip;
        std::vector<AXMutationRequest> requests;
        for (std::size_t i = 0; i < scene->windows.size(); ++i) {
            requests.push_back({scene->windows[i], target(i, layoutFlip), std::nullopt});
        }
        const auto results = QCoro::waitFor(AXWindowInventory::apply(
            scene->platform, std::move(requests), EnhancedUIMode::disableEnable));
        for (const AXMutationResult& result : results) {
            if (!result.succeeded()) {
                state.SkipWithError(result.errorDescription->c_str());
                return;
            }
        }
    }
}

void MinimalLoop(benchmark::State& state) {
    X11Desktop& desktop = *scene->desktop;
    for (auto _ : state) {
        layoutFlip = !layoutFlip;
        for (std::size_t i = 0; i < scene->windows.size(); ++i) {
            const xcb_window_t window = scene->windows[i].windowID;
            const Rect t = target(i, layoutFlip);
            const Rect before = desktop.visibleFrame(window).value_or(t);
            if (before.minX() >= t.minX()) {
                desktop.requestGeometry(window, std::nullopt, t.size);
            }
            desktop.requestGeometry(window, t.origin, std::nullopt);
            desktop.requestGeometry(window, std::nullopt, t.size);
            // One barrier per window, as the batch waits once before it reads back.
            desktop.waitForWindowManager(window, 250ms);
            benchmark::DoNotOptimize(desktop.visibleFrame(window));
        }
    }
}

// The floor under both: the same requests for all 50 windows and a single
// barrier at the end, so that the time is what the window manager and the X
// server need to carry the moves out.
void RequestsOnly(benchmark::State& state) {
    X11Desktop& desktop = *scene->desktop;
    for (auto _ : state) {
        layoutFlip = !layoutFlip;
        for (std::size_t i = 0; i < scene->windows.size(); ++i) {
            const xcb_window_t window = scene->windows[i].windowID;
            const Rect t = target(i, layoutFlip);
            desktop.requestGeometry(window, std::nullopt, t.size);
            desktop.requestGeometry(window, t.origin, std::nullopt);
            desktop.requestGeometry(window, std::nullopt, t.size);
        }
        desktop.waitForWindowManager(scene->windows[0].windowID, 1000ms);
    }
}

// What one wait on the window manager costs by itself.
void Barrier(benchmark::State& state) {
    for (auto _ : state) {
        scene->desktop->roundTripToWindowManager(250ms);
    }
}

BENCHMARK(Wmctrl)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(VerifiedBatch)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(MinimalLoop)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RequestsOnly)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Barrier)->Unit(benchmark::kMillisecond)->Iterations(100);

// Keeps each benchmark's mean wall time per iteration.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations > 0 && !run.error_occurred) {
                millis[run.benchmark_name()] =
                    run.real_accumulated_time * 1000 / static_cast<double>(run.iterations);
            }
        }
    }
    std::map<std::string, double> millis;
};

bool setUpScene(Scene& s) {
    auto connection = XcbConnection::open();
    if (!connection) {
        std::fprintf(stderr,
                     "marvolan-batch-bench: no X display (run it inside scripts/x11-session)\n");
        return false;
    }
    s.desktop = std::make_shared<X11Desktop>(connection);
    s.platform =
        std::make_shared<X11AXPlatform>(s.desktop, std::make_shared<X11DisplayService>(s.desktop));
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Scene s;
    if (!setUpScene(s)) {
        return 1;
    }
    scene = &s;
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& m = reporter.millis;
    if (m.count("Wmctrl/iterations:6") && m.count("VerifiedBatch/iterations:20") &&
        m.count("MinimalLoop/iterations:20")) {
        const double wmctrl = m.at("Wmctrl/iterations:6");
        const double batch = m.at("VerifiedBatch/iterations:20");
        const double loop = m.at("MinimalLoop/iterations:20");
        std::printf("\n50 windows of %d applications, one move each:\n", kApplications);
        std::printf("  wmctrl, one call per window   %8.1f ms\n", wmctrl);
        std::printf("  verified batch (apply)        %8.1f ms\n", batch);
        std::printf("  minimal request loop          %8.1f ms\n", loop);
        std::printf("  wmctrl / batch                %8.1fx  (goal: at least 20x)\n",
                    wmctrl / batch);
        std::printf("  batch / minimal loop          %8.2fx  (goal: at most 1.5x)\n", batch / loop);
        if (m.count("RequestsOnly/iterations:20")) {
            std::printf("  the requests alone, one barrier %6.1f ms\n",
                        m.at("RequestsOnly/iterations:20"));
        }
        if (m.count("Barrier/iterations:100")) {
            std::printf("  one window-manager barrier    %8.2f ms\n",
                        m.at("Barrier/iterations:100"));
        }
    }
    benchmark::Shutdown();
    return 0;
}
