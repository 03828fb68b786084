// Window-set restore: a saved set's windows put back into their cells on the
// display it was captured on (else the active one), by hand, by name, or once
// the displays settled after a change or a wake.

#include "core/MarvolanLog.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "model/WindowSetPlan.h"
#include "platform/AppLauncher.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace marvolan {

namespace {

// How long a restore waits for the windows of its applications, and how often
// it looks for them meanwhile.
constexpr std::chrono::seconds kWindowWait{3};
constexpr std::chrono::milliseconds kWindowPoll{150};

void logLayout(const std::string& line) {
    MarvolanLog::info(line, MarvolanLogCategory::layout);
}

} // namespace

void AppModel::applyLayout(const std::string& name) {
    if (const auto index = layoutIndexNamed(*layouts, name)) {
        applyLayout((*layouts)[*index]);
        return;
    }
    lastActionMessage = "No layout named “" + name + "” was found";
}

void AppModel::handleDisplayConfigurationChange(bool isWake) {
    refreshDisplayGeometry();
    const auto index = layoutIndexForDisplayChange(*layouts, isWake);
    if (!index) {
        lastActionMessage = "Display configuration updated";
        return;
    }
    const Layout layout = (*layouts)[*index];
    logLayout("Restoring layout after display configuration settled: " + layout.name);
    applyLayout(layout);
}

std::optional<std::size_t> AppModel::matchedScreen(const Layout& layout,
                                                   const std::vector<ScreenInfo>& all) const {
    if (!layout.sourceDisplayFingerprint) {
        return std::nullopt;
    }
    std::vector<DisplayFingerprint> candidates;
    for (std::size_t i = 0; i < all.size(); ++i) {
        candidates.push_back(DisplayFingerprint::fromDisplay(
            screens::effectiveDescriptor(i, all, *pbpCanvasEnabled)));
    }
    const ScreenScores scores = scoreScreens(*layout.sourceDisplayFingerprint, candidates);
    for (std::size_t i = 0; i < all.size(); ++i) {
        logLayout("Display match for layout ‘" + layout.name + "’: " + all[i].localizedName +
                  " scored " + formattedScore(scores.scores[i]));
    }
    if (!scores.chosen) {
        logLayout("No display reached the 0.65 match threshold for layout ‘" + layout.name +
                  "’; using the active display");
    }
    return scores.chosen;
}

void AppModel::applyLayout(const Layout& layout) {
    // The Dock and the window list are read on workers while the screens are
    // read here; a restore that finds no screen leaves them to finish unused.
    auto readings = std::make_shared<EarlyReadings>();
    if (*useSpaceBesideDock) {
        readings->dock.emplace(windowOperations().dockFrameAside());
    }
    if (!layout.launchMissingApps) {
        readings->applications = layoutApplicationDescriptors(layout);
        readings->windows.emplace(windowOperations().visibleWindows(readings->applications));
    }
    const auto all = screens();
    auto target = matchedScreen(layout, all);
    if (!target) {
        target = activeScreen(all);
    }
    if (!target) {
        return;
    }
    // The display is fixed for the whole restore, as it was when asked.
    const DisplayDescriptor descriptor =
        screens::effectiveDescriptor(*target, all, *pbpCanvasEnabled);
    spawn([this, layout, all, index = *target, descriptor,
           readings](TaskContext ctx) -> QCoro::Task<void> {
        co_await restoreLayout(ctx, layout, all, index, descriptor, readings);
    });
}

void AppModel::launchMissingApplications(const Layout& layout) {
    std::set<std::string> running;
    for (const RunningApplication& application : services_.workspace->runningApplications()) {
        if (!application.bundleIdentifier.empty()) {
            running.insert(application.bundleIdentifier);
        }
    }
    for (const std::string& identifier : layoutApplications(layout)) {
        if (running.contains(identifier)) {
            continue;
        }
        const auto application = services_.launcher->application(identifier);
        if (!application) {
            MarvolanLog::error("Layout ‘" + layout.name + "’ could not find " + identifier +
                                   " to launch it",
                               MarvolanLogCategory::layout);
            continue;
        }
        if (const LaunchError failure = services_.launcher->launch(*application)) {
            MarvolanLog::error("Layout ‘" + layout.name + "’ could not launch " + identifier +
                                   ": " + *failure,
                               MarvolanLogCategory::layout);
        }
    }
}

