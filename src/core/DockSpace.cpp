/*
 * Widens or lengthens a window target into the screen strip that the Dock keeps free. The Dock's
 * side is inferred from the largest gap between the visible and the full frame, and the function
 * for that side then checks that the target touches the visible edge and stays clear of the Dock
 * along it. A side that does not qualify returns nothing, and the target comes back as given.
 */
#include "core/DockSpace.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace marvolan {

namespace {

struct Extent {
    double min;
    double max;
};

// One extent keeps at least `clearance` away from another, on either side.
bool keepsClear(Extent target, Extent dock, double clearance) {
    // For a Dock from 400 to 1000 and a clearance of 8, the target must end by 392 or start at
    // 1008 or later.
    return target.max <= dock.min - clearance || target.min >= dock.max + clearance;
}

bool near(double a, double b, double tolerance) {
    return std::abs(a - b) <= tolerance;
}

// Bundles references to the caller's rectangles, so it must not outlive the call to reclaim().
struct Frames {
    const Rect& target;
    const Rect& visible;
    const Rect& full;
    const Rect& dock;
    double clearance;
    double tolerance;
};

std::optional<Rect> reclaimBottom(const Frames& f) {
    if (!near(f.target.maxY(), f.visible.maxY(), f.tolerance) ||
        !keepsClear({f.target.minX(), f.target.maxX()}, {f.dock.minX(), f.dock.maxX()},
                    f.clearance)) {
        return std::nullopt;
    }
    // Only the bottom edge moves. With a full frame ending at 1080, a target starting at 500
    // becomes 580 high.
    return Rect(f.target.minX(), f.target.minY(), f.target.width(),
                std::max(0.0, f.full.maxY() - f.target.minY()));
}

bool clearVertically(const Frames& f) {
    return keepsClear({f.target.minY(), f.target.maxY()}, {f.dock.minY(), f.dock.maxY()},
                      f.clearance);
}

std::optional<Rect> reclaimLeft(const Frames& f) {
    if (!near(f.target.minX(), f.visible.minX(), f.tolerance) || !clearVertically(f)) {
        return std::nullopt;
    }
    // The left edge moves out to the full frame while the right edge stays, so both x and width
    // change.
    return Rect(f.full.minX(), f.target.minY(), std::max(0.0, f.target.maxX() - f.full.minX()),
                f.target.height());
}

std::optional<Rect> reclaimRight(const Frames& f) {
    if (!near(f.target.maxX(), f.visible.maxX(), f.tolerance) || !clearVertically(f)) {
        return std::nullopt;
    }
    return Rect(f.target.minX(), f.target.minY(), std::max(0.0, f.full.maxX() - f.target.minX()),
                f.target.height());
}

} // namespace

Rect DockSpace::reclaim(const Rect& target, const Rect& visibleFrame, const Rect& fullFrame,
                        const Rect& dockFrame, double clearance, double edgeTolerance) {
    // A Dock frame lying wholly off this screen, or merely touching its edge, leaves the target
    // alone.
    if (target.isEmpty() || dockFrame.isEmpty() || !dockFrame.overlaps(fullFrame)) {
        return target;
    }
    const double bottomGap = std::max(0.0, fullFrame.maxY() - visibleFrame.maxY());
    const double leftGap = std::max(0.0, visibleFrame.minX() - fullFrame.minX());
    const double rightGap = std::max(0.0, fullFrame.maxX() - visibleFrame.maxX());
    // The gap at the top is left out, so space reserved there is not taken for the Dock.
    const double dockGap = std::max({bottomGap, leftGap, rightGap});
    if (!(dockGap > edgeTolerance)) {
        return target;
    }
    // Results are built from the standardised target, so that a target given
    // with a negative extent is stretched from its real edges.
    const Rect standardTarget = target.standardized();
    const Frames frames{standardTarget, visibleFrame, fullFrame,
                        dockFrame,      clearance,    edgeTolerance};
    const std::pair<double, std::optional<Rect> (*)(const Frames&)> edges[] = {
        {bottomGap, reclaimBottom}, {leftGap, reclaimLeft}, {rightGap, reclaimRight}};
    for (const auto& [gap, reclaimEdge] : edges) {
        // Exact comparison works because dockGap is a copy of one of these three values. If gaps
        // tie, the sides are tried in the order bottom, left, right.
        if (gap != dockGap) {
            continue;
        }
        if (const auto result = reclaimEdge(frames)) {
            return *result;
        }
    }
    return target;
}

} // namespace marvolan
