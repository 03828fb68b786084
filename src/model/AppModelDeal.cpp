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
    // The windows and the Dock are read on workers while the displays are
    // refreshed here: those readings depend on nothing the refresh changes. A
    // Deal that then finds no screen or grid leaves them to finish unused.
    auto readings = std::make_shared<EarlyReadings>();
    readings->begun = scheduler().now() - commandDelay_;
    if (services_.windowOperations) {
        readings->listing.emplace(
            windowOperations().visibleWindowListing(applicationDescriptors()));
        if (*useSpaceBesideDock) {
            readings->dock.emplace(windowOperations().dockFrameAside());
        }
    }
    const auto all = refreshedScreens();
    const auto active = activeScreen(all);
    if (!active || !*activeGrid) {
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
    spawn([this, all, index = *active, grid = **activeGrid,
           readings](TaskContext ctx) -> QCoro::Task<void> {
        co_await performDeal(ctx, all, index, grid, readings);
    });
}

QCoro::Task<void> AppModel::performDeal(TaskContext ctx, std::vector<ScreenInfo> all,
                                        std::size_t index, Grid grid,
                                        std::shared_ptr<EarlyReadings> readings) {
    // Read when the task begins, so Deals asked in one turn all see every
    // increment.
    const std::int64_t rotation = dealRotation;
    // The time covers the inventory, which began with the command.
    const auto started = readings->begun;
    std::vector<WindowState> windows;
    ListingToken listed;
    if (readings->listing) {
        AXWindowListing listing = co_await std::move(*readings->listing);
        if (!ctx.proceed()) {
            co_return;
        }
        windows = std::move(listing.windows);
        listed = listing.token;
    }
    std::optional<Rect> dockFrame;
    if (readings->dock) {
        dockFrame = co_await std::move(*readings->dock);
        if (!ctx.proceed()) {
            co_return;
        }
    }
    // The screens and the Dock serve as read at the call: they were read
    // while the windows were being listed, as current as the list.
    const auto cells = WindowPlanning::insetCells(
        targeting::placementCells(grid, index, all, placementOptions(dockFrame)), grid.gaps);
    const auto plan = WindowPlanning::planDeal(windows, operationArea(index, all), cells, rotation,
                                               *appRules, *displayClass);
    // Planned from this listing alone: the batch may start from what it read.
    const auto results = co_await applyRequests(ctx, WindowPlanning::dealRequests(plan), listed);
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
