// Sweep: the other windows of the active display minimized and the frontmost
// one fitted (or left in place); the next Sweep puts them back.

#include "model/AppModel.h"
#include "model/WindowOperations.h"
#include "model/WindowPlanning.h"

namespace marvolan {

// Works as a switch whose state is sweepMutation: when it holds a record, the call restores those
// windows, and when it is empty, performSweep starts a new sweep. That coroutine lists the visible
// windows, finds the remembered screen again, plans the requests, applies them and stores the
// resulting record for the next call. The record is kept twice, once as the switch and once
// through recordMutation.
void AppModel::sweep(bool keepFocusedInPlace) {
    if (!*isAccessibilityTrusted) {
        if (permissionGrantedHandler) {
            permissionGrantedHandler();
        }
        return;
    }
    if (sweepMutation) {
        // Cleared before the restore runs: a Sweep asked meanwhile sweeps anew.
        WindowMutation record = std::move(*sweepMutation);
        sweepMutation.reset();
        // Saved straight after clearing, so the stored state no longer holds a record that is
        // already being restored.
        persistMutationState();
        spawn([this, record = std::move(record)](TaskContext ctx) -> QCoro::Task<void> {
            co_await restore(ctx, record, "Sweep restored");
        });
        return;
    }
    const auto all = screens();
    const auto active = activeScreen(all);
    const auto screen = active ? std::optional(all[*active]) : std::nullopt;
    if (!screen) {
        return;
    }
    spawn([this, screen = *screen, keepFocusedInPlace](TaskContext ctx) -> QCoro::Task<void> {
        co_await performSweep(ctx, screen, keepFocusedInPlace);
    });
}

QCoro::Task<void> AppModel::performSweep(TaskContext ctx, ScreenInfo screen,
                                         bool keepFocusedInPlace) {
    if (!services_.windowOperations) {
        co_return;
    }
    const auto windows = co_await windowOperations().visibleWindows(applicationDescriptors());
    if (!ctx.proceed()) {
        co_return;
    }
    const auto all = screens();
    // The wait for the window list may have seen displays change, so the screen is located again;
    // if it has gone, nothing is swept.
    const auto index = indexOf(screen, all);
    if (!index) {
        co_return;
    }
    const auto plan = WindowPlanning::planSweep(
        windows, operationArea(*index, all),
        [this](const WindowState& window) { return shouldIgnore(window.key); }, keepFocusedInPlace,
        *appRules, *displayClass);
    if (!plan) {
        co_return;
    }
    const auto results = co_await applyRequests(ctx, plan->requests);
    if (!ctx.proceed()) {
        co_return;
    }
    if (auto record = WindowPlanning::sweepRecord(*plan, results, keepFocusedInPlace,
                                                  services_.uuids(), now())) {
        // Copied first and moved on the next line; the other way round, sweepMutation would
        // receive an emptied record.
        sweepMutation = *record;
        recordMutation(std::move(*record));
    }
    lastActionMessage = WindowPlanning::sweepMessage(WindowPlanning::sweptCount(*plan, results));
}

} // namespace marvolan
