// Arranging every window of one application on the display of one of them,
// over a grid's cells or tiled.

#include "model/AppModel.h"
#include "model/WindowOperations.h"
#include "model/WindowPlanning.h"
#include "platform/Workspace.h"

namespace marvolan {

// Spreads the resizable visible windows of one application over the display that holds an anchor
// window, either the hover target or the focused window. Both entry points give up without
// accessibility access, and otherwise spawn a task that ends in performArrangeApplicationWindows.
// That coroutine lists the windows, finds the anchor's display, plans one batch of requests,
// applies it and reports the result. Waits that are followed by more work are followed first by a
// ctx.proceed() check, so a task told to stop leaves the model alone.
void AppModel::arrangeApplicationWindows(const AXHoverTarget& target,
                                         const AppWindowLayout& layout) {
    if (!*isAccessibilityTrusted) {
        if (permissionGrantedHandler) {
            permissionGrantedHandler();
        }
        return;
    }
    // The key and layout are captured by value, because the references passed in need not outlive
    // the spawned task.
    spawn([this, key = target.key, layout](TaskContext ctx) -> QCoro::Task<void> {
        co_await performArrangeApplicationWindows(ctx, key, layout);
    });
}

void AppModel::arrangeFocusedApplicationWindows(const AppWindowLayout& layout) {
    if (!*isAccessibilityTrusted) {
        if (permissionGrantedHandler) {
            permissionGrantedHandler();
        }
        return;
    }
    if (!services_.windowOperations) {
        return;
    }
    spawn([this, layout](TaskContext ctx) -> QCoro::Task<void> {
        const auto window = co_await operatedWindow(ctx);
        if (!ctx.proceed()) {
            co_return;
        }
        if (!window) {
            lastActionMessage = "No resizable focused window was found";
            co_return;
        }
        co_await performArrangeApplicationWindows(ctx, window->key, layout);
    });
}

QCoro::Task<void> AppModel::performArrangeApplicationWindows(TaskContext ctx, WindowKey anchor,
                                                             AppWindowLayout layout) {
    if (shouldIgnore(anchor) || !services_.workspace || !services_.windowOperations) {
        co_return;
    }
    const auto application = services_.workspace->application(anchor.processIdentifier);
    if (!application || application->bundleIdentifier.empty()) {
        co_return;
    }
    std::vector<AXApplicationDescriptor> owner{
        {application->processIdentifier, application->bundleIdentifier}};
    const auto listed = co_await windowOperations().visibleWindows(std::move(owner));
    if (!ctx.proceed()) {
        co_return;
    }
    // Filtering comes before the anchor search, because the anchor index and the window count
    // given to the planner both refer to this reduced list. With five windows listed and two of
    // fixed size, the tiling is computed for three.
    std::vector<WindowState> windows;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(windows),
                 [](const WindowState& w) { return w.isResizable; });
    const auto anchorIndex = WindowPlanning::arrangementAnchor(windows, anchor);
    if (!anchorIndex) {
        co_return;
    }
    // The index found next is a position in this very list, so the cells, area and frames below
    // must be computed from the same copy.
    const auto all = screens();
    const auto index = targeting::screenContainingAXFrame(windows[*anchorIndex].frame, all);
    if (!index) {
        co_return;
    }
    std::vector<AXMutationRequest> requests;
    // A layout of the grid kind that carries no grid falls through to tiling.
    if (layout.kind == AppWindowLayout::Kind::grid && layout.layoutGrid) {
        requests = WindowPlanning::gridArrangementRequests(
            windows, *anchorIndex, placementCells(*layout.layoutGrid, *index, all));
    } else {
        auto frames = AppWindowTiling::frames(static_cast<std::int64_t>(windows.size()),
                                              operationArea(*index, all), 0, layout);
        requests = WindowPlanning::tiledArrangementRequests(
            windows,
            targeting::reclaimingDockSpace(std::move(frames), *index, all, placementOptions()));
    }
    const auto results = co_await applyRequests(ctx, requests);
    if (!ctx.proceed()) {
        co_return;
    }
    // The record is built from requests and results together, and there may be none to keep; the
    // message below is set in both cases.
    if (auto record = WindowPlanning::arrangementRecord(
            requests, results, application->bundleIdentifier, services_.uuids(), now())) {
        recordMutation(std::move(*record));
    }
    const std::string name = application->localizedName.empty() ? application->bundleIdentifier
                                                                : application->localizedName;
    lastActionMessage =
        WindowPlanning::arrangementMessage(WindowPlanning::movedCount(results), name);
}

} // namespace marvolan
