// One-window operations: a pick in the hover palette or the placement
// overlay, the pop-up controller's and the numbered placements, moving to
// another display, fill, centre, full screen and the left half.

#include "ax/AXTargeting.h"
#include "core/DisplayDescriptor.h"
#include "core/MarvolanLog.h"
#include "core/ScreenCoordinates.h"
#include "model/AppModel.h"
#include "model/DisplayRefresh.h"
#include "model/WindowOperations.h"
#include "model/WindowPlanning.h"

namespace marvolan {

namespace {

// Works out a target frame for one window and has the window operations apply it. The public
// methods check what they can at once and then spawn a coroutine, which finds the window, reads
// the screens, computes the frame and sends the request; most paths end in applyDirectMutation,
// which records the change and sets lastActionMessage. After a wait, ctx.proceed() is asked before
// the model is touched again. Pop-up, numbered, centre and fill placements reserve a turn in
// placementTurns_ before they spawn, all under one key, so they run in the order they were asked
// for.
constexpr const char* kNoFocusedWindow = "No resizable focused window was found";
constexpr const char* kNoResponse = "The window did not respond";

// The screen whose frame overlaps the given one most; a later screen wins
// only with a larger area, so ties and no overlap give the first.
std::optional<std::size_t> screenOverlappingMost(const Rect& frame,
                                                 const std::vector<ScreenInfo>& screens) {
    if (screens.empty()) {
        return std::nullopt;
    }
    std::size_t best = 0;
    double bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect overlap = screens[i].frame.intersection(frame);
        const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        // Overlaps of 300 by 200 with the first screen and 500 by 200 with the second compare as
        // 60000 and 100000, so the second is taken.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

// The screen comes from screenFrame when one is given, otherwise from the place of the hovered
// button. The frame is settled here, before the turn is awaited, so a display change during the
// wait does not alter it.
void AppModel::placeHoveredWindow(const AXHoverTarget& target, const Grid& grid,
                                  const std::vector<CellPath>& paths, const std::string& name,
                                  std::optional<Rect> screenFrame) {
    const auto all = screens();
    std::optional<std::size_t> index;
    if (screenFrame) {
        index = screenOverlappingMost(*screenFrame, all);
    }
    if (shouldIgnore(target.key)) {
        return;
    }
    // Reached without an index when no screen frame was passed. The search stops at the first
    // visible area that holds the button's centre; a point outside all of them places nothing.
    if (!index) {
        const Point centre = target.buttonFrame.center();
        for (std::size_t i = 0; i < all.size() && !index; ++i) {
            if (targeting::axVisibleFrame(i, all).contains(centre)) {
                index = i;
            }
        }
    }
    if (!index || paths.empty()) {
        return;
    }
    const auto frame = placementFrame(paths, grid, *index, all);
    if (!frame) {
        return;
    }
    // Reserved before the coroutine starts, so that two quick picks for one window keep their
    // order. The key is the window itself, as the target is already known here.
    auto turn = std::make_shared<TurnQueue::Ticket>(placementTurns_.reserve(target.key));
    spawn(
        [this, key = target.key, frame = *frame, name, turn](TaskContext ctx) -> QCoro::Task<void> {
            co_await turn->turn();
            if (!ctx.proceed()) {
                co_return;
            }
            std::vector<AXMutationRequest> requests{WindowPlanning::frameRequest(key, frame)};
            const auto results = co_await applyRequests(ctx, std::move(requests));
            if (!ctx.proceed() || results.empty()) {
                co_return;
            }
            // One request was sent, so the first result is the answer to it. A result with neither
            // a frame nor an error leaves the message unchanged.
            const AXMutationResult& answer = results.front();
            if (answer.frameMutation) {
                recordMutation(WindowPlanning::oneWindowRecord(key, *answer.frameMutation,
                                                               OperationName::palettePlacement,
                                                               services_.uuids(), now()));
                lastActionMessage = "Window placed in " + name;
            } else if (answer.errorDescription) {
                lastActionMessage = *answer.errorDescription;
            }
        });
}

// The last step shared by the pop-up placement, the move to another display, centre and fill. Its
// parameters are taken by value because a coroutine may outlive the caller's variables while it
// waits. The operation's name goes into both the record and the message.
QCoro::Task<void> AppModel::applyDirectMutation(TaskContext ctx, AXFocusedWindowSnapshot snapshot,
                                                Rect target, std::string operation) {
    std::vector<AXMutationRequest> requests{WindowPlanning::frameRequest(snapshot.key, target)};
    const auto results = co_await applyRequests(ctx, std::move(requests));
    if (!ctx.proceed()) {
        co_return;
    }
    if (!results.empty() && results.front().frameMutation) {
        recordMutation(WindowPlanning::oneWindowRecord(snapshot.key, *results.front().frameMutation,
                                                       operation, services_.uuids(), now()));
        lastActionMessage = operation + " applied";
    } else if (!results.empty() && results.front().errorDescription) {
        lastActionMessage = *results.front().errorDescription;
    } else {
        // Covers an empty result list as well as a result that carries neither a frame nor an
        // error.
        lastActionMessage = kNoResponse;
    }
}

// The grid is copied at the time of the call, while the window and the screens are looked up when
// the turn comes. A later change of the active grid therefore does not affect a step already asked
// for.
void AppModel::placeFocusedWindow(const CellPath& path, std::optional<WindowKey> window) {
    if (!*activeGrid || !services_.windowOperations) {
        return;
    }
    // Which window will be operated on is not known until the turn comes, so these placements
    // queue under the shared kFocusedWindow key and not under a window's own.
    auto turn =
        std::make_shared<TurnQueue::Ticket>(placementTurns_.reserve(TurnQueue::kFocusedWindow));
    spawn([this, grid = **activeGrid, path, window, turn](TaskContext ctx) -> QCoro::Task<void> {
        co_await turn->turn();
        if (!ctx.proceed()) {
            co_return;
        }
        const auto snapshot = co_await windowToPlace(ctx, window);
        if (!ctx.proceed()) {
            co_return;
        }
        const auto all = screens();
        // A missing window and one of an ignored application both give no index. Together with a
        // window on no screen and a path the grid does not have, they end in the one check for a
        // missing frame below.
        const auto index = snapshot && !shouldIgnore(snapshot->key)
                               ? targeting::screenContainingAXFrame(snapshot->frame, all)
                               : std::nullopt;
        std::optional<Rect> frame;
        if (index) {
            for (const ResolvedCell& cell : placementCells(grid, *index, all)) {
                if (cell.path == path) {
                    frame = cell.frame;
                    break;
                }
            }
        }
        if (!frame) {
            lastActionMessage = kNoFocusedWindow;
            co_return;
        }
        // A frame is found only with an index, and an index only with a snapshot, so both can be
        // dereferenced here.
        co_await applyDirectMutation(ctx, *snapshot, *frame, OperationName::popUpController);
    });
}

// The display is the one active at the time of the call, not the one that holds the window. The
// index counts from 0 in the order placementCells returns the cells.
void AppModel::placeFocusedWindowInCell(std::int64_t index) {
    const auto all = screens();
    const auto active = activeScreen(all);
    // The screen is copied out of the list, because the list is read again after the waits and
    // this position may then belong to another display.
    const auto screen = active ? std::optional(all[*active]) : std::nullopt;
    if (!screen || !*activeGrid || !services_.windowOperations) {
        return;
    }
    auto turn =
        std::make_shared<TurnQueue::Ticket>(placementTurns_.reserve(TurnQueue::kFocusedWindow));
    spawn([this, grid = **activeGrid, screen = *screen, index,
           turn](TaskContext ctx) -> QCoro::Task<void> {
        co_await turn->turn();
        if (!ctx.proceed()) {
            co_return;
        }
        const auto window = co_await operatedWindow(ctx);
        if (!ctx.proceed()) {
            co_return;
        }
        if (!window) {
            lastActionMessage = kNoFocusedWindow;
            co_return;
        }
        const WindowKey key = window->key;
        const auto all = screens();
        // Finds the remembered screen in the fresh list; placementCells needs a position in the
        // list it is given.
        const auto screenIndex = indexOf(screen, all);
        if (!screenIndex) {
            co_return; // the screen went away meanwhile
        }
        const auto cells = placementCells(grid, *screenIndex, all);
        // Checked before the cast to an unsigned size, which would turn -1 into a huge number.
        // With six cells, 0 to 5 pass.
        if (index < 0 || index >= static_cast<std::int64_t>(cells.size())) {
            lastActionMessage = kNoFocusedWindow;
            co_return;
        }
        std::vector<AXMutationRequest> requests{
            WindowPlanning::frameRequest(key, cells[static_cast<std::size_t>(index)].frame)};
        const auto results = co_await applyRequests(ctx, std::move(requests));
        if (!ctx.proceed()) {
            co_return;
        }
        if (results.empty()) {
            lastActionMessage = kNoResponse;
        } else if (results.front().errorDescription) {
            lastActionMessage = *results.front().errorDescription;
        } else {
            // Users count cells from 1, so index 0 reads as cell 1.
            lastActionMessage = "Window placed in cell " + std::to_string(index + 1);
        }
    });
}

// Shared by the focused and the hovered move. The source display is derived from the window's
// present frame, so a window already on the destination is left alone, as is one whose destination
// has gone.
QCoro::Task<void> AppModel::moveWindow(TaskContext ctx, AXFocusedWindowSnapshot snapshot,
                                       ScreenInfo destination) {
    const auto all = screens();
    const auto target = indexOf(destination, all);
    const auto source = targeting::screenContainingAXFrame(snapshot.frame, all);
    if (!target || !source || *source == *target) {
        co_return;
    }
    // Both visible areas go in, so that the new frame can be worked out from where the window
    // stood in the old area.
    const auto frame =
        WindowPlanning::moveToDisplayFrame(snapshot.frame, targeting::axVisibleFrame(*source, all),
                                           targeting::axVisibleFrame(*target, all));
    if (!frame) {
        co_return;
    }
    co_await applyDirectMutation(ctx, snapshot, *frame, OperationName::moveToDisplay);
}

void AppModel::moveFocusedWindow(const ScreenInfo& screen) {
    if (!services_.windowOperations) {
        return;
    }
    spawn([this, screen](TaskContext ctx) -> QCoro::Task<void> {
        const auto snapshot = co_await operatedWindow(ctx);
        if (!ctx.proceed()) {
            co_return;
        }
        // A window of an ignored application is reported as if none had been found.
        if (!snapshot || shouldIgnore(snapshot->key)) {
            lastActionMessage = kNoFocusedWindow;
            co_return;
        }
        co_await moveWindow(ctx, *snapshot, screen);
    });
}

void AppModel::moveHoveredWindow(const AXHoverTarget& target, const ScreenInfo& screen) {
    if (shouldIgnore(target.key)) {
        return;
    }
    spawn([this, key = target.key, screen](TaskContext ctx) -> QCoro::Task<void> {
        // The hover target does not supply the window's frame to this method, so the live one is
        // asked for; moveWindow needs it to find the source display. A window that has closed ends
        // the move without a message.
        const auto state = co_await windowState(key);
        if (!ctx.proceed() || !state) {
            co_return;
        }
        co_await moveWindow(ctx, AXFocusedWindowSnapshot{key, state->frame}, screen);
    });
}

void AppModel::fillFocusedWindow(std::optional<WindowKey> window) {
    // An empty first argument selects fill; centring passes a bool, even when that bool is false.
    centreOrFill(std::nullopt, window);
}

void AppModel::centreFocusedWindow(bool macOSBias, std::optional<WindowKey> window) {
    centreOrFill(macOSBias, window);
}

// The optional bool carries three choices: empty fills, false centres on the display, true centres
// with the macOS bias. The window is the given one or, without one, whatever operatedWindow finds
// when the turn comes.
void AppModel::centreOrFill(std::optional<bool> centreWithBias, std::optional<WindowKey> window) {
    if (!services_.windowOperations) {
        return;
    }
    // Behind the pop-up's steps still under way: a Return right after a step
    // must fill the window where the step put it, not be overwritten by it.
    auto turn =
        std::make_shared<TurnQueue::Ticket>(placementTurns_.reserve(TurnQueue::kFocusedWindow));
    spawn([this, centreWithBias, window, turn](TaskContext ctx) -> QCoro::Task<void> {
        co_await turn->turn();
        if (!ctx.proceed()) {
            co_return;
        }
        const auto snapshot = co_await windowToPlace(ctx, window);
        if (!ctx.proceed()) {
            co_return;
        }
        const auto all = screens();
        const auto index = snapshot && !shouldIgnore(snapshot->key)
                               ? targeting::screenContainingAXFrame(snapshot->frame, all)
                               : std::nullopt;
        if (!index) {
            lastActionMessage = kNoFocusedWindow;
            co_return;
        }
        const Rect area = operationArea(*index, all);
        // Tests whether a value is present, not whether it is true, so centring without the bias
        // enters here too.
        if (centreWithBias) {
            co_await applyDirectMutation(
                ctx, *snapshot, WindowPlanning::centreFrame(snapshot->frame, area, *centreWithBias),
                *centreWithBias ? OperationName::macOSCentre : OperationName::displayCentre);
            co_return;
        }
        // Fill takes the class of the canvas it fills, which is the joined
        // one when the picture-by-picture canvas is on.
        const DisplayClass displayClass = DisplayClassifier::classify(
            screens::effectiveDescriptor(*index, all, *pbpCanvasEnabled));
        // Without a width rule for this application and display class the limit is none, and the
        // window may take the full area.
        const WindowLimit limit =
            WindowPlanning::widthLimit(*appRules, bundleIdentifier(snapshot->key), displayClass)
                .value_or(WindowLimit::none());
        co_await applyDirectMutation(ctx, *snapshot,
                                     WindowPlanning::fillFrame(snapshot->frame, area, limit),
                                     OperationName::fill);
    });
}

void AppModel::toggleFullScreen(const AXHoverTarget& target) {
    if (!services_.windowOperations) {
        return;
    }
    // The key is copied into the task because the target is a reference that may be gone by the
    // time the coroutine runs.
    spawn([this, key = target.key](TaskContext) -> QCoro::Task<void> {
        co_await windowOperations().toggleFullScreen(key);
    });
}

void AppModel::moveFocusedWindowLeftHalf() {
    if (!*isAccessibilityTrusted) {
        lastActionMessage = "Accessibility permission is needed";
        if (permissionGrantedHandler) {
            permissionGrantedHandler();
        }
        return;
    }
    const auto all = screens();
    if (all.empty()) {
        lastActionMessage = "No display is available";
        return;
    }
    if (!services_.windowOperations) {
        return;
    }
    // The frames are gathered before the task starts and passed along by value, so the whole move
    // uses the displays as they were at the call.
    std::vector<Rect> frames;
    for (const ScreenInfo& screen : all) {
        // Each screen is flipped about the same height, the first screen's maxY, which keeps the
        // frames in one common coordinate system. Flipping each about its own height would
        // misplace displays of other sizes.
        frames.push_back(ScreenCoordinates::flipped(screen.visibleFrame, all.front().frame.maxY()));
    }
    spawn([this, frames, mode = *enhancedUIMode](TaskContext ctx) -> QCoro::Task<void> {
        // With one of this program's own windows focused, the window the
        // user was working in moves instead.
        if (const auto focused = co_await windowOperations().focusedWindowSnapshot();
            !ctx.proceed()) {
            co_return;
        } else if (focused && isOwnWindow(focused->key)) {
            // The focused window is one of this program's own here. The failed proceed case was
            // handled in the first branch, which shares the variable with this one.
            const auto other = co_await frontmostOtherWindow(ctx);
            if (!ctx.proceed()) {
                co_return;
            }
            // With no other window to move, control falls through and the program's own focused
            // window is moved after all.
            if (other) {
                co_await moveToLeftHalf(ctx, *other, frames);
                co_return;
            }
        }
        const auto outcome = co_await windowOperations().moveFocusedWindowToLeftHalf(frames, mode);
        if (!ctx.proceed()) {
            co_return;
        }
        if (outcome.mutation) {
            lastActionMessage = "Window moved to the left half in " +
                                std::to_string(outcome.mutation->attempts) + " attempt(s)";
        } else {
            lastActionMessage = outcome.errorDescription;
            MarvolanLog::error(outcome.errorDescription, MarvolanLogCategory::ax);
        }
    });
}

// Does for a known window what moveFocusedWindowToLeftHalf does for the focused one, and words its
// success message the same way. A window on none of the displays is left as it is.
QCoro::Task<void> AppModel::moveToLeftHalf(TaskContext ctx, AXFocusedWindowSnapshot window,
                                           std::vector<Rect> displayFrames) {
    const auto display = AXTargeting::containingDisplay(window.frame, displayFrames);
    if (!display) {
        co_return;
    }
    std::vector<AXMutationRequest> requests{
        WindowPlanning::frameRequest(window.key, AXTargeting::leftHalf(*display))};
    const auto results = co_await applyRequests(ctx, std::move(requests));
    if (!ctx.proceed()) {
        co_return;
    }
    if (!results.empty() && results.front().frameMutation) {
        lastActionMessage = "Window moved to the left half in " +
                            std::to_string(results.front().frameMutation->attempts) + " attempt(s)";
        co_return;
    }
    // The result's own error is preferred; an empty list or a result without an error falls back
    // to the general text, so the log entry has content either way.
    const std::string error = !results.empty() && results.front().errorDescription
                                  ? *results.front().errorDescription
                                  : std::string(kNoResponse);
    lastActionMessage = error;
    MarvolanLog::error(error, MarvolanLogCategory::ax);
}

} // namespace marvolan
