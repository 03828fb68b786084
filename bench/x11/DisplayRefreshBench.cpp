// The display refresh that the palette runs before every opening, on the
// private X session (two monitors), with 100 grids and 20 screen-ratio
// profiles, beside its floor: one reading of the screens and one of the
// pointer. Goal: within 1.5x of the floor and under 2 ms.
//
//   scripts/x11-session build/bench-x11/bench/x11/marvolan-display-refresh-bench
#include "DesktopServices.h"
#include "core/GridPresetLibrary.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace marvolan;

namespace {

// Median of many runs, in microseconds.
double medianMicroseconds(const std::function<void()>& run, int runs = 400) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    auto connection = XcbConnection::open();
    if (!connection) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    DesktopServices real(connection);
    auto& displays = real.displays;
    auto& pointer = real.pointer;
    AXWindowOperations windows(nullptr);
    FakeScheduler scheduler;
    const Services services = real.services(windows, scheduler);
    AppModel model(services);

    // 100 grids: the built-in ones and matrices up to 100.
    const std::set<DisplayClass> all(kAllDisplayClasses.begin(), kAllDisplayClasses.end());
    for (int i = static_cast<int>(model.configuration.grids.size()); i < 100; ++i) {
        model.configuration.grids.push_back(Grid::matrix(
            Uuid::random(), "Grid " + std::to_string(i),
            std::vector<double>(static_cast<std::size_t>(1 + i % 6), 1.0),
            std::vector<double>(static_cast<std::size_t>(1 + i % 3), 1.0), all, 12, {}));
    }
    // 20 profiles: the common ones, the session's 8:9 and 14 more.
    model.prepareAspectRatioProfiles();
    model.refreshDisplayGeometry();
    for (int w = 4; model.configuration.aspectRatioProfiles.size() < 20; ++w) {
        model.addAspectRatio(w, 3);
    }
    model.refreshDisplayGeometry();

    const double floor = medianMicroseconds([&] {
        (void)displays->screens();
        (void)pointer.state();
    });
    const double refresh = medianMicroseconds([&] { model.refreshDisplayGeometry(); });
    std::printf("%zu grids, %zu profiles, %zu screens:\n", model.configuration.grids.size(),
                model.configuration.aspectRatioProfiles.size(), displays->screens().size());
    std::printf("  floor: screens() and one pointer query   %8.1f us\n", floor);
    std::printf("  refreshDisplayGeometry()                  %8.1f us\n", refresh);
    std::printf("  refresh / floor                           %8.2fx (goal: at most 1.5x)\n",
                refresh / floor);
    std::printf("  goal: under 2000 us                       %s\n",
                refresh < 2000 ? "met" : "missed");
    return 0;
}
