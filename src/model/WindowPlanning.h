#pragma once

// The pure half of the model's window operations: which windows take part,
// where each one goes, which requests go to the accessibility layer and what
// the undo record holds once the answers are in. The model's operations are
// thin asynchronous shells around these functions, so every decision here can
// be checked with plain tables.

#include "ax/AXWindowInventory.h"
#include "core/AppRule.h"
#include "core/AppWindowTiling.h"
#include "core/DealEngine.h"
#include "core/DisplayDescriptor.h"
#include "core/Grid.h"
#include "core/UndoStack.h"
#include "core/WindowLimit.h"
#include "core/WindowState.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace marvolan {

// The fixed operation names stored in undo records.
namespace OperationName {
inline constexpr const char* palettePlacement = "Palette placement";
inline constexpr const char* popUpController = "Pop-Up Controller";
inline constexpr const char* moveToDisplay = "Move to Display";
inline constexpr const char* fill = "Fill";
inline constexpr const char* macOSCentre = "macOS Centre";
inline constexpr const char* displayCentre = "Display Centre";
inline constexpr const char* deal = "Deal";
inline constexpr const char* dealAgain = "Deal Again";
inline constexpr const char* sweep = "Sweep";
inline constexpr const char* sweepOthers = "Sweep Others";
inline constexpr const char* arrangeAppWindows = "Arrange App Windows";
} // namespace OperationName

