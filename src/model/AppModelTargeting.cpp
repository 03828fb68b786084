// Placement targeting: the usable areas and cells window operations lay out
// in, the applications they leave alone, and the live state of one window.

#include "model/AppModel.h"
#include "model/WindowOperations.h"
#include "platform/Workspace.h"

#include <unistd.h>

namespace marvolan {

namespace {

// This program's identifier as the desktop names it.
constexpr const char* kOwnApplicationIdentifier = "app.marvolan.Marvolan";

} // namespace

// Reads the Dock's frame afresh on each call, so cells follow a Dock that has moved. With the
// setting on, services_.windowOperations has to be present, since it is dereferenced here.
targeting::PlacementOptions AppModel::placementOptions() {
    // The Dock is read only when its space may be used.
    return placementOptions(*useSpaceBesideDock ? services_.windowOperations->dockFrame()
                                                : std::nullopt);
}

// For callers that already hold a Dock frame; nothing is asked of the desktop, which lets it be
// const. The frame is dropped when the setting is off.
targeting::PlacementOptions AppModel::placementOptions(std::optional<Rect> dockFrame) const {
    targeting::PlacementOptions options;
    options.pbpCanvasEnabled = *pbpCanvasEnabled;
    options.useSpaceBesideDock = *useSpaceBesideDock;
    if (options.useSpaceBesideDock) {
        options.dockFrame = dockFrame;
    }
    return options;
}

std::vector<ResolvedCell> AppModel::placementCells(const Grid& grid, std::size_t screen,
                                                   const std::vector<ScreenInfo>& screens) {
    return targeting::placementCells(grid, screen, screens, placementOptions());
}

std::optional<Rect> AppModel::placementFrame(const std::vector<CellPath>& paths, const Grid& grid,
                                             std::size_t screen,
                                             const std::vector<ScreenInfo>& screens) {
    return targeting::placementFrame(paths, grid, screen, screens, placementOptions());
}

// Decided by the process that owns the window, so the windows of one process get the same answer.
bool AppModel::shouldIgnore(const WindowKey& key) const {
    return targeting::shouldIgnore(services_.workspace->application(key.processIdentifier),
                                   *appRules);
}

std::vector<AXApplicationDescriptor> AppModel::applicationDescriptors() const {
    return targeting::applicationDescriptors(services_.workspace->runningApplications(),
                                             kOwnApplicationIdentifier);
}

// Lists the windows of the owning process alone and picks the one with this key. The result is
// empty when the application has gone, has no identifier or no longer shows the window. It takes
// no TaskContext, so the caller has to ask ctx.proceed() after awaiting it.
QCoro::Task<std::optional<WindowState>> AppModel::windowState(WindowKey key) {
    const auto application = services_.workspace->application(key.processIdentifier);
    if (!application || application->bundleIdentifier.empty()) {
        co_return std::nullopt;
    }
    std::vector<AXApplicationDescriptor> one(1);
    one[0].processIdentifier = application->processIdentifier;
    one[0].bundleIdentifier = application->bundleIdentifier;
    const std::vector<WindowState> windows =
        co_await services_.windowOperations->visibleWindows(std::move(one));
    // Nothing of the model is touched after the wait: it may be gone.
    for (const WindowState& window : windows) {
        if (window.key == key) {
            co_return window;
        }
    }
    co_return std::nullopt;
}

// The process number settles it for this running instance. The identifier is compared as well, so
// a window of another process of the same program counts as its own too.
bool AppModel::isOwnWindow(const WindowKey& key) const {
    if (key.processIdentifier == ::getpid()) {
        return true;
    }
    const auto application = services_.workspace->application(key.processIdentifier);
    return application && application->bundleIdentifier == kOwnApplicationIdentifier;
}

// Prefers the focused window, unless it belongs to this program; then the window the user was
// likely working in is wanted.
QCoro::Task<std::optional<AXFocusedWindowSnapshot>> AppModel::operatedWindow(TaskContext ctx) {
    const auto focused = co_await windowOperations().focusedWindowSnapshot();
    // Also returns early when the task should not proceed, possibly with a window in hand, so
    // callers must check ctx.proceed() before they use the result.
    if (!ctx.proceed() || !focused || !isOwnWindow(focused->key)) {
        co_return focused;
    }
    const auto other = co_await frontmostOtherWindow(ctx);
    // When nothing else is showing, the program's own window is operated on after all.
    co_return other ? other : focused;
}

QCoro::Task<std::optional<AXFocusedWindowSnapshot>>
AppModel::frontmostOtherWindow(TaskContext ctx) {
    const auto windows = co_await windowOperations().visibleWindows(applicationDescriptors());
    if (!ctx.proceed()) {
        co_return std::nullopt;
    }
    // The first match is taken, so this depends on visibleWindows listing the frontmost windows
    // first.
    for (const WindowState& window : windows) {
        if (!isOwnWindow(window.key) && !shouldIgnore(window.key)) {
            co_return AXFocusedWindowSnapshot{window.key, window.frame};
        }
    }
    co_return std::nullopt;
}

// Gives the chosen window with its current frame, not the one it had when it was chosen. Without a
// choice it is the same as operatedWindow.
QCoro::Task<std::optional<AXFocusedWindowSnapshot>>
AppModel::windowToPlace(TaskContext ctx, std::optional<WindowKey> window) {
    if (!window) {
        co_return co_await operatedWindow(ctx);
    }
    // Asked of its process alone, so that one of this program's own windows,
    // chosen when nothing else showed, is found too.
    std::vector<AXApplicationDescriptor> owner{
        {window->processIdentifier, bundleIdentifier(*window)}};
    const auto windows = co_await windowOperations().visibleWindows(std::move(owner));
    if (!ctx.proceed()) {
        co_return std::nullopt;
    }
    // A chosen window that is no longer listed gives an empty result. There is no fallback to the
    // focused window, which would move one the user did not pick.
    for (const WindowState& state : windows) {
        if (state.key == *window) {
            co_return AXFocusedWindowSnapshot{state.key, state.frame};
        }
    }
    co_return std::nullopt;
}

} // namespace marvolan
