// Deal and its Undo end to end through the model, on the private X session,
// beside the bare batch of the same requests. 50 windows of 5 applications
// stand scattered on LEFT; Deal spreads them over a 10 x 5 grid (inventory,
// planning, the verified batch, the undo record written to the defaults file)
// and Undo puts them back (inventory of every window, matching, the batch).
// The bare batch is AXWindowInventory::apply with the requests the operation
// sent, from the same starting frames. Goal: each operation within 1.15x of
// its bare batch.
//
//   scripts/x11-session build/bench-x11/bench/x11/marvolan-deal-bench [rounds]
#include "TestClients.h"
#include "common/OfflineServices.h"
#include "model/AppModel.h"
#include "model/ConfigurationStore.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "model/WindowPlanning.h"
#include "platform/DesktopAXPlatform.h"
#include "platform/freedesktop/SettingsUserDefaults.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11Workspace.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace marvolan;
using namespace marvolan::testing;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kApplications = 5;
constexpr int kWindowsPerApplication = 10;

double millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The model over the session's real screens, pointer, applications and
// windows, its files in a temporary folder; only shortcuts, login item and the
// sync folder are stand-ins.
struct DesktopModel {
    QTemporaryDir folder;
    std::shared_ptr<XcbConnection> connection = XcbConnection::open();
    // The application's two connections share the struts' reading.
    std::shared_ptr<X11DesktopShare> share = std::make_shared<X11DesktopShare>();
    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<X11DisplayService> displays;
    std::unique_ptr<X11PointerService> pointer;
    std::unique_ptr<X11Workspace> workspace;
    std::unique_ptr<AXWindowOperations> windows;
    // Trust is set by hand: the bench times the operations, not the probe.
    bench::StandInServices standIns;
    std::unique_ptr<FileConfigurationStore> store;
    std::unique_ptr<SettingsUserDefaults> defaults;
    QtScheduler scheduler;
    std::unique_ptr<AppModel> model;

    bool open() {
        if (!connection || !folder.isValid()) {
            return false;
        }
        desktop = std::make_shared<X11Desktop>(connection, share);
        displays = std::make_shared<X11DisplayService>(desktop);
        pointer = std::make_unique<X11PointerService>(connection, displays);
        workspace = std::make_unique<X11Workspace>(desktop);
        windows = std::make_unique<AXWindowOperations>(DesktopAXPlatform::connect(share));
        store = std::make_unique<FileConfigurationStore>(folder.path(), standIns.sync);
        defaults = std::make_unique<SettingsUserDefaults>(folder.filePath("preferences.json"));
        Services services = standIns.services(scheduler, *displays, *pointer, *workspace, *windows);
        services.userDefaults = defaults.get();
        services.configurationStore = store.get();
        model = std::make_unique<AppModel>(services);
        model->isAccessibilityTrusted = true;
        return true;
    }

    // Runs the event loop until the model's message starts with the prefix.
    bool waitForMessage(const std::string& prefix) {
        QEventLoop loop;
        const auto done = [&] { return model->lastActionMessage->starts_with(prefix); };
        const Subscription watching = model->changed.subscribe([&] {
            if (done()) {
                loop.quit();
            }
        });
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        if (!done()) {
            loop.exec();
        }
        return done();
    }
};

struct Timings {
    std::vector<double> deal, dealApply, undo, undoApply, applications, inventory, refresh,
        undoWrite, fullHistoryWrite;
    int failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    DesktopModel d;
    if (!d.open()) {
        std::fprintf(stderr,
                     "marvolan-deal-bench: no X display (run it inside scripts/x11-session)\n");
        return 1;
    }
    // Scattered over LEFT, the pointer there too.
    std::vector<std::unique_ptr<TestWindowProgram>> programs;
    std::vector<WindowKey> keys;
    for (int a = 0; a < kApplications; ++a) {
        auto program = std::make_unique<TestWindowProgram>();
        for (int w = 0; w < kWindowsPerApplication; ++w) {
            char spec[96];
            std::snprintf(spec, sizeof spec, "%d %d 300 200 class=app%d,App%d", 40 + 60 * w,
                          40 + 200 * a, a, a);
            keys.push_back(
                {program->pid(),
                 program->open(std::string("w").append(std::to_string(w)), spec, *d.desktop)});
        }
        programs.push_back(std::move(program));
    }
    if (runProgram({"xdotool", "mousemove", "600", "700"}) != 0) {
        std::fprintf(stderr, "marvolan-deal-bench: xdotool failed\n");
        return 1;
    }
    d.model->refreshDisplayGeometry();
    const auto gridID = d.model->createCustomGrid("Bench", std::vector<double>(10, 1.0),
                                                  std::vector<double>(5, 1.0));
    d.model->selectGrid(*d.model->grid(*gridID));

