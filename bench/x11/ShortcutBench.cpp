// Shortcut latency on the private X session: from a key press injected into
// the X server (XTEST, as a keyboard's would arrive) to the start of the
// model's action, here Deal asking for trust through the permission handler.
// The registry's grabs, its connection and the model's listener are the real
// ones; the other services are fakes. Goal: under 5 ms.
//
//   scripts/x11-session build/bench-x11/bench/x11/marvolan-shortcut-bench
#include "KeyInjection.h"
#include "common/OfflineServices.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "platform/fake/FakeUserDefaults.h"
#include "platform/x11/X11ShortcutRegistry.h"

#include <QCoreApplication>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace marvolan;

namespace {

using SteadyClock = std::chrono::steady_clock;
using bench::fakeKey;
using bench::keycodeOf;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    auto injector = XcbConnection::open();
    if (!injector) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    if (!bench::hasXTest(injector->raw())) {
        std::fprintf(stderr, "the X server has no XTEST\n");
        return 1;
    }
    FakeUserDefaults shortcutStorage;
    auto registry = X11ShortcutRegistry::open(shortcutStorage);
    // Everything else in memory; only the registry and the scheduler are real.
    bench::OfflineServices fakes;
    QtScheduler scheduler;
    Services services = fakes.services();
    services.shortcuts = registry.get();
    services.scheduler = &scheduler;
    AppModel model(services);
    std::optional<SteadyClock::time_point> started;
    model.permissionGrantedHandler = [&] { started = SteadyClock::now(); };
    model.startOperationShortcuts();
    QCoreApplication::processEvents();

    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(injector->raw());
    const xcb_keycode_t modifiers[] = {keycodeOf(symbols, XK_Control_L),
                                       keycodeOf(symbols, XK_Alt_L),
                                       keycodeOf(symbols, XK_Super_L)};
    const xcb_keycode_t d = keycodeOf(symbols, XK_d);
    xcb_key_symbols_free(symbols);
    for (const xcb_keycode_t code : modifiers) {
        fakeKey(injector->raw(), true, code);
    }
    injector->sync();

    constexpr int kRuns = 300;
    std::vector<double> latencies;
    for (int run = 0; run < kRuns; ++run) {
        started.reset();
        const SteadyClock::time_point sent = SteadyClock::now();
        fakeKey(injector->raw(), true, d);
        injector->flush();
        while (!started && SteadyClock::now() - sent < std::chrono::seconds(2)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        if (!started) {
            std::fprintf(stderr, "the press at run %d never arrived\n", run);
            return 1;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(*started - sent).count());
        fakeKey(injector->raw(), false, d);
        injector->sync();
        QCoreApplication::processEvents();
    }
    for (const xcb_keycode_t code : modifiers) {
        fakeKey(injector->raw(), false, code);
    }
    injector->sync();

    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[kRuns / 2];
    const double p95 = latencies[kRuns * 95 / 100];
    std::printf("shortcut latency, key press to action: median %.3f ms, p95 %.3f ms, max %.3f ms "
                "(goal under 5 ms)\n",
                median, p95, latencies.back());
    return p95 < 5.0 ? 0 : 2;
}
