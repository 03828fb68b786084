/*
 * Plans where windows go and, once the accessibility layer has answered, turns the answers into
 * undo records and messages. A caller passes window lists, areas and rules to a planning function,
 * sends the resulting requests, then hands the same plan or requests back with the answers. That
 * plan has to stay unchanged in between, because the Deal and Sweep records take their frames from
 * it and not from the answers. Plans and answers are joined by window key, as answers may come
 * back in another order. Nothing is kept between calls.
 */
#include "model/WindowPlanning.h"

#include "core/GeometryProfile.h"

#include <algorithm>
#include <limits>

namespace marvolan::WindowPlanning {

namespace {

// Shared by Fill, Deal and Sweep, so all three shrink and centre a window alike. The caller's
// limit applies to the width; the second limit is fixed at none.
Rect fitted(const Rect& window, const Rect& target, const WindowLimit& limit) {
    return WindowConstrainer::constrain(window, target, limit, WindowLimit::none(),
                                        WindowAnchor::centre, std::nullopt);
}

// moveToDisplayFrame divides by the source's width and height, so this check has to come before
// that arithmetic. A NaN size fails the comparisons and is turned away too.
bool hasPositiveArea(const Rect& r) {
    return !r.isNull() && r.width() > 0 && r.height() > 0;
}

} // namespace

// ---- Shared ---------------------------------------------------------------

const AppRule* firstRule(const std::vector<AppRule>& rules, std::string_view bundleIdentifier) {
    auto it = std::find_if(rules.begin(), rules.end(),
                           [&](const AppRule& rule) { return rule.bundleID == bundleIdentifier; });
    // The pointer leads into the caller's vector: it is good only while that vector lives and is
    // not changed.
    return it == rules.end() ? nullptr : &*it;
}

std::optional<WindowLimit> widthLimit(const std::vector<AppRule>& rules,
                                      std::string_view bundleIdentifier,
                                      DisplayClass displayClass) {
    if (const AppRule* rule = firstRule(rules, bundleIdentifier); rule && rule->maxWidth) {
        return rule->maxWidth;
    }
    if (auto builtIn = BuiltInAppRules::defaultMaxWidth(bundleIdentifier)) {
        return builtIn;
    }
    const MaxWidthDefault classDefault = GeometryProfile::profile(displayClass).maxWidth;
    // An unlimited default has to leave here, since the return below dereferences its points.
    if (classDefault.isNone()) {
        return std::nullopt;
    }
    return WindowLimit::points(*classDefault.points);
}

Rect operationArea(const Rect& usableArea, const std::optional<Rect>& partnerUsableArea) {
    // The result is one rectangle around both areas. With areas of unequal height, say 800 and 700
    // side by side, it also covers a strip that belongs to neither.
    return partnerUsableArea ? usableArea.unionWith(*partnerUsableArea) : usableArea;
}

std::unordered_set<WindowKey> successfulKeys(const std::vector<AXMutationResult>& results) {
    std::unordered_set<WindowKey> keys;
    for (const AXMutationResult& result : results) {
        // One answer without error is enough to put a key in the set, even if another answer for
        // the same key failed.
        if (result.succeeded()) {
            keys.insert(result.key);
        }
    }
    return keys;
}

std::vector<std::optional<AXMutationResult>>
resultsInRequestOrder(const std::vector<AXMutationRequest>& requests,
                      const std::vector<AXMutationResult>& results) {
    // Marks answers already handed out, so that repeated keys pair up one to one. Requests A, B, A
    // with answers B, A1, A2 give A1, B, A2; without the marks both A requests would get A1.
    std::vector<bool> used(results.size(), false);
    std::vector<std::optional<AXMutationResult>> ordered;
    ordered.reserve(requests.size());
    for (const AXMutationRequest& request : requests) {
        std::optional<AXMutationResult> match;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (!used[i] && results[i].key == request.key) {
                used[i] = true;
                match = results[i];
                break;
            }
        }
        ordered.push_back(std::move(match));
    }
    return ordered;
}

AXMutationRequest frameRequest(const WindowKey& key, const Rect& frame) {
    return AXMutationRequest{key, frame, std::nullopt};
}

// ---- One-window operations -----------------------------------------------

WindowMutation oneWindowRecord(const WindowKey& key, const AXFrameMutation& change,
                               const std::string& operation, const Uuid& id, Date date) {
    // A frame change carries no title or application, so those fields stay unset here and the key
    // is what identifies the window in this record.
    auto state = [&](const Rect& frame) {
        WindowState s;
        s.key = key;
        s.frame = frame;
        s.mostRecentOrder = 0;
        return s;
    };
    return WindowMutation{id, operation, date, {state(change.before)}, {state(change.actual)}};
}