    const auto apply = [&](std::vector<AXMutationRequest> requests) {
        const auto start = SteadyClock::now();
        const auto results =
            QCoro::waitFor(d.windows->apply(std::move(requests), EnhancedUIMode::disableEnable));
        const double elapsed = millisecondsSince(start);
        const bool all = std::all_of(results.begin(), results.end(),
                                     [](const AXMutationResult& r) { return r.succeeded(); });
        return all ? elapsed : NAN;
    };
    const auto requestsTo = [](const std::vector<WindowState>& states) {
        return WindowPlanning::restoreRequests(states, states);
    };

    Timings t;
    std::string dealt;
    for (int round = 0; round < rounds; ++round) {
        // Deal from the scattered frames, then its Undo back to them.
        auto start = SteadyClock::now();
        d.model->deal();
        if (!d.waitForMessage("Dealt ") || d.model->undoStack.mutations.empty()) {
            ++t.failures;
            continue;
        }
        const double deal = millisecondsSince(start);
        dealt = *d.model->lastActionMessage;
        const WindowMutation record = d.model->undoStack.mutations.back();
        start = SteadyClock::now();
        d.model->undo();
        if (!d.waitForMessage("Undid ")) {
            ++t.failures;
            continue;
        }
        const double undo = millisecondsSince(start);
        // The same requests bare, from the same frames.
        std::vector<AXMutationRequest> dealRequests;
        for (const WindowState& after : record.after) {
            dealRequests.push_back(WindowPlanning::frameRequest(after.key, after.frame));
        }
        const double dealApply = apply(std::move(dealRequests));
        const double undoApply = apply(requestsTo(record.before));
        if (std::isnan(dealApply) || std::isnan(undoApply) ||
            *d.model->lastActionMessage != "Undid " + record.operation + " — " +
                                               std::to_string(record.before.size()) + "/" +
                                               std::to_string(record.before.size())) {
            ++t.failures;
            continue;
        }
        // The parts of the Deal besides the batch, each by itself.
        start = SteadyClock::now();
        const auto applications = d.model->applicationDescriptors();
        t.applications.push_back(millisecondsSince(start));
        start = SteadyClock::now();
        (void)QCoro::waitFor(d.windows->visibleWindows(applications));
        t.inventory.push_back(millisecondsSince(start));
        start = SteadyClock::now();
        d.model->refreshDisplayGeometry();
        t.refresh.push_back(millisecondsSince(start));
        // The write of the Deal's record, which follows its message.
        d.model->undoStack.push(record);
        start = SteadyClock::now();
        d.model->persistMutationState();
        t.undoWrite.push_back(millisecondsSince(start));
        (void)d.model->undoStack.pop();
        d.model->persistMutationState();
        // The same write once the history is full: nine records of its size
        // written before it.
        for (int i = 0; i < 9; ++i) {
            WindowMutation older = record;
            older.id = Uuid::random();
            d.model->undoStack.push(std::move(older));
        }
        d.model->persistMutationState();
        WindowMutation newest = record;
        newest.id = Uuid::random();
        d.model->undoStack.push(std::move(newest));
        start = SteadyClock::now();
        d.model->persistMutationState();
        t.fullHistoryWrite.push_back(millisecondsSince(start));
        while (d.model->undoStack.pop()) {
        }
        d.model->persistMutationState();
        t.deal.push_back(deal);
        t.undo.push_back(undo);
        t.dealApply.push_back(dealApply);
        t.undoApply.push_back(undoApply);
    }

    const double deal = median(t.deal), dealApply = median(t.dealApply), undo = median(t.undo),
                 undoApply = median(t.undoApply);
    std::printf("%s: %zu windows of %d applications on a 10 x 5 grid, median of %zu rounds\n",
                d.desktop->windowManagerName().c_str(), keys.size(), kApplications, t.deal.size());
    std::printf("  last Deal: \"%s\"\n", dealt.c_str());
    std::printf("  Deal end to end                 %8.1f ms\n", deal);
    std::printf("  the same requests, bare apply   %8.1f ms\n", dealApply);
    std::printf("  Deal / bare apply               %8.2fx (goal: at most 1.15x)\n",
                deal / dealApply);
    std::printf("    the running applications      %8.1f ms\n", median(t.applications));
    std::printf("    the inventory of their windows%8.1f ms\n", median(t.inventory));
    std::printf("    the display refresh           %8.1f ms\n", median(t.refresh));
    std::printf("    the undo write (after the message) %5.1f ms\n", median(t.undoWrite));
    std::printf("      with the history full        %8.1f ms\n", median(t.fullHistoryWrite));
    std::printf("  Undo end to end                 %8.1f ms\n", undo);
    std::printf("  the same requests, bare apply   %8.1f ms\n", undoApply);
    std::printf("  Undo / bare apply               %8.2fx (goal: at most 1.15x)\n",
                undo / undoApply);
    if (t.failures > 0) {
        std::printf("  %d rounds left out: a window did not take its frame\n", t.failures);
    }
    return 0;
}
