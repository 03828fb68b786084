// What the palette and the placement overlay cost a user on a real desktop
// (run inside scripts/x11-session): from an accepted answer of the hit test to
// the painted palette; from a pick to the model's verified frame of xterm;
// from show(grid:) to both monitors' painted panels, without and with a
// compositor; from a pointer motion over a panel to the repainted highlight,
// each until an observer reads it back from the screen.
// Median and 95th percentile of each. Goals: 30 ms, 20 ms, 50 ms, 8 ms.
// "shared" wires the connections as the application does (the main thread's
// one for the panels' requests and events, the workers' one for the model and
// the hit tests); "own" gives each part a connection of its own.
//
//   marvolan-palette-bench [ROUNDS] [shared|own]   (default 50 shared)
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

int run(int rounds, bool shared) {
    auto connection = XcbConnection::open();
    auto mainThread = shared ? XcbConnection::open() : nullptr;
    if (!connection || (shared && !mainThread)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    DesktopServices desktopServices(connection);
    std::shared_ptr<X11AXPlatform> platform =
        shared ? X11AXPlatform::over(connection, 1, desktopServices.share)
               : X11AXPlatform::connect(1);
    if (!platform) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    std::printf("connections: %s\n", shared ? "shared as the application's" : "one per part");
    auto x11 = desktopServices.desktop;
    auto displays = desktopServices.displays;
    auto workspace = std::make_shared<X11Workspace>(x11);
    auto desktop = DesktopHoverEnvironment::make(platform, 1, workspace, mainThread);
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
    // 3 and 4. show(grid:) -> both panels on screen; motion -> highlight on
    // screen. "On screen" is what an observer reads back from the root window
    // (the compositor's output when one runs), pixel by pixel: each measure
    // ends when probe pixels hold the colours the finished state shows, and
    // starts only once the screen has settled from the step before.
    const Grid thirds = Grid::columns("Thirds", {1, 1, 1}, {}, 1, GridGaps{});
    X11ScreenCapture observer(connection, false);
    const auto warp = [&](QPoint root) {
        xcb_warp_pointer(connection->raw(), XCB_WINDOW_NONE, connection->root(), 0, 0, 0, 0,
                         static_cast<std::int16_t>(root.x()), static_cast<std::int16_t>(root.y()));
        connection->flush();
    };
    // Lets the panels, the server and the compositor finish (warm-up only).
    const auto settle = [&] {
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        connection->sync();
    };
    struct Probe {
        QPoint root;
        std::uint32_t expected = 0;
    };
    // The probes' pixels now, with one request for probes on one row (all of
    // them here: the centres of cells of one height), so that watching the
    // screen costs the server and the measure little.
    const auto pixels = [&](const std::vector<Probe>& probes) {
        std::vector<std::uint32_t> result(probes.size(), 0xffffffff);
        const auto scan = [&](QPoint origin, int width, std::size_t first, std::size_t last) {
            const auto image = observer.capture(Rect(origin.x(), origin.y(), width, 1));
            for (std::size_t j = first; j < last; ++j) {
                const auto at = 4 * static_cast<std::size_t>(probes[j].root.x() - origin.x());
                if (image && image->pixels.size() >= at + 3) {
                    result[j] = image->pixels[at] | image->pixels[at + 1] << 8 |
                                image->pixels[at + 2] << 16;
                }
            }
        };
        const bool oneRow = std::all_of(probes.begin(), probes.end(), [&](const Probe& p) {
            return p.root.y() == probes.front().root.y();
        });
        if (oneRow && !probes.empty()) {
            const auto [low, high] = std::minmax_element(
                probes.begin(), probes.end(),
                [](const Probe& a, const Probe& b) { return a.root.x() < b.root.x(); });
            scan(low->root, high->root.x() - low->root.x() + 1, 0, probes.size());
        } else {
            for (std::size_t i = 0; i < probes.size(); ++i) {
                scan(probes[i].root, 1, i, i + 1);
            }
        }
        return result;
    };
    const auto showing = [&](const std::vector<Probe>& probes) {
        std::vector<std::uint32_t> seen;
        const auto holds = [&] {
            seen = pixels(probes);
            for (std::size_t i = 0; i < probes.size(); ++i) {
                if (seen[i] != probes[i].expected) {
                    return false;
                }
            }
            return true;
        };
        if (runUntil(holds)) {
            return true;
        }
        for (std::size_t i = 0; i < probes.size(); ++i) {
            std::fprintf(stderr, "at %d,%d: %06x, expected %06x\n", probes[i].root.x(),
                         probes[i].root.y(), seen[i], probes[i].expected);
        }
        return false;
    };
    const auto read = [&](std::vector<Probe> probes) {
        const auto seen = pixels(probes);
        for (std::size_t i = 0; i < probes.size(); ++i) {
            probes[i].expected = seen[i];
        }
        return probes;
    };
    for (const bool withCompositor : {false, true}) {
        std::unique_ptr<testing::ChildProcess> compositor;
        if (withCompositor) {
            compositor =
                std::make_unique<testing::ChildProcess>(std::vector<std::string>{"xcompmgr"});
            runUntil([&] { return desktop->capture->isCompositing(); });
        }
        GridPlacementOverlayController overlay(desktop->placementEnvironment(platform));
        // The centres of the first two cells of the left panel and of the
        // second cell of the right one, in root pixels; learnt at the first
        // showing, with the colours of each state.
        QPoint first, second, right;
        std::vector<Probe> bare, shown, hoverFirst, hoverSecond;
        std::vector<double> shownMs;
        std::vector<double> hoveredMs;
        for (int i = 0; i < rounds + 3; ++i) {
            const bool learning = i == 0;
            // Qt drops a motion to where it last saw the pointer: each round
            // moves to places of its own near the probes.
            const QPoint jitter(0, i % 7 - 3);
            if (!learning) {
                warp(first + jitter);
                if (!showing(bare)) {
                    std::fprintf(stderr,
                                 "the screen did not return to its state without the overlay\n");
                    return 1;
                }
            }
            QElapsedTimer timer;
            timer.start();
            overlay.show(thirds);
            if (overlay.panels().size() < 2) {
                std::fprintf(stderr, "the overlay did not show on both monitors\n");
                return 1;
            }
            if (learning) {
                const auto centre = [](GridPlacementPanel* panel, std::size_t cell) {
                    const Point at = panel->cells()[cell].frame.center();
                    return panel->mapToGlobal(QPointF(at.x, panel->frame().height() - at.y))
                        .toPoint();
                };
                first = centre(overlay.panels()[0], 0);
                second = centre(overlay.panels()[0], 1);
                right = centre(overlay.panels()[1], 1);
                overlay.dismiss();
                warp(first);
                settle();
                bare = read({{first}, {second}, {right}});
                overlay.show(thirds);
                warp(first + QPoint(1, 0));
                settle();
                shown = read({{second}, {right}});
                hoverFirst = read({{first}, {second}});
                warp(second);
                settle();
                hoverSecond = read({{first}, {second}});
                if (hoverSecond[0].expected == hoverFirst[0].expected ||
                    hoverSecond[1].expected == hoverFirst[1].expected ||
                    shown[0].expected == bare[1].expected) {
                    std::fprintf(stderr, "the probes do not tell the states apart\n");
                    return 1;
                }
                overlay.dismiss();
                continue;
            }
            if (!showing(shown)) {
                std::fprintf(stderr, "the overlay did not reach the screen\n");
                return 1;
            }
            if (i >= 3) {
                shownMs.push_back(since(timer));
            }
            // The pointer moves within the first cell: that highlight settles
            // first, then the pointer moves into the second cell.
            warp(first + jitter + QPoint(1, 0));
            if (!showing(hoverFirst)) {
                std::fprintf(stderr, "the first cell's highlight did not reach the screen\n");
                return 1;
            }
            timer.start();
            warp(second + jitter);
            if (!showing(hoverSecond)) {
                std::fprintf(stderr, "the second cell's highlight did not reach the screen\n");
                return 1;
            }
            if (i >= 3) {
                hoveredMs.push_back(since(timer));
            }
            overlay.dismiss();
        }
        print(withCompositor ? "show(grid) -> both panels on screen, xcompmgr"
                             : "show(grid) -> both panels on screen, no compositor",
              shownMs, 50);
        print(withCompositor ? "motion -> highlight on screen, xcompmgr"
                             : "motion -> highlight on screen, no compositor",
              hoveredMs, 8);
    }
    return 0;
}

} // namespace
} // namespace marvolan

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const bool shared = argc <= 2 || std::string(argv[2]) != "own";
    return marvolan::run(rounds, shared);
}
