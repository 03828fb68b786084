// What the palette and the placement overlay cost a user on a real desktop
// (run inside scripts/x11-session): from an accepted answer of the hit test to
// the painted palette; from a pick to the model's verified frame of xterm;
// from show(grid:) to both monitors' painted panels, without and with a
// compositor; from a pointer motion over a panel to the repainted highlight.
// Median and 95th percentile of each. Goals: 30 ms, 20 ms, 50 ms, 8 ms.
//
//   marvolan-palette-bench [ROUNDS]   (default 50)
#include "DesktopServices.h"
#include "TestClients.h"
#include "model/AppModel.h"
#include "model/ConfigurationStore.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "overlays/DesktopHoverEnvironment.h"
#include "overlays/HoverPaletteView.h"
#include "platform/fake/FakeAppLauncher.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePointerService.h"
#include "platform/fake/FakeShortcutRegistry.h"
#include "platform/fake/FakeSyncStore.h"
#include "platform/fake/FakeUserDefaults.h"
#include "platform/x11/X11DesktopWatcher.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <string>

namespace marvolan {
namespace {

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
    int paints = 0;
};

// Runs the event loop until the condition holds (a loose bound against hangs).
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 20'000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures figures(std::vector<double> ms) {
    if (ms.empty()) {
        return {};
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

void print(const char* what, const std::vector<double>& ms, double goal) {
    const Figures f = figures(ms);
    std::printf("%-52s median %7.2f ms  p95 %7.2f ms  (goal %.0f ms, %zu rounds)\n", what, f.median,
                f.p95, goal, ms.size());
}

double since(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

int run(int rounds) {
    std::shared_ptr<X11AXPlatform> platform = X11AXPlatform::connect(1);
    auto connection = XcbConnection::open();
    if (!platform || !connection) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    DesktopServices desktopServices(connection);
    auto x11 = desktopServices.desktop;
    auto displays = desktopServices.displays;
    auto workspace = std::make_shared<X11Workspace>(x11);
    auto desktop = DesktopHoverEnvironment::make(platform, 1, workspace);
    if (!desktop) {
        std::fprintf(stderr, "no desktop environment\n");
        return 1;
    }

    // The model over the real desktop; files and preferences in memory.
    QtScheduler scheduler;
    AXWindowOperations operations(platform);
    Services services = desktopServices.services(operations, scheduler);
    AppModel model(services);
    model.isAccessibilityTrusted = true;

    testing::XTermProgram xterm("80x24+200+200");
    const xcb_window_t window = xterm.window(*x11);
    const AXHoverTarget target{{static_cast<std::int32_t>(xterm.pid()), window},
                               Rect(210, 180, 14, 14)};

    // 1. Accepted answer -> painted palette, through the controller: the
    // hit test answers at once; the pointer rests on the region of a window.
    {
        auto watcher = std::make_shared<FakeDesktopWatcher>();
        watcher->setScreens(displays->screens());
        WindowListEntry entry;
        entry.windowNumber = window;
        entry.ownerPID = xterm.pid();
        entry.ownerName = "XTerm";
        entry.bounds = Rect(200, 170, 600, 400);
        watcher->setWindowList(std::vector<WindowListEntry>{entry});
        const double primaryMaxY = displays->screens().front().frame.maxY();
        auto pointer = std::make_shared<FakePointerService>(Point{215, primaryMaxY - 185});
        HoverEnvironment env = desktop->environment;
        env.pointer = pointer;
        env.desktop = watcher;
        env.globalEvents = nullptr;
        env.titleButtonLayout = [] {
            return TitleButtonLayout{{TitleButton::minimize},
                                     {TitleButton::close, TitleButton::maximize}};
        };
        QElapsedTimer answered;
        env.hitTest = [&](Point, AXTrafficLightButton, HoverEnvironment::Answer answer) {
            answered.start();
            answer(target);
        };
        HoverPalettePanel panel(desktop->capture, desktop->capture);
        PaintCounter painted;
        panel.installEventFilter(&painted);
        HoverPaletteController palette(env, panel.presenter([&] { return desktop->mapper(); }));
        palette.dwellInterval = 0;
        palette.gridProvider = [&] {
            model.refreshDisplayGeometry();
            return HoverPaletteController::Grids{*model.activeGrid, *model.availableGrids};
        };
        palette.onCommand = [](const AXHoverTarget&, const HoverPaletteCommand&) {};
        palette.start();
        const Point resting = pointer->state()->location;
        std::vector<double> ms;
        for (int i = 0; i < rounds + 3; ++i) {
            pointer->moveTo(resting);
            palette.tick();
            palette.tick();
            const int before = painted.paints;
            if (!palette.isPanelShown() || !runUntil([&] { return painted.paints > before; })) {
                std::fprintf(stderr, "the palette did not open\n");
                return 1;
            }
            connection->sync();
            if (i >= 3) { // the first openings warm the caches
                ms.push_back(since(answered));
            }
            pointer->moveTo({resting.x + 300, resting.y - 300}); // off the window's corner
            palette.dismiss();
            runUntil([&] { return !x11->isViewable(static_cast<xcb_window_t>(panel.winId())); });
        }
        print("accepted answer -> palette painted", ms, 30);
    }

    // 2. Pick -> the model's verified frame of xterm, alternating halves.
    {
        const Grid halves = Grid::columns("Halves", {1, 1}, {}, 1, GridGaps{});
        const auto cells = halves.cells(Rect(0, 0, 100, 64));
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            // The model reports every placement once the frame is verified.
            model.lastActionMessage = std::string();
            QElapsedTimer picked;
            picked.start();
            model.placeHoveredWindow(target, halves, {cells[i % 2].path}, "Halves", std::nullopt);
            if (!runUntil([&] { return !model.lastActionMessage->empty(); })) {
                std::fprintf(stderr, "no verified placement: %s\n",
                             model.lastActionMessage->c_str());
                return 1;
            }
            ms.push_back(since(picked));
        }
        print("pick -> verified placement of xterm", ms, 20);
    }

    if (std::getenv("PALETTE_BENCH_DETAIL")) {
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const auto image = desktop->capture->capture(Rect(0, 0, 1280, 1440));
            std::fprintf(stderr, "capture %.1f ms (%s)\n", since(t),
                         desktop->capture->usesSharedMemory() ? "shm" : "GetImage");
            t.start();
            const auto dock = desktop->placementEnvironment(platform).dockFrame();
            std::fprintf(stderr, "dock frame %.1f ms (%s)\n", since(t), dock ? "found" : "none");
        }
    }
    // 3 and 4. show(grid:) -> both panels painted; motion -> highlight.
    const Grid thirds = Grid::columns("Thirds", {1, 1, 1}, {}, 1, GridGaps{});
    for (const bool withCompositor : {false, true}) {
        std::unique_ptr<testing::ChildProcess> compositor;
        if (withCompositor) {
            compositor =
                std::make_unique<testing::ChildProcess>(std::vector<std::string>{"xcompmgr"});
            runUntil([&] { return desktop->capture->isCompositing(); });
        }
        GridPlacementOverlayController overlay(desktop->placementEnvironment(platform));
        std::vector<double> shown;
        std::vector<double> hovered;
        for (int i = 0; i < rounds + 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            overlay.show(thirds);
            if (std::getenv("PALETTE_BENCH_DETAIL")) {
                std::fprintf(stderr, "show() returned after %.1f ms\n", since(timer));
            }
            std::vector<std::unique_ptr<PaintCounter>> counters;
            for (GridPlacementPanel* panel : overlay.panels()) {
                counters.push_back(std::make_unique<PaintCounter>());
                panel->installEventFilter(counters.back().get());
            }
            runUntil([&] {
                return std::all_of(counters.begin(), counters.end(),
                                   [](const auto& c) { return c->paints > 0; });
            });
            connection->sync();
            if (i >= 3) {
                shown.push_back(since(timer));
            }
            // Motion from the first cell into the second.
            GridPlacementPanel* panel = overlay.panels().front();
            for (const std::size_t cell : {std::size_t{0}, std::size_t{1}}) {
                const Point at = panel->cells()[cell].frame.center();
                const QPointF local(at.x, panel->frame().height() - at.y);
                const int before = counters.front()->paints;
                timer.start();
                QMouseEvent motion(QEvent::MouseMove, local, panel->mapToGlobal(local),
                                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(panel, &motion);
                runUntil([&] { return counters.front()->paints > before; });
                connection->sync();
                if (i >= 3 && cell == 1) {
                    hovered.push_back(since(timer));
                }
            }
            overlay.dismiss();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        print(withCompositor ? "show(grid) -> both panels painted, xcompmgr"
                             : "show(grid) -> both panels painted, no compositor",
              shown, 50);
        print(withCompositor ? "motion -> highlight repainted, xcompmgr"
                             : "motion -> highlight repainted, no compositor",
              hovered, 8);
    }
    return 0;
}

} // namespace
} // namespace marvolan

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    return marvolan::run(rounds);
}
