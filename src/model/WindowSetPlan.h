#pragma once

// The pure planning steps of capturing and restoring window sets. The model's
// tasks only gather their inputs (screens, cells, the window list) and carry
// out what these functions decide.

#include "ax/AXWindowInventory.h"
#include "core/AppRule.h"
#include "core/DisplayFingerprint.h"
#include "core/Grid.h"
#include "core/GridCells.h"
#include "core/Layout.h"
#include "core/WindowState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace marvolan {

using IgnoresWindow = std::function<bool(const WindowKey&)>;

// Whether a window's application is left alone, judged over the applications
// whose windows were listed: the desktop is asked for its applications once
// per list, not once per window.
IgnoresWindow ignoresWindows(const std::vector<AXApplicationDescriptor>& applications,
                             std::vector<AppRule> appRules);

// A window list and the applications it was read for.
struct ListedWindows {
    std::vector<AXApplicationDescriptor> applications;
    std::vector<WindowState> windows;
    bool waited = false; // read again after waiting for windows to appear
};

// The index of the cell whose centre lies nearest the frame's centre; the
// first of equally near cells. Nothing for no cells.
std::optional<std::size_t> nearestCellIndex(const Rect& frame,
                                            const std::vector<ResolvedCell>& cells);

// The entries of a capture: each window that meets the capture area and is
// not ignored, in list order, saved against its nearest cell of the grid.
// Without cells no window gets an entry.
std::vector<LayoutEntry> capturedEntries(const std::vector<WindowState>& windows,
                                         const Rect& captureArea, const IgnoresWindow& ignores,
                                         const std::vector<ResolvedCell>& cells,
                                         const Uuid& gridID);

// The saved display's similarity to each screen, in screen order, and the
// screen chosen: the best score (the first of equal ones) when it reaches the
// recognition threshold.
struct ScreenScores {
    std::vector<double> scores;
    std::optional<std::size_t> chosen;
};
ScreenScores scoreScreens(const DisplayFingerprint& saved,
                          const std::vector<DisplayFingerprint>& screens);
// A score as the log writes it: two fraction digits in the user's locale.
std::string formattedScore(double score);

// A path as log lines write it: "[0, 1]".
std::string describePath(const CellPath& path);

// The cell a saved path stands for among the target cells: the same path,
// else the corresponding column of the source grid's root split scaled onto
// the target's columns (logged), else the first cell.
struct RemappedCell {
    std::size_t index = 0;
    bool proportional = false; // found by scaling, which the restore logs
};
std::optional<RemappedCell>
remappedCell(const CellPath& saved, const std::vector<ResolvedCell>& cells, const Grid* sourceGrid);

// What one restore does once its windows are known: a request per entry that
// found a usable window and a place, the applications whose entries found no
// window, and the log lines of remapped paths.
struct RestorePlan {
    std::vector<AXMutationRequest> requests;
    std::set<std::string> unmatched;
    std::vector<std::string> remapLines;
};
// A title pattern that runs out its time limit once matches nothing for the
// rest of the plan, so a runaway pattern costs one time limit, not one per
// window.
RestorePlan planRestore(const Layout& layout, const std::vector<WindowState>& windows,
                        const IgnoresWindow& ignores, const std::vector<ResolvedCell>& cells,
                        const Grid* baseGrid);

// The grid a set's cells were saved in: the first grid of the library that
// one of its cell entries names.
std::optional<Grid> layoutGrid(const Layout& layout, const std::vector<Grid>& library);

// The distinct applications of a set's entries, in first-seen order.
std::vector<std::string> layoutApplications(const Layout& layout);
// Whether every one of the applications owns a window of the list.
bool everyApplicationHasAWindow(const std::vector<std::string>& applications,
                                const std::vector<WindowState>& windows);

// The recent list after an automatic capture: the capture first, at most 8.
inline constexpr std::size_t kMaxRecentArrangements = 8;
std::vector<Layout> withRecentCapture(std::vector<Layout> recent, Layout capture);

// The first set whose name equals the name under the locale's
// case-insensitive comparison.
std::optional<std::size_t> layoutIndexNamed(const std::vector<Layout>& layouts,
                                            const std::string& name);
// The first set flagged for a wake (isWake) or for a display change.
std::optional<std::size_t> layoutIndexForDisplayChange(const std::vector<Layout>& layouts,
                                                       bool isWake);

// "Layout “name” restored — 2 of 3 windows (org.example.App didn’t respond)".
std::string restoredMessage(const std::string& name, std::int64_t count, std::int64_t total,
                            const std::set<std::string>& unmatched);

} // namespace marvolan
