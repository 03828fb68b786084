#include "core/DealEngine.h"

#include <algorithm>

namespace marvolan {

namespace {

std::vector<WindowState> eligibleInFrontToBackOrder(const std::vector<WindowState>& windows) {
    std::vector<WindowState> eligible;
    std::copy_if(
        windows.begin(), windows.end(), std::back_inserter(eligible),
        [](const WindowState& w) { return !w.isMinimized && !w.isHidden && w.isResizable; });
    std::stable_sort(eligible.begin(), eligible.end(), [](const auto& a, const auto& b) {
        return a.mostRecentOrder < b.mostRecentOrder;
    });
    return eligible;
}

// A cell outside the frame it was resolved in (an overlay cell stored off
// screen) comes back null or empty; dealing a window into it would send the
// window nowhere, so such cells are left out.
std::vector<const ResolvedCell*> usableCells(const std::vector<ResolvedCell>& cells) {
    std::vector<const ResolvedCell*> usable;
    for (const auto& cell : cells) {
        if (!cell.frame.isEmpty()) {
            usable.push_back(&cell);
        }
    }
    return usable;
}

// From the primary cell (the first whose leaf is primary, else the first cell)
// to the end, then from the start up to the one before it.
std::vector<const ResolvedCell*> dealOrder(const std::vector<const ResolvedCell*>& cells) {
    const auto primary = std::find_if(
        cells.begin(), cells.end(), [](const ResolvedCell* cell) { return cell->leaf.isPrimary; });
    std::vector<const ResolvedCell*> order(cells.begin(), cells.end());
    if (primary != cells.end()) {
        std::rotate(order.begin(), order.begin() + (primary - cells.begin()), order.end());
    }
    return order;
}

Rect boundsOf(const std::vector<const ResolvedCell*>& cells) {
    Rect bounds = Rect::null();
    for (const auto* cell : cells) {
        bounds = bounds.unionWith(cell->frame);
    }
    return bounds;
}

// Moves the cell by `step` towards the side that has room, then pulls the
// result back inside the bounds.
Rect cascaded(const Rect& cell, double step, const Rect& bounds) {
    const double dx = cell.maxX() + step <= bounds.maxX() ? step : -step;
    const double dy = cell.maxY() + step <= bounds.maxY() ? step : -step;
    const double width = cell.width();
    const double height = cell.height();
    const double x = std::min(bounds.maxX() - width, std::max(cell.minX() + dx, bounds.minX()));
    const double y = std::min(bounds.maxY() - height, std::max(cell.minY() + dy, bounds.minY()));
    return Rect(x, y, width, height);
}

// The rotation reduced into 0..<count first, so that a negative rotation
// never indexes before the start and a huge one never overflows.
std::size_t rotatedIndex(std::size_t position, std::int64_t rotation, std::size_t count) {
    const auto n = static_cast<std::int64_t>(count);
    std::int64_t shift = rotation % n;
    if (shift < 0) {
        shift += n;
    }
    return (position + static_cast<std::size_t>(shift)) % count;
}

} // namespace

std::vector<DealAssignment> DealEngine::assignments(const std::vector<WindowState>& windows,
                                                    const std::vector<ResolvedCell>& cells,
                                                    std::int64_t rotation, double cascadeOffset) {
    const auto order = dealOrder(usableCells(cells));
    if (order.empty()) {
        return {};
    }
    const Rect bounds = boundsOf(order);
    const std::size_t n = order.size();
    std::vector<DealAssignment> result;
    const auto eligible = eligibleInFrontToBackOrder(windows);
    for (std::size_t i = 0; i < eligible.size(); ++i) {
        if (i < n) {
            const ResolvedCell& cell = *order[rotatedIndex(i, rotation, n)];
            result.push_back({eligible[i], cell.frame, cell.path});
            continue;
        }
        const ResolvedCell& last = *order[n - 1];
        const double step = static_cast<double>(i - n + 1) * cascadeOffset;
        result.push_back({eligible[i], cascaded(last.frame, step, bounds), last.path});
    }
    return result;
}

} // namespace marvolan