std::optional<Rect> moveToDisplayFrame(const Rect& window, const Rect& source, const Rect& target) {
    if (!hasPositiveArea(source) || !hasPositiveArea(target)) {
        return std::nullopt;
    }
    // Sizes scale by the ratio of the two areas. From a 1000x800 source at (0, 0) to a 2000x1000
    // target at (1000, 0), a 500x400 window at (500, 400) becomes 1000x500 at (2000, 500).
    const double width = std::min(target.width(), target.width() * window.width() / source.width());
    const double height =
        std::min(target.height(), target.height() * window.height() / source.height());
    double x = target.minX() + target.width() * (window.minX() - source.minX()) / source.width();
    double y = target.minY() + target.height() * (window.minY() - source.minY()) / source.height();
    // Width and height were capped to the target above, so the upper bound never lies below the
    // lower one and the order of min and max does no harm. In the example, a window starting at
    // 800 would map to x = 2600 and is pulled back to 2000, flush with the right edge.
    x = std::min(std::max(x, target.minX()), target.maxX() - width);
    y = std::min(std::max(y, target.minY()), target.maxY() - height);
    return Rect(x, y, width, height);
}

Rect fillFrame(const Rect& window, const Rect& area, const WindowLimit& limit) {
    return fitted(window, area, limit);
}

Rect centreFrame(const Rect& window, const Rect& area, bool macOSBias) {
    const double width = std::min(area.width(), window.width());
    const double height = std::min(area.height(), window.height());
    // For an area 1000 high and a window 600 high, 400 are free: the top lands 160 down with the
    // bias and 200 without. A window as tall as the area or taller has no free height, so the bias
    // changes nothing.
    const double down = macOSBias ? 0.4 : 0.5;
    return Rect(area.minX() + (area.width() - width) * 0.5,
                area.minY() + down * (area.height() - height), width, height);
}

// ---- Deal -----------------------------------------------------------------

bool isDealEligible(const WindowState& window, const Rect& area,
                    const std::vector<AppRule>& rules) {
    // The centre alone decides, so a window reaching over two displays is judged by where its
    // middle lies, not by whether it overlaps the area.
    if (!area.contains(window.frame.center())) {
        return false;
    }
    if (BuiltInAppRules::shouldIgnore(window.bundleIdentifier)) {
        return false;
    }
    const AppRule* rule = firstRule(rules, window.bundleIdentifier);
    return !rule || (!rule->excludeFromDeal && !rule->ignoreEntirely);
}

std::vector<ResolvedCell> insetCells(std::vector<ResolvedCell> cells, const GridGaps& gaps) {
    // Neighbours each give up half, so cells that touched end up a full inner gap apart: a gap of
    // 10 takes 5 from each side. The outer edges of the grid move in by the same 5.
    const double half = gaps.inner / 2;
    for (ResolvedCell& cell : cells) {
        cell.frame = cell.frame.insetBy(half, half);
    }
    return cells;
}

std::vector<DealAssignment> planDeal(const std::vector<WindowState>& windows, const Rect& area,
                                     const std::vector<ResolvedCell>& cells, std::int64_t rotation,
                                     const std::vector<AppRule>& rules, DisplayClass displayClass) {
    std::vector<WindowState> eligible;
    // Filtering comes before the assignment, so a window that is left out does not use up a cell.
    std::copy_if(windows.begin(), windows.end(), std::back_inserter(eligible),
                 [&](const WindowState& w) { return isDealEligible(w, area, rules); });
    std::vector<DealAssignment> plan =
        DealEngine::assignments(eligible, cells, rotation, kCascadeOffset);
    // Fitting follows the assignment: a limit changes the frame within a cell, not which cell a
    // window gets. The fitted frame replaces the target in the plan itself, so requests and record
    // both use it.
    for (DealAssignment& assignment : plan) {
        if (auto limit = widthLimit(rules, assignment.window.bundleIdentifier, displayClass)) {
            assignment.targetFrame =
                fitted(assignment.window.frame, assignment.targetFrame, *limit);
        }
    }
    return plan;
}

std::vector<AXMutationRequest> dealRequests(const std::vector<DealAssignment>& plan) {
    std::vector<AXMutationRequest> requests;
    requests.reserve(plan.size());
    for (const DealAssignment& assignment : plan) {
        requests.push_back(frameRequest(assignment.window.key, assignment.targetFrame));
    }
    return requests;
}

std::optional<WindowMutation> dealRecord(const std::vector<DealAssignment>& plan,
                                         const std::vector<AXMutationResult>& results,
                                         std::int64_t rotation, const Uuid& id, Date date) {
    const auto succeeded = successfulKeys(results);
    WindowMutation record{
        id, rotation == 0 ? OperationName::deal : OperationName::dealAgain, date, {}, {}};
    // Walking the plan rather than the answers keeps the record in plan order. Before and after
    // grow together, so the same index means the same window in both.
    for (const DealAssignment& assignment : plan) {
        if (!succeeded.contains(assignment.window.key)) {
            continue;
        }
        record.before.push_back(assignment.window);
        WindowState after = assignment.window;
        after.frame = assignment.targetFrame;
        record.after.push_back(std::move(after));
    }
    if (record.before.empty()) {
        return std::nullopt;
    }
    return record;
}

