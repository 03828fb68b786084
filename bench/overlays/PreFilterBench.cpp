// The pre-filter over a window list of 50 windows, the most a busy desktop
// shows: goal at most 0.1 ms per pass.
#include "overlays/HoverDetection.h"

#include <benchmark/benchmark.h>

namespace marvolan {
namespace {

std::vector<WindowListEntry> fiftyWindows() {
    std::vector<WindowListEntry> entries;
    for (int i = 0; i < 50; ++i) {
        WindowListEntry entry;
        entry.windowNumber = 1000 + i;
        entry.layer = i == 0 ? 20 : 0;
        entry.ownerPID = 100 + i;
        entry.ownerName = i == 0 ? "Dock" : "Application " + std::to_string(i);
        entry.bounds = Rect(40.0 * (i % 10), 30.0 * (i / 10), 600, 400);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// No window's region holds the point: every entry is tested.
void PreFilterMiss(benchmark::State& state) {
    const auto entries = fiftyWindows();
    for (auto _ : state) {
        benchmark::DoNotOptimize(HoverDetection::firstLikelyTrafficLight(
            entries, {2000, 200}, 1440, HoverDetection::TriggerSide::left));
    }
}
BENCHMARK(PreFilterMiss)->Unit(benchmark::kMicrosecond);

// Only the last window's region holds it.
void PreFilterLastHit(benchmark::State& state) {
    auto entries = fiftyWindows();
    entries.back().bounds = Rect(1500, 100, 600, 400);
    for (auto _ : state) {
        benchmark::DoNotOptimize(HoverDetection::firstLikelyTrafficLight(
            entries, {1510, 1330}, 1440, HoverDetection::TriggerSide::left));
    }
}
BENCHMARK(PreFilterLastHit)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace marvolan
