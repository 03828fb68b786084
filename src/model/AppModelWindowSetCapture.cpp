// Window-set capture: the windows of the active display saved against the
// cells of its grid, by hand under a name or every 15 minutes into the list of
// recent arrangements, and the flags of saved sets.

#include "core/ActiveGridMemory.h"
#include "core/Json.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "model/WindowOperations.h"
#include "model/WindowSetPlan.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <chrono>

namespace marvolan {

namespace {

constexpr const char* kRecentLayoutsKey = "layouts.recent";
constexpr std::chrono::seconds kAutoCaptureInterval{900};

// "Recent 14:05": the time of day in the user's short format.
std::string recentCaptureName(const Date& now) {
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now.unixTime() * 1000.0));
    return "Recent " + QLocale::system().toString(local.time(), QLocale::ShortFormat).toStdString();
}

// Sets two flags of the saved set with this id, one published change each,
// then saves the document; nothing for an unknown id.
void setLayoutFlags(AppModel& model, const Uuid& id, bool Layout::*first, bool firstValue,
                    bool Layout::*second, bool secondValue) {
    const auto found = std::find_if(model.layouts->begin(), model.layouts->end(),
                                    [&](const Layout& layout) { return layout.id == id; });
    if (found == model.layouts->end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - model.layouts->begin());
    model.layouts.modify([&](std::vector<Layout>& layouts) { layouts[index].*first = firstValue; });
    model.layouts.modify(
        [&](std::vector<Layout>& layouts) { layouts[index].*second = secondValue; });
    model.persistConfiguration();
}

} // namespace

void AppModel::setLayoutAutomation(const Uuid& id, bool displayChange, bool wake) {
    setLayoutFlags(*this, id, &Layout::applyOnDisplayChange, displayChange, &Layout::applyOnWake,
                   wake);
}

void AppModel::setLayoutOptions(const Uuid& id, bool launchMissingApps, bool ignoreMissingApps) {
    setLayoutFlags(*this, id, &Layout::launchMissingApps, launchMissingApps,
                   &Layout::ignoreMissingApps, ignoreMissingApps);
}

QCoro::Task<std::optional<Layout>> AppModel::snapshotLayout(TaskContext ctx, std::string name) {
    const auto before = screens();
    const auto active = activeScreen(before);
    if (!active || !*activeGrid) {
        co_return std::nullopt;
    }
    const ScreenInfo screen = before[*active];
    const Grid grid = **activeGrid;
    const Rect captureArea = operationArea(*active, before);
    const auto applications = applicationDescriptors();
    const auto windows = co_await windowOperations().visibleWindows(applications);
    if (!ctx.proceed()) {
        co_return std::nullopt;
    }
    // The screen as it stands after the wait; a screen gone meanwhile has
    // nothing left to capture.
    const auto after = screens();
    const auto index = indexOf(screen, after);
    if (!index) {
        co_return std::nullopt;
    }
    Layout layout;
    layout.id = services_.uuids();
    layout.name = std::move(name);
    layout.sourceDisplayClass = *displayClass;
    layout.sourceDisplayFingerprint = DisplayFingerprint::fromDisplay(
        screens::effectiveDescriptor(*index, after, *pbpCanvasEnabled));
    layout.sourceSpaceID = std::string(kCurrentVisibleSpaceID);
    layout.entries = capturedEntries(windows, captureArea, ignoresWindows(applications, *appRules),
                                     placementCells(grid, *index, after), grid.id);
    layout.ignoreMissingApps = true;
    co_return layout;
}

void AppModel::captureLayout(const std::string& name) {
    spawn([this, name](TaskContext ctx) -> QCoro::Task<void> {
        auto layout = co_await snapshotLayout(ctx, name);
        if (!ctx.proceed() || !layout) {
            co_return;
        }
        const auto count = static_cast<std::int64_t>(layout->entries.size());
        layouts.modify([&](std::vector<Layout>& list) { list.push_back(std::move(*layout)); });
        persistConfiguration();
        lastActionMessage =
            "Saved layout “" + name + "” with " + std::to_string(count) + " windows";
    });
}

void AppModel::startAutoCapture() {
    cancelAndClear(autoCaptureTask);
    autoCaptureTask = spawn([this](TaskContext ctx) -> QCoro::Task<void> {
        while (!ctx.isCancelled()) {
            // An interrupted sleep goes on to the checks all the same.
            co_await scheduler().sleep(kAutoCaptureInterval, ctx.token);
            if (!ctx.proceed()) {
                co_return;
            }
            auto layout = co_await snapshotLayout(ctx, recentCaptureName(now()));
            if (!ctx.proceed()) {
                co_return;
            }
            if (layout) {
                recordRecentArrangement(std::move(*layout));
            }
        }
    });
}

void AppModel::recordRecentArrangement(Layout capture) {
    recentArrangements = withRecentCapture(*recentArrangements, std::move(capture));
    try {
        services().userDefaults->setValue(kRecentLayoutsKey,
                                          DefaultsData{writeCompact(toJson(*recentArrangements))});
    } catch (const std::exception&) {
        // A list that cannot be encoded leaves the stored one as it was.
    }
}

} // namespace marvolan