std::int64_t elapsedMilliseconds(std::chrono::steady_clock::time_point start,
                                 std::chrono::steady_clock::time_point end) {
    if (end <= start) {
        return 0;
    }
    // The cast drops fractions: 1999 microseconds count as 1 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

std::string dealMessage(std::int64_t count, std::int64_t milliseconds) {
    return "Dealt " + std::to_string(count) + " windows in " + std::to_string(milliseconds) + " ms";
}

// ---- Sweep ----------------------------------------------------------------

std::optional<SweepPlan> planSweep(const std::vector<WindowState>& windows, const Rect& area,
                                   const std::function<bool(const WindowState&)>& isIgnored,
                                   bool keepFocusedInPlace, const std::vector<AppRule>& rules,
                                   DisplayClass displayClass) {
    SweepPlan plan;
    for (const WindowState& window : windows) {
        // No application rule is read here to leave windows out, unlike in isDealEligible; that
        // choice rests with the caller's isIgnored, which is asked only about windows centred on
        // the area.
        if (area.contains(window.frame.center()) && !isIgnored(window)) {
            plan.candidates.push_back(window);
        }
    }
    if (plan.candidates.empty()) {
        return std::nullopt;
    }
    // This refers into plan.candidates, so the list must be complete by now: adding to it later
    // could move its elements and leave the reference dangling.
    const WindowState& kept = plan.candidates.front();
    const WindowLimit limit =
        widthLimit(rules, kept.bundleIdentifier, displayClass).value_or(WindowLimit::none());
    plan.keptTarget = keepFocusedInPlace ? kept.frame : fitted(kept.frame, area, limit);
    for (const WindowState& window : plan.candidates) {
        if (window.key == kept.key) {
            // The explicit false asks for the kept window to be unminimized, where frameRequest
            // would leave that state alone. Its frame is requested even when it stays in place.
            plan.requests.push_back(AXMutationRequest{window.key, plan.keptTarget, false});
        } else {
            // No frame is requested, so the window is only minimized and sweepRecord can carry its
            // old frame over.
            plan.requests.push_back(AXMutationRequest{window.key, std::nullopt, true});
        }
    }
    return plan;
}

std::optional<WindowMutation> sweepRecord(const SweepPlan& plan,
                                          const std::vector<AXMutationResult>& results,
                                          bool keepFocusedInPlace, const Uuid& id, Date date) {
    const auto succeeded = successfulKeys(results);
    // Needs at least one candidate, which each plan returned by planSweep has.
    const WindowKey keptKey = plan.candidates.front().key;
    WindowMutation record{
        id, keepFocusedInPlace ? OperationName::sweepOthers : OperationName::sweep, date, {}, {}};
    for (const WindowState& window : plan.candidates) {
        if (!succeeded.contains(window.key)) {
            continue;
        }
        record.before.push_back(window);
        WindowState after = window;
        if (window.key == keptKey) {
            after.frame = plan.keptTarget;
        } else {
            after.isMinimized = true;
        }
        record.after.push_back(std::move(after));
    }
    if (record.before.empty()) {
        return std::nullopt;
    }
    return record;
}

std::int64_t sweptCount(const SweepPlan& plan, const std::vector<AXMutationResult>& results) {
    auto succeeded = successfulKeys(results);
    // Erasing does nothing if the kept window failed, so the count stays right either way. With
    // four candidates and one failed minimize, three keys succeed and the count is 2.
    succeeded.erase(plan.candidates.front().key);
    return static_cast<std::int64_t>(succeeded.size());
}

std::string sweepMessage(std::int64_t count) {
    return "Swept " + std::to_string(count) + " windows";
}

// ---- Arranging one application's windows ----------------------------------

std::optional<std::size_t> arrangementAnchor(const std::vector<WindowState>& windows,
                                             const WindowKey& anchor) {
    if (windows.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].key == anchor) {
            return i;
        }
    }
    // An anchor that is no longer in the list is not an error; the front window takes its place.
    return 0;
}