std::vector<AXApplicationDescriptor>
AppModel::layoutApplicationDescriptors(const Layout& layout) const {
    const auto applications = layoutApplications(layout);
    auto descriptors = applicationDescriptors();
    // Only the set's applications: no other window can match an entry.
    std::erase_if(descriptors, [&](const AXApplicationDescriptor& application) {
        return std::find(applications.begin(), applications.end(), application.bundleIdentifier) ==
               applications.end();
    });
    return descriptors;
}

QCoro::Task<std::optional<ListedWindows>>
AppModel::windowsOfLayout(TaskContext ctx, const Layout& layout, EarlyReadings& readings) {
    const auto applications = layoutApplications(layout);
    // Monotonic: a restore after wake runs while the wall clock jumps.
    const auto deadline = scheduler().now() + kWindowWait;
    for (bool waited = false;; waited = true) {
        // Taken anew for every read: an application counts as running here
        // only once it maps a window, so a list taken before would never
        // include one just launched.
        ListedWindows listed;
        listed.waited = waited;
        if (!waited && readings.windows) {
            listed.applications = std::move(readings.applications);
            listed.windows = co_await std::move(*readings.windows);
        } else {
            listed.applications = layoutApplicationDescriptors(layout);
            listed.windows = co_await windowOperations().visibleWindows(listed.applications);
        }
        if (!ctx.proceed()) {
            co_return std::nullopt;
        }
        if (everyApplicationHasAWindow(applications, listed.windows)) {
            co_return listed;
        }
        co_await scheduler().sleep(kWindowPoll, ctx.token);
        if (!ctx.proceed()) {
            co_return std::nullopt;
        }
        if (scheduler().now() >= deadline) {
            co_return listed;
        }
    }
}

QCoro::Task<void> AppModel::restoreLayout(TaskContext ctx, Layout layout,
                                          std::vector<ScreenInfo> screens, std::size_t screen,
                                          DisplayDescriptor target,
                                          std::shared_ptr<EarlyReadings> readings) {
    if (layout.launchMissingApps) {
        launchMissingApplications(layout);
    }
    const auto listed = co_await windowsOfLayout(ctx, layout, *readings);
    std::optional<Rect> dockFrame;
    const bool dockRead = readings->dock.has_value();
    if (dockRead) {
        dockFrame = co_await std::move(*readings->dock);
        if (!ctx.proceed()) {
            co_return;
        }
    }
    if (!listed) {
        co_return;
    }

    // The grid the cells were saved in, adapted when the display is of
    // another class than the one the set was captured on.
    std::optional<Grid> baseGrid = layoutGrid(layout, configuration.grids);
    if (!baseGrid) {
        baseGrid = *activeGrid;
    }
    std::vector<ResolvedCell> cells;
    if (baseGrid) {
        Grid targetGrid = *baseGrid;
        const DisplayClass targetClass = DisplayClassifier::classify(target);
        if (targetClass != layout.sourceDisplayClass) {
            targetGrid = baseGrid->adapted(target, kMinUsableColumnWidth).grid;
            logLayout("Layout ‘" + layout.name + "’ remapped from " +
                      std::string(rawValue(layout.sourceDisplayClass)) + " to " +
                      std::string(rawValue(targetClass)) + " using grid " + targetGrid.name);
        }
        // The screens read at the call serve unless the restore waited for
        // windows, long enough for a display to come or go.
        const auto all = listed->waited ? this->screens() : screens;
        if (const auto index = indexOf(screens[screen], all)) {
            // So is the Dock read beside the list, unless the restore waited.
            cells = listed->waited || !dockRead
                        ? placementCells(targetGrid, *index, all)
                        : targeting::placementCells(targetGrid, *index, all,
                                                    placementOptions(dockFrame));
        }
    }

    const RestorePlan plan =
        planRestore(layout, listed->windows, ignoresWindows(listed->applications, *appRules), cells,
                    baseGrid ? &*baseGrid : nullptr);
    for (const std::string& line : plan.remapLines) {
        logLayout(line);
    }
    const auto results = co_await windowOperations().apply(plan.requests, *enhancedUIMode);
    if (!ctx.proceed()) {
        co_return;
    }
    const auto count = std::count_if(results.begin(), results.end(),
                                     [](const AXMutationResult& r) { return r.succeeded(); });
    const auto total = layout.ignoreMissingApps ? plan.requests.size() : layout.entries.size();
    lastActionMessage = restoredMessage(layout.name, static_cast<std::int64_t>(count),
                                        static_cast<std::int64_t>(total), plan.unmatched);
}

} // namespace marvolan
