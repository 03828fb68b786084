// The Window sets, Shortcuts and App rules pages in the settings window,
// offscreen over the model's fakes with 200 app rules and 50 saved window
// sets. Goals:
//   SwitchTo<Page>        from General to the page until it is painted (≤ 30 ms)
//   AppRulesModelChange   one rule changed until the window is painted again
//   ReceiversAfterClose   receivers left on the model once the window is gone
//                         (counter, goal 0)

#include "common/OfflineServices.h"
#include "common/WidgetBench.h"
#include "model/AppModel.h"
#include "settings/AppRulesSettingsView.h"
#include "settings/SettingsView.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>

namespace marvolan {
namespace {

using bench::paint;

Layout windowSet(int index) {
    Layout layout;
    layout.id = Uuid::random();
    layout.name = "Set " + std::to_string(index);
    layout.sourceDisplayClass = DisplayClass::wide;
    layout.entries.resize(
        static_cast<std::size_t>(1 + index % 6),
        LayoutEntry{"xterm", WindowMatcher::any(), LayoutTarget::cell(Uuid::random(), {{0}})});
    layout.applyOnWake = index % 2 == 0;
    return layout;
}

static const int kRules =
    qEnvironmentVariableIntValue("RULES") ? qEnvironmentVariableIntValue("RULES") : 200;

struct Bench {
    bench::OfflineServices fakes;
    std::unique_ptr<AppModel> model;

    Bench() {
        model = std::make_unique<AppModel>(fakes.services());
        std::vector<AppRule> rules;
        for (int i = 0; i < kRules; ++i) {
            AppRule rule;
            rule.bundleID = "org.example.app" + std::to_string(1000 + i);
            rule.maxWidth = i % 3 == 0 ? std::optional(WindowLimit::points(900 + i)) : std::nullopt;
            rule.excludeFromDeal = i % 2 == 0;
            rules.push_back(rule);
        }
        model->appRules = rules;
        std::vector<Layout> sets;
        for (int i = 0; i < 50; ++i) {
            sets.push_back(windowSet(i));
        }
        model->layouts = sets;
        model->recentArrangements = std::vector<Layout>{windowSet(60), windowSet(61)};
    }
};

// The first frame after a change: the events posted so far are delivered
// once (what was made meanwhile waits for later turns, as in the window's
// event loop, where the paint request is already queued), then the window
// is painted.
void paintFirstFrame(QWidget& widget) {
    QCoreApplication::sendPostedEvents();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void switchTo(benchmark::State& state, SettingsTab tab) {
    Bench bench;
    SettingsView view(*bench.model, SettingsTab::general);
    view.resize(1080, 760);
    view.show();
    paint(view);
    for (auto _ : state) {
        state.PauseTiming();
        view.selectTab(SettingsTab::general);
        paint(view);
        state.ResumeTiming();
        view.selectTab(tab);
        paintFirstFrame(view);
        state.PauseTiming();
        paint(view); // the rest of a long list
        state.ResumeTiming();
    }
}

void SwitchToWindowSets(benchmark::State& state) {
    switchTo(state, SettingsTab::layouts);
}
BENCHMARK(SwitchToWindowSets)->Unit(benchmark::kMillisecond);

void SwitchToShortcuts(benchmark::State& state) {
    switchTo(state, SettingsTab::shortcuts);
}
BENCHMARK(SwitchToShortcuts)->Unit(benchmark::kMillisecond);

void SwitchToAppRules(benchmark::State& state) {
    switchTo(state, SettingsTab::apps);
}
BENCHMARK(SwitchToAppRules)->Unit(benchmark::kMillisecond);

void AppRulesModelChange(benchmark::State& state) {
    Bench bench;
    SettingsView view(*bench.model, SettingsTab::apps);
    view.resize(1080, 760);
    view.show();
    paint(view);
    auto* page = static_cast<AppRulesSettingsView*>(view.page());
    int round = 0;
    for (auto _ : state) {
        bench.model->appRules.modify([&](std::vector<AppRule>& rules) {
            rules[100].maxWidth = WindowLimit::points(1000 + round++ % 50);
        });
        page->refreshNow();
        paint(view);
    }
}
BENCHMARK(AppRulesModelChange)->Unit(benchmark::kMillisecond);

void ReceiversAfterClose(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        for (const SettingsTab tab :
             {SettingsTab::layouts, SettingsTab::shortcuts, SettingsTab::apps}) {
            auto view = std::make_unique<SettingsView>(*bench.model, tab);
            view->show();
            paint(*view);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["receivers"] = bench.model->changed.hasReceivers() ? 1 : 0;
}
BENCHMARK(ReceiversAfterClose)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace marvolan

int main(int argc, char** argv) {
    return marvolan::bench::runWidgetBenchmarks(argc, argv);
}
