// Restoring a window set of 50 entries over 200 windows of 5 applications on
// the private X session, beside the bare batch of the same requests:
//   restore   applyLayout(set) until its message: one read of the window list
//             (every application has its windows, so nothing is waited for),
//             matching each entry's title against the list, the cells, and one
//             batch;
//   apply     WindowOperations::apply of the requests that restore sends;
//   list      the running applications and their window list, read once.
// The bare apply moves the windows into a second set's cells, so that every
// restore moves all 50 of them. Goal: the
// restore within 1.2x of the bare apply.
//
//   scripts/x11-session build/bench-x11/bench/x11/marvolan-window-set-bench [rounds]
#include "DesktopServices.h"
#include "TestClients.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "model/WindowSetPlan.h"
#include "platform/DesktopAXPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace marvolan;
using namespace marvolan::testing;

namespace {

constexpr int kApplications = 5;
constexpr int kWindowsPerApplication = 40;
constexpr int kEntries = 50;

using Milliseconds = std::chrono::duration<double, std::milli>;

bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > 30'000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

template <class T> T awaited(QCoro::Task<T> task) {
    std::optional<T> value;
    auto runner = [&]() -> QCoro::Task<void> { value.emplace(co_await std::move(task)); };
    auto started = runner();
    runUntil([&] { return value.has_value(); });
    return std::move(*value);
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

std::string title(int window) {
    return "window-" + std::to_string(window) + "-of-the-bench";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    auto connection = XcbConnection::open();
    if (!connection) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    DesktopServices real(connection);
    auto& desktop = real.desktop;
    AXWindowOperations windows(DesktopAXPlatform::connect(real.share));
    QtScheduler scheduler;
    const Services services = real.services(windows, scheduler);
    AppModel model(services);

    // 200 windows of 5 applications, spread over both monitors.
    std::vector<std::unique_ptr<TestWindowProgram>> programs;
    for (int a = 0; a < kApplications; ++a) {
        programs.push_back(std::make_unique<TestWindowProgram>());
        for (int w = 0; w < kWindowsPerApplication; ++w) {
            const int index = a * kWindowsPerApplication + w;
            programs.back()->open(title(index),
                                  std::to_string(20 + (index % 20) * 120) + " " +
                                      std::to_string(20 + (index / 20) * 120) +
                                      " 300 200 class=bench,Bench" + std::to_string(a) +
                                      " title=" + title(index),
                                  *desktop);
        }
    }

    // A 10 x 5 grid on the primary monitor; every fourth window in a cell of
    // its own, the second set shifting every window by half the grid.
    model.refreshDisplayGeometry();
    const Grid grid = Grid::matrix(Uuid::random(), "Bench", std::vector<double>(10, 1.0),
                                   std::vector<double>(5, 1.0), {}, 12, {});
    model.configuration.grids.push_back(grid);
    const auto cells = model.placementCells(grid, 0, model.screens());
    Layout sets[2];
    for (int s = 0; s < 2; ++s) {
        sets[s].id = Uuid::random();
        sets[s].name = "Bench " + std::to_string(s);
        sets[s].sourceDisplayClass =
            DisplayClassifier::classify(screens::effectiveDescriptor(0, model.screens(), false));
        sets[s].ignoreMissingApps = true;
        for (int e = 0; e < kEntries; ++e) {
            const int window = e * 4;
            const auto& cell =
                cells[static_cast<std::size_t>((e + s * kEntries / 2) % kEntries)].path;
            sets[s].entries.push_back({"Bench" + std::to_string(window / kWindowsPerApplication),
                                       WindowMatcher::titleContains(title(window)),
                                       LayoutTarget::cell(grid.id, cell)});
        }
    }

    std::vector<double> restores;
    std::vector<double> applies;
    std::vector<double> reads;
    for (int round = 0; round < rounds; ++round) {
        // The restore, from the call to its message.
        const Layout& set = sets[0];
        model.lastActionMessage = "";
        auto start = std::chrono::steady_clock::now();
        model.applyLayout(set);
        if (!runUntil([&] { return !model.lastActionMessage->empty(); })) {
            std::fprintf(stderr, "the restore did not finish\n");
            return 1;
        }
        restores.push_back(Milliseconds(std::chrono::steady_clock::now() - start).count());
        if (*model.lastActionMessage != "Layout “" + set.name + "” restored — 50 of 50 windows") {
            std::fprintf(stderr, "unexpected: %s\n", model.lastActionMessage->c_str());
            return 1;
        }

        // The requests a restore of the second set sends, applied bare.
        const Layout& other = sets[1];
        start = std::chrono::steady_clock::now();
        const auto listed = awaited(windows.visibleWindows(model.applicationDescriptors()));
        reads.push_back(Milliseconds(std::chrono::steady_clock::now() - start).count());
        const RestorePlan plan = planRestore(
            other, listed, [](const WindowKey&) { return false; }, cells, &grid);
        start = std::chrono::steady_clock::now();
        const auto results = awaited(windows.apply(plan.requests, *model.enhancedUIMode));
        applies.push_back(Milliseconds(std::chrono::steady_clock::now() - start).count());
        if (results.size() != static_cast<std::size_t>(kEntries)) {
            std::fprintf(stderr, "the bare apply answered %zu\n", results.size());
            return 1;
        }
    }
    const double restore = median(restores);
    const double apply = median(applies);
    std::printf("%d entries over %d windows of %d applications, %d rounds (%s):\n", kEntries,
                kApplications * kWindowsPerApplication, kApplications, rounds,
                desktop->windowManagerName().c_str());
    std::printf("  apply of the 50 requests              %8.1f ms\n", apply);
    std::printf("  applyLayout, call to message          %8.1f ms\n", restore);
    std::printf("  restore / apply                       %8.2fx (goal: at most 1.2x)\n",
                restore / apply);
    // What the restore must do besides the batch: read the running
    // applications and their window list once.
    const double read = median(reads);
    std::printf("  running applications and window list  %8.1f ms\n", read);
    std::printf("  restore / (list + apply)              %8.2fx\n", restore / (read + apply));
    return 0;
}
