/*
 * Computes where windows go on a screen and which applications take part. axVisibleFrame supplies
 * the usable area that the other geometry builds on: placementCells lays the grid over it,
 * reclaimingDockSpace may then stretch the cells, and placementFrame joins the picked ones.
 * screenContainingAXFrame goes the other way, from a window frame to a screen index. Indexes are
 * not range-checked and must belong to the list passed with them.
 */
#include "model/PlacementTargeting.h"

#include "core/DockSpace.h"
#include "core/GeometryProfile.h"
#include "core/ScreenCoordinates.h"
#include "core/UsableArea.h"
#include "model/DisplayRefresh.h"

#include <algorithm>

namespace marvolan::targeting {

namespace {

// Every screen is flipped about the top of the first one, so all results share one origin. With
// that top at 1080, a rectangle spanning y 100 to 500 starts at 1080 - 500 = 580 after the flip.
// The list must not be empty.
double primaryMaxY(const std::vector<ScreenInfo>& screens) {
    return screens.front().frame.maxY();
}

} // namespace

Rect axVisibleFrame(std::size_t index, const std::vector<ScreenInfo>& screens) {
    const ScreenInfo& screen = screens[index];
    const DisplayDescriptor display = screens::descriptor(screen, screens);
    const GeometryProfile profile = GeometryProfile::profile(DisplayClassifier::classify(display));
    // The inputs are still in screen space, so the flip comes last.
    const Rect usable = UsableArea::compute(screen.visibleFrame, display.safeAreaInsets,
                                            profile.avoidNotchByDefault, screen.frame, 0);
    return ScreenCoordinates::flipped(usable, primaryMaxY(screens));
}

std::vector<ResolvedCell> placementCells(const Grid& grid, std::size_t index,
                                         const std::vector<ScreenInfo>& screens,
                                         const PlacementOptions& options) {
    Rect area = axVisibleFrame(index, screens);
    if (options.pbpCanvasEnabled) {
        if (const auto partner = screens::pbpPartner(index, screens)) {
            // The areas are joined before the grid is laid out, so its columns divide the whole
            // canvas and not one half.
            area = area.unionWith(axVisibleFrame(*partner, screens));
        }
    }
    std::vector<ResolvedCell> cells = grid.cells(area);
    std::vector<Rect> frames;
    frames.reserve(cells.size());
    for (const ResolvedCell& cell : cells) {
        frames.push_back(cell.frame);
    }
    // The frames come back in the same number and order, which lets the loop below return them to
    // their cells by index.
    frames = reclaimingDockSpace(std::move(frames), index, screens, options);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].frame = frames[i];
    }
    return cells;
}

std::vector<Rect> reclaimingDockSpace(std::vector<Rect> frames, std::size_t index,
                                      const std::vector<ScreenInfo>& screens,
                                      const PlacementOptions& options) {
    // A joined canvas is never widened.
    if (!options.useSpaceBesideDock || !options.dockFrame ||
        (options.pbpCanvasEnabled && screens::pbpPartner(index, screens))) {
        return frames;
    }
    const Rect visible = axVisibleFrame(index, screens);
    const Rect full = ScreenCoordinates::flipped(screens[index].frame, primaryMaxY(screens));
    for (Rect& frame : frames) {
        frame = DockSpace::reclaim(frame, visible, full, *options.dockFrame, kDockClearance,
                                   kDockEdgeTolerance);
    }
    return frames;
}

std::optional<Rect> placementFrame(const std::vector<CellPath>& paths, const Grid& grid,
                                   std::size_t index, const std::vector<ScreenInfo>& screens,
                                   const PlacementOptions& options) {
    std::optional<Rect> frame;
    // Walking the cells and not the paths makes a path listed twice count once. The result is one
    // rectangle, so picking two opposite corners of a 2 by 2 grid also covers the two cells
    // between them.
    for (const ResolvedCell& cell : placementCells(grid, index, screens, options)) {
        if (std::find(paths.begin(), paths.end(), cell.path) == paths.end()) {
            continue;
        }
        frame = frame ? frame->unionWith(cell.frame) : cell.frame;
    }
    return frame;
}

std::optional<std::size_t> screenContainingAXFrame(const Rect& frame,
                                                   const std::vector<ScreenInfo>& screens) {
    if (screens.empty()) {
        return std::nullopt;
    }
    const Point centre{frame.midX(), frame.midY()};
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (axVisibleFrame(i, screens).contains(centre)) {
            return i;
        }
    }
    std::size_t best = 0;
    // Starting below zero lets the first screen win even with no overlap, and the strict
    // comparison keeps the earlier one on a tie: overlaps of 0, 300 and 300 select index 1.
    double bestArea = -1;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect visible = axVisibleFrame(i, screens);
        const Rect overlap = visible.intersection(frame);
        const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

bool shouldIgnore(const std::optional<RunningApplication>& application,
                  const std::vector<AppRule>& appRules) {
    if (!application || application->bundleIdentifier.empty()) {
        return false;
    }
    const std::string& identifier = application->bundleIdentifier;
    // Checked before the rules, so a rule cannot bring back an application on the built-in list.
    if (BuiltInAppRules::shouldIgnore(identifier)) {
        return true;
    }
    const auto rule = std::find_if(appRules.begin(), appRules.end(),
                                   [&](const AppRule& r) { return r.bundleID == identifier; });
    // Only the first rule for the identifier counts; a later duplicate has no effect.
    return rule != appRules.end() && rule->ignoreEntirely;
}

std::vector<AXApplicationDescriptor>
applicationDescriptors(const std::vector<RunningApplication>& applications,
                       const std::string& ownIdentifier) {
    std::vector<AXApplicationDescriptor> result;
    for (const RunningApplication& application : applications) {
        // An empty ownIdentifier leaves nobody out. Several processes sharing an identifier each
        // keep their own entry.
        if (!application.isRegular || application.bundleIdentifier.empty() ||
            (!ownIdentifier.empty() && application.bundleIdentifier == ownIdentifier)) {
            continue;
        }
        result.push_back({application.processIdentifier, application.bundleIdentifier});
    }
    return result;
}

} // namespace marvolan::targeting
