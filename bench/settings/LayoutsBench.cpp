// The Layouts page as a user feels it, on a model of fakes with 200 grids:
//   SelectGridAndPaint      selecting another grid until the detail is drawn (goal ≤ 100 ms)
//   SelectSixtyFourCells    the same for an 8 × 8 grid's editor (goal ≤ 100 ms)
//   ModelChangeRefresh      a model change until the list is drawn again (goal ≤ 16 ms)
//   DragStep                one pointer step of a divider drag on an 8 × 8 grid,
//                           canvas 900 × 506: the move and the repaint it asks for
//                           (goal: median and p95 ≤ 8 ms over 600 steps; moving_*: the
//                           steps that moved the line, the others snap in place),
//                           beside the same steps with the canvas drawn whole (full_*)
// Offscreen by default; on an X server with QT_QPA_PLATFORM=xcb inside
// scripts/x11-session.

#include "common/OfflineServices.h"
#include "common/WidgetBench.h"
#include "core/GridPresetLibrary.h"
#include "model/AppModel.h"
#include "model/ConfigurationStore.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "platform/DisplayService.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeAppLauncher.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePointerService.h"
#include "platform/fake/FakeShortcutRegistry.h"
#include "platform/fake/FakeSyncStore.h"
#include "platform/fake/FakeUserDefaults.h"
#include "settings/LayoutEditorArea.h"
#include "settings/LayoutLibrarySettingsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace marvolan {
namespace {

Grid matrix(const std::string& name, std::size_t columns, std::size_t rows) {
    return Grid::matrix(
        Uuid::random(), name, std::vector<double>(columns, 1.0), std::vector<double>(rows, 1.0),
        {kAllDisplayClasses.begin(), kAllDisplayClasses.end()}, 1, GridGaps(0, 0, true, true));
}

struct Bench {
    bench::OfflineServices fakes;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> window;
    LayoutLibrarySettingsView* page = nullptr;

    Bench() {
        Services services = fakes.services();
        model = std::make_unique<AppModel>(services);
        auto& grids = model->configuration.grids;
        while (grids.size() < 200) {
            const std::size_t n = grids.size();
            grids.insert(grids.begin(),
                         matrix("Layout " + std::to_string(n), 1 + n % 6, 1 + n % 4));
        }
        grids.insert(grids.begin(), matrix("Eight by eight", 8, 8));
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        page = new LayoutLibrarySettingsView(*model, window.get());
        column->addWidget(page);
        window->resize(1240, 820);
        window->show();
        // On an X server nothing is drawn until the window manager maps it.
        QElapsedTimer waited;
        waited.start();
        while (!window->windowHandle()->isExposed() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        page->refreshNow();
    }
    void select(std::size_t index) {
        page->controller().select(model->configuration.grids[index].id);
        page->refreshNow();
        window->repaint();
        QCoreApplication::processEvents();
    }
};

void SelectGridAndPaint(benchmark::State& state) {
    Bench bench;
    std::size_t index = 1;
    for (auto _ : state) {
        bench.select(index);
        index = index % 150 + 1;
    }
}
BENCHMARK(SelectGridAndPaint)->Unit(benchmark::kMillisecond);

void SelectSixtyFourCells(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.select(5);
        state.ResumeTiming();
        bench.select(0);
    }
}
BENCHMARK(SelectSixtyFourCells)->Unit(benchmark::kMillisecond);

void ModelChangeRefresh(benchmark::State& state) {
    Bench bench;
    bench.select(3);
    long long round = 0;
    for (auto _ : state) {
        bench.model->configuration.grids[100].name = "Renamed " + std::to_string(round++);
        bench.model->lastActionMessage = "Changed";
        bench.page->refreshNow();
        bench.page->list()->viewport()->repaint();
    }
}
BENCHMARK(ModelChangeRefresh)->Unit(benchmark::kMillisecond);

void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Each step is drawn the way the window draws it: the area the canvas asked
// to repaint, painted into the window and handed to the window system. The
// canvas drawn whole at every step is counted beside it (full_*).
void DragStep(benchmark::State& state) {
    Bench bench;
    bench.window->resize(1400, 900);
    bench.select(0);
    LayoutCanvas* canvas = bench.page->editorArea()->canvas();
    canvas->setFixedSize(900, 506);
    QCoreApplication::processEvents();
    bench.page->refreshNow();
    const QRectF area = canvas->canvasRect();
    const double y = area.top() + area.height() * 0.4;
    const double start = area.left() + area.width() * 3 / 8; // the fourth column line
    std::vector<double> steps;
    std::vector<double> fullSteps;
    std::vector<double> movingSteps; // the line moved: the drawing changed
    bool whole = false;
    for (auto _ : state) {
        send(canvas, QEvent::MouseButtonPress, {start, y}, Qt::LeftButton);
        send(canvas, QEvent::MouseMove, {start - 2, y}, Qt::LeftButton);
        if (!bench.page->controller().editor().isDragging()) {
            state.SkipWithError("the press did not take the line");
            return;
        }
        QCoreApplication::sendPostedEvents(bench.window.get(), QEvent::UpdateRequest);
        whole = !whole;
        const LayoutEditorController& editor = bench.page->controller().editor();
        for (int i = 1; i <= 200; ++i) {
            const auto before = editor.draft();
            QElapsedTimer timer;
            timer.start();
            send(canvas, QEvent::MouseMove, {start + (i % 40) - 20, y}, Qt::LeftButton);
            if (whole) {
                canvas->repaint();
            } else {
                QCoreApplication::sendPostedEvents(bench.window.get(), QEvent::UpdateRequest);
            }
            const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            (whole ? fullSteps : steps).push_back(elapsed);
            if (!whole && editor.draft() != before) {
                movingSteps.push_back(elapsed);
            }
        }
        send(canvas, QEvent::MouseButtonRelease, {start, y}, Qt::NoButton);
        state.PauseTiming();
        bench.page->controller().undoLastChange();
        bench.page->refreshNow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    for (auto* measured : {&steps, &fullSteps, &movingSteps}) {
        std::sort(measured->begin(), measured->end());
    }
    state.counters["median_ms"] = steps[steps.size() / 2];
    state.counters["p95_ms"] = steps[steps.size() * 95 / 100];
    state.counters["moving_median_ms"] = movingSteps[movingSteps.size() / 2];
    state.counters["moving_p95_ms"] = movingSteps[movingSteps.size() * 95 / 100];
    state.counters["moving_steps"] = static_cast<double>(movingSteps.size());
    state.counters["full_median_ms"] = fullSteps[fullSteps.size() / 2];
    state.counters["full_p95_ms"] = fullSteps[fullSteps.size() * 95 / 100];
}
BENCHMARK(DragStep)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
} // namespace marvolan

int main(int argc, char** argv) {
    return marvolan::bench::runWidgetBenchmarks(argc, argv);
}
