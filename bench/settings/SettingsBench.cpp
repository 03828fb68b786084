// The settings window offscreen over the model's fakes, with 20 screen-ratio
// profiles and 100 grids. Goals: opening to the first paint within 150 ms
// (printed beside a bare window of the same size), a page switch painted
// within 30 ms, and a reorder in a menu of 30 rows repainted within 16 ms
// (from the model's change: its saving of the document is left out), both
// with the whole window rendered into an image and as the window repaints.

#include "common/OfflineServices.h"
#include "common/WidgetBench.h"
#include "model/AppModel.h"
#include "model/ConfigurationStore.h"
#include "model/FakeWindowOperations.h"
#include "model/Scheduler.h"
#include "platform/DisplayService.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeAppLauncher.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePointerService.h"
#include "platform/fake/FakeShortcutRegistry.h"
#include "platform/fake/FakeSyncStore.h"
#include "platform/fake/FakeUserDefaults.h"
#include "settings/SettingsView.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace marvolan {
namespace {

using bench::screen;

struct Bench {
    bench::OfflineServices fakes{
        {screen("WIDE", Rect(0, 0, 2560, 1440)), screen("OLD", Rect(2560, 0, 1280, 1024))}};
    testing::FakeWindowOperations windows;
    std::unique_ptr<AppModel> model;
    Uuid wide;

    Bench() {
        Services services = fakes.services();
        services.windowOperations = &windows;
        fakes.pointer.moveTo({100, 100});
        model = std::make_unique<AppModel>(services);
        model->refreshDisplayGeometry();
        for (int i = 0; model->configuration.grids.size() < 100; ++i) {
            model->createCustomGrid("Grid " + std::to_string(i), std::vector<double>(1 + i % 4, 1),
                                    std::vector<double>(1 + i % 3, 1));
        }
        for (int w = 2; model->aspectRatioProfiles->size() < 20; ++w) {
            model->addAspectRatio(w + 3, w);
        }
        wide = model->aspectRatioProfiles->front().id;
        for (const Grid& grid : model->configuration.grids) {
            const auto& palette = model->aspectRatioProfiles->front().paletteGridIDs;
            if (palette.size() >= 30) {
                break;
            }
            model->setPaletteGrid(grid.id, true, wide);
        }
    }
};

using bench::paint;

void OpenToFirstPaint(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        SettingsView view(*bench.model, SettingsTab::general);
        view.resize(1080, 760);
        view.show();
        paint(view);
    }
}
BENCHMARK(OpenToFirstPaint)->Unit(benchmark::kMillisecond);

// The floor: a bare window of the same size, shown and painted.
void BareWindowToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        window.resize(1080, 760);
        window.show();
        paint(window);
    }
}
BENCHMARK(BareWindowToFirstPaint)->Unit(benchmark::kMillisecond);

void PageSwitch(benchmark::State& state) {
    Bench bench;
    SettingsView view(*bench.model, SettingsTab::general);
    view.resize(1080, 760);
    view.show();
    paint(view);
    bool ratio = false;
    for (auto _ : state) {
        ratio = !ratio;
        if (ratio) {
            view.openProfile(bench.wide);
        } else {
            view.selectTab(SettingsTab::shortcuts);
        }
        paint(view);
    }
}
BENCHMARK(PageSwitch)->Unit(benchmark::kMillisecond);

// The floor of the two above: painting the unchanged window again.
void RepaintUnchanged(benchmark::State& state) {
    Bench bench;
    SettingsView view(*bench.model, SettingsTab::general);
    view.resize(1080, 760);
    view.show();
    view.openProfile(bench.wide);
    paint(view);
    for (auto _ : state) {
        paint(view);
    }
}
BENCHMARK(RepaintUnchanged)->Unit(benchmark::kMillisecond);

// Moves the menu's last row of 30 back and forth, drawing the window after
// each move as `draw` does. The model's own work (saving the document) is
// not the window's.
void reorder(benchmark::State& state, const std::function<void(SettingsView&)>& draw) {
    Bench bench;
    SettingsView view(*bench.model, SettingsTab::general);
    view.resize(1080, 760);
    view.show();
    view.openProfile(bench.wide);
    paint(view);
    const auto& palette = bench.model->aspectRatioProfiles->front().paletteGridIDs;
    state.counters["rows"] = static_cast<double>(palette.size());
    const Uuid moved = palette.back();
    std::int64_t offset = -1;
    for (auto _ : state) {
        state.PauseTiming();
        bench.model->movePaletteGrid(moved, offset, bench.wide);
        offset = -offset;
        state.ResumeTiming();
        draw(view);
    }
}

void MenuReorderOfThirtyRows(benchmark::State& state) {
    reorder(state, [](SettingsView& view) { paint(view); });
}
BENCHMARK(MenuReorderOfThirtyRows)->Unit(benchmark::kMillisecond);

// The same reorder drawn the way the window draws it: the refresh, the
// layout and the repaint of what changed, into the window's backing store.
// The one above renders the whole window into an image after each change.
void MenuReorderAsTheWindowPaintsIt(benchmark::State& state) {
    reorder(state, [](SettingsView& view) {
        QCoreApplication::sendPostedEvents(); // the refresh, then the layout it asks for
        QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
    });
}
BENCHMARK(MenuReorderAsTheWindowPaintsIt)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace marvolan

int main(int argc, char** argv) {
    return marvolan::bench::runWidgetBenchmarks(argc, argv);
}
