// The General and Help & Diagnostics pages offscreen over the model's
// stand-ins, with 200 app rules, 50 window sets and a full log of 500
// entries. Goals: a page switch painted within 30 ms; a log tick within 2 ms
// when nothing changed and 8 ms when all 500 entries turned over (list shown
// and painted); a slider step to its painted label within 4 ms without a
// page rebuild; and, counted, no timer and no subscription of these pages
// while a page or the window is closed.

#include "common/OfflineServices.h"
#include "common/WidgetBench.h"
#include "core/MarvolanLog.h"
#include "model/AppModel.h"
#include "settings/DiagnosticsView.h"
#include "settings/GeneralSettingsView.h"
#include "settings/SettingsView.h"
#include "settings/ShownRefresh.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <benchmark/benchmark.h>

#include <memory>

namespace marvolan {
namespace {

using bench::screen;

struct Bench {
    bench::OfflineServices fakes{{screen("WIDE", Rect(0, 0, 2560, 1440))}};
    std::unique_ptr<AppModel> model;

    Bench() {
        fakes.pointer.moveTo({100, 100});
        model = std::make_unique<AppModel>(fakes.services());
        model->refreshDisplayGeometry();
        for (int i = 0; i < 200; ++i) {
            model->saveAppRule("org.example.app" + std::to_string(i), WindowLimit::points(900 + i),
                               i % 2 == 0, i % 7 == 0);
        }
        std::vector<Layout> sets(50);
        for (std::size_t i = 0; i < sets.size(); ++i) {
            sets[i].id = Uuid::random();
            sets[i].name = "Set " + std::to_string(i);
        }
        model->layouts = std::move(sets);
        fill(MarvolanLogStore::shared(), "entry");
    }

    static void fill(MarvolanLogStore& log, const std::string& prefix) {
        for (int i = 0; i < 500; ++i) {
            log.append(MarvolanLogCategory::layout,
                       prefix + " " + std::to_string(i) + ": window placed in the left half");
        }
    }
};

using bench::paint;

void PageSwitchGeneralAndDiagnostics(benchmark::State& state) {
    Bench bench;
    SettingsView view(*bench.model, SettingsTab::general);
    view.resize(1080, 760);
    view.show();
    paint(view);
    bool diagnostics = false;
    for (auto _ : state) {
        diagnostics = !diagnostics;
        view.selectTab(diagnostics ? SettingsTab::diagnostics : SettingsTab::general);
        paint(view);
    }
}
BENCHMARK(PageSwitchGeneralAndDiagnostics)->Unit(benchmark::kMillisecond);

// The diagnostics page with its log shown, 500 entries in the list, the
// list 900 points tall.
struct ShownLog {
    Bench bench;
    MarvolanLogStore log{500};
    DiagnosticsView page{*bench.model, log};

    ShownLog() {
        Bench::fill(log, "first");
        page.resize(900, 900);
        page.show();
        page.logButton()->click();
        paint(page);
    }
};

// Nothing changed: the tick reads the log and finds nothing to draw.
void LogTickNothingChanged(benchmark::State& state) {
    ShownLog shown;
    for (auto _ : state) {
        shown.page.tick();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(LogTickNothingChanged)->Unit(benchmark::kMillisecond);

void LogTickAllTurnedOver(benchmark::State& state) {
    ShownLog shown;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Bench::fill(shown.log, "round " + std::to_string(++round));
        state.ResumeTiming();
        shown.page.tick();
        paint(*shown.page.logList());
    }
}
BENCHMARK(LogTickAllTurnedOver)->Unit(benchmark::kMillisecond);

void SliderStepToPaintedLabel(benchmark::State& state) {
    Bench bench;
    GeneralSettingsView page(*bench.model);
    page.resize(900, 1300);
    page.show();
    paint(page);
    const int refreshes = page.refreshes();
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % (GeneralSettingsController::kDelaySteps + 1);
        page.delaySlider()->setValue(step);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QImage image(page.delayLabel()->size(), QImage::Format_ARGB32_Premultiplied);
        page.delayLabel()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Refreshes update the page in place; nothing is rebuilt.
    state.counters["refreshes per step"] =
        double(page.refreshes() - refreshes) / double(state.iterations());
}
BENCHMARK(SliderStepToPaintedLabel)->Unit(benchmark::kMillisecond);

// Counted: what the pages keep running once another page replaced them and
// once the window is closed.
void ClosedPagesCostNothing(benchmark::State& state) {
    Bench bench;
    int followingAfterSwitch = 0;
    int followingAfterClose = 0;
    bool tickingAfterClose = true;
    for (auto _ : state) {
        SettingsView view(*bench.model, SettingsTab::diagnostics);
        view.resize(1080, 760);
        view.show();
        paint(view);
        auto* diagnostics = dynamic_cast<DiagnosticsView*>(view.page());
        view.selectTab(SettingsTab::general);
        paint(view);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window and the General page follow; the replaced page does not.
        followingAfterSwitch = ShownRefresh::followingPages() - 2;
        view.selectTab(SettingsTab::diagnostics);
        paint(view);
        diagnostics = dynamic_cast<DiagnosticsView*>(view.page());
        view.hide();
        followingAfterClose = ShownRefresh::followingPages();
        tickingAfterClose = diagnostics != nullptr && diagnostics->isTicking();
    }
    state.counters["replaced pages following"] = followingAfterSwitch;
    state.counters["window and pages following when closed"] = followingAfterClose;
    state.counters["log timers when closed"] = tickingAfterClose ? 1 : 0;
}
BENCHMARK(ClosedPagesCostNothing)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace marvolan

int main(int argc, char** argv) {
    return marvolan::bench::runWidgetBenchmarks(argc, argv);
}