namespace WindowPlanning {

inline constexpr double kCascadeOffset = 24;

// ---- Shared ---------------------------------------------------------------

// The width limit of an application's windows: the first rule with exactly
// that identifier when it sets one (a first rule without a limit passes on, a
// later rule is never read), else the built-in limit, else the class default.
// Nothing when the class default is unlimited: Deal then does not fit at all,
// while Sweep and Fill still fit with WindowLimit::none().
std::optional<WindowLimit> widthLimit(const std::vector<AppRule>& rules,
                                      std::string_view bundleIdentifier, DisplayClass displayClass);

// The first rule with exactly this identifier; later ones are never read.
const AppRule* firstRule(const std::vector<AppRule>& rules, std::string_view bundleIdentifier);

// The area an operation lays out in: the screen's usable area, or its union
// with the picture-by-picture partner's when the canvas is in use.
Rect operationArea(const Rect& usableArea, const std::optional<Rect>& partnerUsableArea);

// Keys of the answers without error text.
std::unordered_set<WindowKey> successfulKeys(const std::vector<AXMutationResult>& results);

// The answers in the order of the requests, matched by key: batches answer
// process by process in finishing order. Each answer is used once; a request
// without one gets nothing.
std::vector<std::optional<AXMutationResult>>
resultsInRequestOrder(const std::vector<AXMutationRequest>& requests,
                      const std::vector<AXMutationResult>& results);

// A request that moves one window and leaves its minimized state alone.
AXMutationRequest frameRequest(const WindowKey& key, const Rect& frame);

// ---- One-window operations -----------------------------------------------

// The record of a one-window change: the window's key and the frames as the
// layer read them before the write and after it.
WindowMutation oneWindowRecord(const WindowKey& key, const AXFrameMutation& change,
                               const std::string& operation, const Uuid& id, Date date);

// The window keeps its share of the usable area on the other screen, never
// larger than that area and clamped inside it. Nothing when either area has no
// positive width and height.
std::optional<Rect> moveToDisplayFrame(const Rect& window, const Rect& source, const Rect& target);

// Fill: the window fitted into the area under the limit, centred.
Rect fillFrame(const Rect& window, const Rect& area, const WindowLimit& limit);

// Centre: the window, no larger than the area, in the middle across and at
// 0.4 (with the bias) or 0.5 of the free height down.
Rect centreFrame(const Rect& window, const Rect& area, bool macOSBias);

// ---- Deal -----------------------------------------------------------------

// Whether Deal may move the window: centre on the area, not on the built-in
// ignore list, and not left out or ignored by the application's first rule.
bool isDealEligible(const WindowState& window, const Rect& area, const std::vector<AppRule>& rules);

// Each cell's frame inset by half the inner gap on every side.
std::vector<ResolvedCell> insetCells(std::vector<ResolvedCell> cells, const GridGaps& gaps);

// The Deal's assignments, each target fitted under the window's width limit
// inside its cell (or the cell itself when no limit applies).
std::vector<DealAssignment> planDeal(const std::vector<WindowState>& windows, const Rect& area,
                                     const std::vector<ResolvedCell>& cells, std::int64_t rotation,
                                     const std::vector<AppRule>& rules, DisplayClass displayClass);

std::vector<AXMutationRequest> dealRequests(const std::vector<DealAssignment>& plan);

// The Deal's record: the windows that answered without error, before with the
// inventory frame, after with the requested frame. Nothing when none did.
std::optional<WindowMutation> dealRecord(const std::vector<DealAssignment>& plan,
                                         const std::vector<AXMutationResult>& results,
                                         std::int64_t rotation, const Uuid& id, Date date);

// Whole milliseconds between two readings of a monotonic clock, never negative.
std::int64_t elapsedMilliseconds(std::chrono::steady_clock::time_point start,
                                 std::chrono::steady_clock::time_point end);

std::string dealMessage(std::int64_t count, std::int64_t milliseconds);

// ---- Sweep ----------------------------------------------------------------

struct SweepPlan {
    std::vector<WindowState> candidates; // front to back; the first is kept
    Rect keptTarget;
    std::vector<AXMutationRequest> requests;
};

// The windows of the display that Sweep handles, front to back: centre on the
// area and not ignored. The first is kept: fitted into the area under its
// width limit (unlimited when the class has none), or left where it is.
// Nothing when no window qualifies.
std::optional<SweepPlan> planSweep(const std::vector<WindowState>& windows, const Rect& area,
                                   const std::function<bool(const WindowState&)>& isIgnored,
                                   bool keepFocusedInPlace, const std::vector<AppRule>& rules,
                                   DisplayClass displayClass);

// The Sweep's record over the windows that answered without error: the kept
// one with its target frame, the others minimized. Nothing when none answered
// without error: an empty record would only push a real entry out.
std::optional<WindowMutation> sweepRecord(const SweepPlan& plan,
                                          const std::vector<AXMutationResult>& results,
                                          bool keepFocusedInPlace, const Uuid& id, Date date);

// The windows swept away: those that answered without error, the kept one not
// counted.
std::int64_t sweptCount(const SweepPlan& plan, const std::vector<AXMutationResult>& results);

std::string sweepMessage(std::int64_t count);

// ---- Arranging one application's windows ----------------------------------

// The window that anchors the arrangement: the one with the given key, else
// the first (front) one. Nothing for an empty list.
std::optional<std::size_t> arrangementAnchor(const std::vector<WindowState>& windows,
                                             const WindowKey& anchor);

// Grid arrangement: the windows dealt over the cells without rotation, the
// anchor window first.
std::vector<AXMutationRequest> gridArrangementRequests(const std::vector<WindowState>& windows,
                                                       std::size_t anchor,
                                                       const std::vector<ResolvedCell>& cells);

// Tiled arrangement: window i takes frame i, front to back, up to the shorter
// list.
std::vector<AXMutationRequest> tiledArrangementRequests(const std::vector<WindowState>& windows,
                                                        const std::vector<Rect>& frames);

// The record of the windows that moved (an answer with a frame change, error
// or not), in request order. Nothing when none moved.
std::optional<WindowMutation> arrangementRecord(const std::vector<AXMutationRequest>& requests,
                                                const std::vector<AXMutationResult>& results,
                                                const std::string& bundleIdentifier, const Uuid& id,
                                                Date date);

std::int64_t movedCount(const std::vector<AXMutationResult>& results);

std::string arrangementMessage(std::int64_t count, const std::string& applicationName);

// ---- Undo -----------------------------------------------------------------

// The requests that put the saved windows back. Every saved window whose key is
// still live takes that window first; only the others fall back, in saved
// order, to the first unused live window of the same application with the
// same title (an empty saved title accepts any), else to their own key. Each
// live window is moved at most once.
std::vector<AXMutationRequest> restoreRequests(const std::vector<WindowState>& saved,
                                               const std::vector<WindowState>& live);

// "<name> — <succeeded>/<answered>".
std::string restoreMessage(const std::string& name, const std::vector<AXMutationResult>& results);

} // namespace WindowPlanning

} // namespace marvolan