std::vector<AXMutationRequest> gridArrangementRequests(const std::vector<WindowState>& windows,
                                                       std::size_t anchor,
                                                       const std::vector<ResolvedCell>& cells) {
    std::vector<WindowState> copies = windows;
    if (anchor < copies.size()) {
        // The lowest possible order puts the anchor ahead of the others when the engine deals. It
        // is set on a copy, and the requests take only key and frame from it, so the invented
        // value goes no further. An index past the end leaves the order as it was.
        copies[anchor].mostRecentOrder = std::numeric_limits<std::int64_t>::min();
    }
    std::vector<AXMutationRequest> requests;
    for (const DealAssignment& assignment :
         DealEngine::assignments(copies, cells, 0, kCascadeOffset)) {
        requests.push_back(frameRequest(assignment.window.key, assignment.targetFrame));
    }
    return requests;
}

std::vector<AXMutationRequest> tiledArrangementRequests(const std::vector<WindowState>& windows,
                                                        const std::vector<Rect>& frames) {
    std::vector<AXMutationRequest> requests;
    // With five windows and three frames, the last two windows get no request and stay where they
    // are.
    const std::size_t count = std::min(windows.size(), frames.size());
    for (std::size_t i = 0; i < count; ++i) {
        requests.push_back(frameRequest(windows[i].key, frames[i]));
    }
    return requests;
}

std::optional<WindowMutation> arrangementRecord(const std::vector<AXMutationRequest>& requests,
                                                const std::vector<AXMutationResult>& results,
                                                const std::string& bundleIdentifier, const Uuid& id,
                                                Date date) {
    WindowMutation record{id, OperationName::arrangeAppWindows, date, {}, {}};
    for (const auto& result : resultsInRequestOrder(requests, results)) {
        if (!result || !result->frameMutation) {
            continue;
        }
        // The title stays unset, and restoreRequests lets an empty title match any window of the
        // application. The bundle identifier is therefore what the fallback goes by once the key
        // is gone.
        auto state = [&](const Rect& frame) {
            WindowState s;
            s.key = result->key;
            s.bundleIdentifier = bundleIdentifier;
            s.frame = frame;
            s.mostRecentOrder = 0;
            return s;
        };
        record.before.push_back(state(result->frameMutation->before));
        // The frame read after the write is recorded, not the requested one, which an application
        // may not have followed exactly.
        record.after.push_back(state(result->frameMutation->actual));
    }
    if (record.before.empty()) {
        return std::nullopt;
    }
    return record;
}

std::int64_t movedCount(const std::vector<AXMutationResult>& results) {
    // Counts frame changes, not answers without error, by the same test as arrangementRecord: a
    // window that moved but also reported an error is included.
    return std::count_if(results.begin(), results.end(),
                         [](const AXMutationResult& r) { return r.frameMutation.has_value(); });
}

std::string arrangementMessage(std::int64_t count, const std::string& applicationName) {
    return "Arranged " + std::to_string(count) + " " + applicationName + " windows";
}

// ---- Undo -----------------------------------------------------------------

std::vector<AXMutationRequest> restoreRequests(const std::vector<WindowState>& saved,
                                               const std::vector<WindowState>& live) {
    std::unordered_set<WindowKey> used;
    std::vector<std::optional<WindowKey>> chosen(saved.size());
    auto isLive = [&](const WindowKey& key) {
        return std::any_of(live.begin(), live.end(),
                           [&](const WindowState& w) { return w.key == key; });
    };
    // Exact keys first, so that a window still open is never handed to an
    // earlier saved state of the same application and title.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // The check of used matters when two saved states share a key: the first takes the window,
        // the second goes on to the fallback below.
        if (!used.contains(saved[i].key) && isLive(saved[i].key)) {
            chosen[i] = saved[i].key;
            used.insert(saved[i].key);
        }
    }
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (chosen[i]) {
            continue;
        }
        const WindowState& state = saved[i];
        // Say A and B were saved with the same application and title, and B and C are live. B
        // already has its own window from the first pass, so A gets C.
        auto match = std::find_if(live.begin(), live.end(), [&](const WindowState& w) {
            return !used.contains(w.key) && w.bundleIdentifier == state.bundleIdentifier &&
                   (state.title.empty() || w.title == state.title);
        });
        // Without a match the saved key is still sent, so every saved state yields one request and
        // a window that is gone can show up as a failed answer in restoreMessage.
        chosen[i] = match == live.end() ? state.key : match->key;
        used.insert(*chosen[i]);
    }
    std::vector<AXMutationRequest> requests;
    requests.reserve(saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // Frame and minimized state are both written back, so a window that Sweep minimized is
        // asked to reappear when its saved state was not minimized.
        requests.push_back(AXMutationRequest{*chosen[i], saved[i].frame, saved[i].isMinimized});
    }
    return requests;
}

std::string restoreMessage(const std::string& name, const std::vector<AXMutationResult>& results) {
    const auto succeeded = std::count_if(results.begin(), results.end(),
                                         [](const AXMutationResult& r) { return r.succeeded(); });
    return name + " — " + std::to_string(succeeded) + "/" + std::to_string(results.size());
}

} // namespace marvolan::WindowPlanning
