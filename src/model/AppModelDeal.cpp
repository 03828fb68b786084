// Deal: the visible windows of the active display spread over the cells of
// its grid; again within two seconds, shifted by one more cell.

#include "core/MarvolanLog.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "model/WindowPlanning.h"

namespace marvolan {

namespace {

constexpr double kDealAgainSeconds = 2.0;

} // namespace

void AppModel::deal() {
    if (!*isAccessibilityTrusted) {
        if (permissionGrantedHandler) {
            permissionGrantedHandler();
        }
        return;
    }
    if (demoDealHandler && demoDealHandler()) {
        lastActionMessage = "Dealt the three practice windows";
        return;
    }
    // The windows are listed on workers while the displays are refreshed here:
    // the listing reads nothing the refresh changes. A Deal that then finds
    // no screen or grid leaves it to finish unused.
    auto listing = std::make_shared<std::optional<WindowListing>>();
    if (services_.windowOperations) {
        listing->emplace(windowOperations().visibleWindows(applicationDescriptors()));
    }
    const auto all = refreshedScreens();
    const auto active = activeScreen(all);
    const auto screen = active ? std::optional(all[*active]) : std::nullopt;
    if (!screen || !*activeGrid) {
        return;
    }
    const Date started = now();
    if (lastDealDate &&
        started.secondsSinceReferenceDate - lastDealDate->secondsSinceReferenceDate <=
            kDealAgainSeconds) {
        ++dealRotation;
    } else {
        dealRotation = 0;
    }
    lastDealDate = started;
    spawn([this, screen = *screen, grid = **activeGrid,
           listing](TaskContext ctx) -> QCoro::Task<void> {
        co_await performDeal(ctx, screen, grid, std::move(*listing));
    });
}

QCoro::Task<void> AppModel::performDeal(TaskContext ctx, ScreenInfo screen, Grid grid,
                                        std::optional<WindowListing> listing) {
    // Read when the task begins, so Deals asked in one turn all see every
    // increment.
    const std::int64_t rotation = dealRotation;
    const auto started = scheduler().now();
    std::vector<WindowState> windows;
    if (listing) {
        windows = co_await std::move(*listing);
        if (!ctx.proceed()) {
            co_return;
        }
    }
    const auto all = screens();
    const auto index = indexOf(screen, all);
    if (!index) {
        co_return; // the display went away meanwhile
    }
    const auto cells = WindowPlanning::insetCells(placementCells(grid, *index, all), grid.gaps);
    const auto plan = WindowPlanning::planDeal(windows, operationArea(*index, all), cells, rotation,
                                               *appRules, *displayClass);
    const auto results = co_await applyRequests(ctx, WindowPlanning::dealRequests(plan));
    if (!ctx.proceed()) {
        co_return;
    }
    if (auto record =
            WindowPlanning::dealRecord(plan, results, rotation, services_.uuids(), now())) {
        recordMutation(std::move(*record));
    }
    const auto count = static_cast<std::int64_t>(WindowPlanning::successfulKeys(results).size());
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(scheduler().now() - started, Scheduler::Duration::zero()));
    lastActionMessage = WindowPlanning::dealMessage(count, elapsed.count());
    MarvolanLog::info(*lastActionMessage, MarvolanLogCategory::layout);
}

} // namespace marvolan
