/*
 * Turns window lists, saved layouts and grids into plain decisions and leaves carrying them out to
 * the caller. For a capture, ignoresWindows supplies the filter and capturedEntries ties each
 * remaining window to a cell through nearestCellIndex. For a restore, planRestore pairs each entry
 * with a window and asks remappedCell where a saved path lies among the present cells. The
 * functions share no state, so they can be called in any order. The indices they return count
 * positions in the vector that was passed in and mean nothing once that vector is reordered.
 */
#include "model/WindowSetPlan.h"

#include "core/Text.h"
#include "model/PlacementTargeting.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace marvolan {

// The rules are judged here, once per list entry, and only the verdicts go into the returned
// function. It therefore stays usable after both arguments are gone, but does not notice rules
// changed later.
IgnoresWindow ignoresWindows(const std::vector<AXApplicationDescriptor>& applications,
                             std::vector<AppRule> appRules) {
    std::map<pid_t, bool> ignored;
    for (const AXApplicationDescriptor& application : applications) {
        const RunningApplication running{
            application.processIdentifier, application.bundleIdentifier, {}, true};
        // When a process is listed twice, try_emplace keeps its first verdict.
        ignored.try_emplace(application.processIdentifier,
                            targeting::shouldIgnore(running, appRules));
    }
    return [ignored = std::move(ignored)](const WindowKey& key) {
        // A window whose process was not in the list counts as not ignored.
        const auto found = ignored.find(key.processIdentifier);
        return found != ignored.end() && found->second;
    };
}

std::optional<std::size_t> nearestCellIndex(const Rect& frame,
                                            const std::vector<ResolvedCell>& cells) {
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    const Point centre = frame.center();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Point cellCentre = cells[i].frame.center();
        const double distance = std::hypot(centre.x - cellCentre.x, centre.y - cellCentre.y);
        // The first cell is taken whatever its distance, so a list with cells in it yields an
        // index. The strict comparison then keeps the earlier of two equally near cells: a frame
        // centred at x 50 between cell centres at 25 and 75 is 25 from both and gets the first.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<LayoutEntry> capturedEntries(const std::vector<WindowState>& windows,
                                         const Rect& captureArea, const IgnoresWindow& ignores,
                                         const std::vector<ResolvedCell>& cells,
                                         const Uuid& gridID) {
    std::vector<LayoutEntry> entries;
    for (const WindowState& window : windows) {
        if (!window.frame.intersects(captureArea) || ignores(window.key)) {
            continue;
        }
        const auto cell = nearestCellIndex(window.frame, cells);
        // Only an empty cell list leads here.
        if (!cell) {
            continue;
        }
        // A window without a title has no text to look for later, so its entry accepts any title
        // of the application. The cell is saved as grid and path rather than as an index, which
        // would depend on the order of this cell list.
        entries.push_back({window.bundleIdentifier,
                           window.title.empty() ? WindowMatcher::any()
                                                : WindowMatcher::titleContains(window.title),
                           LayoutTarget::cell(gridID, cells[*cell].path)});
    }
    return entries;
}

ScreenScores scoreScreens(const DisplayFingerprint& saved,
                          const std::vector<DisplayFingerprint>& screens) {
    ScreenScores result;
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // The saved fingerprint is the receiver: similarity is not symmetric.
        result.scores.push_back(saved.similarity(screens[i]));
        // The index into scores is valid because this screen's score was appended just above.
        // Equal scores leave the earlier screen in place.
        if (!best || result.scores[i] > result.scores[*best]) {
            best = i;
        }
    }
    // The best screen may still be a poor likeness, so it has to reach the threshold as well. The
    // scores are returned even when no screen is chosen, and no screens give an empty result.
    if (best && result.scores[*best] >= kDisplayRecognitionThreshold) {
        result.chosen = best;
    }
    return result;
}

std::string formattedScore(double score) {
    // 0.876 becomes "0.88", or "0,88" where the locale writes a decimal comma.
    return QLocale::system().toString(score, 'f', 2).toStdString();
}

std::string describePath(const CellPath& path) {
    std::string text = "[";
    for (std::size_t i = 0; i < path.components.size(); ++i) {
        // The separator goes before each component but the first, so a path without components
        // gives "[]".
        text += (i == 0 ? "" : ", ") + std::to_string(path.components[i]);
    }
    return text + "]";
}

std::optional<RemappedCell> remappedCell(const CellPath& saved,
                                         const std::vector<ResolvedCell>& cells,
                                         const Grid* sourceGrid) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].path == saved) {
            return RemappedCell{i, false};
        }
    }
    // Without a source grid, or when its root is not split, there is no column count to scale from
    // and the search falls through to the first cell.
    const GridSplit* root = sourceGrid != nullptr ? sourceGrid->root.split() : nullptr;
    if (!saved.components.empty() && root != nullptr && !root->children.empty()) {
        // The first cell of each column, by the first component of its path.
        std::map<std::int64_t, std::size_t> firstOfGroup;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto& components = cells[i].path.components;
            // A cell with an empty path counts as column 0.
            const std::int64_t key = components.empty() ? 0 : components.front();
            // Overlay cells belong to no column; counting them would add a group and shift the
            // scaling.
            if (key != kOverlayCellMarker) {
                // Keeps the lowest cell index of each column. The map sorts by component, so its
                // nth entry is the nth column from the start even when the components have gaps.
                firstOfGroup.try_emplace(key, i);
            }
        }
        if (!firstOfGroup.empty()) {
            // The ratio below divides by the last column's index, columns - 1, with at least 1 as
            // divisor so that a root with a single child does not divide by zero.
            const double columns = static_cast<double>(root->children.size());
            const double groups = static_cast<double>(firstOfGroup.size());
            // Scaled and clamped as real numbers, so that any stored component
            // (negative, huge, the overlay marker) lands on a column.
            const double ratio =
                static_cast<double>(saved.components.front()) / std::max(columns - 1, 1.0);
            // From 3 source columns to 2 target columns, saved column 1 gives the ratio 1 / 2, and
            // (2 - 1) * 0.5 rounds to 1, the second column. A stored component of 7 gives 3.5,
            // which rounds to 4 and is clamped to 1. The upper bound keeps the advance below short
            // of the map's end.
            const double position = std::clamp(std::round((groups - 1) * ratio), 0.0, groups - 1);
            auto group = firstOfGroup.begin();
            std::advance(group, static_cast<std::ptrdiff_t>(position));
            return RemappedCell{group->second, true};
        }
    }
    if (cells.empty()) {
        return std::nullopt;
    }
    // Not marked proportional, so planRestore writes no remap line for this fallback.
    return RemappedCell{0, false};
}

// Takes the entries one by one in layout order, which is also the order of the requests. Folded
// titles and timed-out patterns are kept across entries, while the folded search text lasts for
// one entry only.
RestorePlan planRestore(const Layout& layout, const std::vector<WindowState>& windows,
                        const IgnoresWindow& ignores, const std::vector<ResolvedCell>& cells,
                        const Grid* baseGrid) {
    RestorePlan plan;
    std::set<std::string> runawayPatterns;
    // Each title is folded once, not once for every entry it is held against.
    std::vector<std::optional<text::FoldedText>> foldedTitles(windows.size());
    const auto passes = [&](const WindowMatcher& matcher, std::optional<text::FoldedText>& needle,
                            std::size_t window) {
        if (matcher.kind == WindowMatcher::Kind::titleContains) {
            // Folded at the first window of the entry's application, so an entry whose application
            // has no windows costs no folding.
            if (!needle) {
                needle.emplace(matcher.text);
            }
            if (!foldedTitles[window]) {
                foldedTitles[window].emplace(windows[window].title);
            }
            return foldedTitles[window]->contains(*needle);
        }
        if (matcher.kind == WindowMatcher::Kind::titlePattern &&
            runawayPatterns.contains(matcher.text)) {
            return false;
        }
        // Reached by the matcher kinds other than titleContains, and by patterns that have not run
        // out of time so far. A timeout is remembered by pattern text, so it also holds for later
        // entries with the same pattern.
        const text::RegexOutcome outcome = matcher.evaluate(windows[window].title);
        if (outcome == text::RegexOutcome::timedOut) {
            runawayPatterns.insert(matcher.text);
        }
        return outcome == text::RegexOutcome::match;
    };
    for (const LayoutEntry& entry : layout.entries) {
        std::optional<text::FoldedText> needle;
        const auto window =
            std::find_if(windows.begin(), windows.end(), [&](const WindowState& candidate) {
                // The application is compared first, so that titles of other applications are
                // neither folded nor run against a pattern. The candidate is a reference into the
                // vector's contiguous storage, which is why subtracting data() gives its index.
                return candidate.bundleIdentifier == entry.appBundleID &&
                       passes(entry.windowMatcher, needle,
                              static_cast<std::size_t>(&candidate - windows.data()));
            });
        // The end check must come first, as window cannot be dereferenced there. The search stops
        // at the first fitting window, so an entry whose first match is ignored counts as
        // unmatched and no further window is tried.
        if (window == windows.end() || ignores(window->key)) {
            plan.unmatched.insert(entry.appBundleID);
            continue;
        }
        // A saved frame needs no cell, so these entries are restored even when the cell list is
        // empty.
        if (entry.target.kind == LayoutTarget::Kind::absoluteFrame) {
            plan.requests.push_back({window->key, entry.target.frame, std::nullopt});
            continue;
        }
        const auto cell = remappedCell(entry.target.path, cells, baseGrid);
        // Happens only when there are no cells. The entry gets no request, but its application is
        // not reported as unmatched because its window was found.
        if (!cell) {
            continue;
        }
        if (cell->proportional) {
            plan.remapLines.push_back("Remapped missing cell path " +
                                      describePath(entry.target.path) + " to " +
                                      describePath(cells[cell->index].path));
        }
        plan.requests.push_back({window->key, cells[cell->index].frame, std::nullopt});
    }
    return plan;
}

std::optional<Grid> layoutGrid(const Layout& layout, const std::vector<Grid>& library) {
    // The library's order decides, not the order of the entries: with a library of A then B, a
    // layout that names B first and A later still yields A.
    for (const Grid& grid : library) {
        if (std::any_of(layout.entries.begin(), layout.entries.end(), [&](const LayoutEntry& e) {
                return e.target.kind == LayoutTarget::Kind::cell && e.target.gridID == grid.id;
            })) {
            return grid;
        }
    }
    return std::nullopt;
}

std::vector<std::string> layoutApplications(const Layout& layout) {
    std::vector<std::string> applications;
    for (const LayoutEntry& entry : layout.entries) {
        if (std::find(applications.begin(), applications.end(), entry.appBundleID) ==
            applications.end()) {
            applications.push_back(entry.appBundleID);
        }
    }
    return applications;
}

bool everyApplicationHasAWindow(const std::vector<std::string>& applications,
                                const std::vector<WindowState>& windows) {
    // An empty application list gives true.
    return std::all_of(applications.begin(), applications.end(), [&](const std::string& id) {
        return std::any_of(windows.begin(), windows.end(), [&](const WindowState& window) {
            return window.bundleIdentifier == id;
        });
    });
}

std::vector<Layout> withRecentCapture(std::vector<Layout> recent, Layout capture) {
    // Inserting before trimming makes the oldest layout the one that drops out: a full list of 8
    // grows to 9 and loses its last.
    recent.insert(recent.begin(), std::move(capture));
    if (recent.size() > kMaxRecentArrangements) {
        recent.resize(kMaxRecentArrangements);
    }
    return recent;
}

std::optional<std::size_t> layoutIndexNamed(const std::vector<Layout>& layouts,
                                            const std::string& name) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (text::localizedCaseInsensitiveCompare(layouts[i].name, name) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> layoutIndexForDisplayChange(const std::vector<Layout>& layouts,
                                                       bool isWake) {
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        // Each event reads its own flag only; a wake does not fall back to a layout flagged for
        // display changes.
        if (isWake ? layouts[i].applyOnWake : layouts[i].applyOnDisplayChange) {
            return i;
        }
    }
    return std::nullopt;
}

std::string restoredMessage(const std::string& name, std::int64_t count, std::int64_t total,
                            const std::set<std::string>& unmatched) {
    std::string message = "Layout “" + name + "” restored — " + std::to_string(count) + " of " +
                          std::to_string(total) + " windows";
    if (!unmatched.empty()) {
        // Only one application is named, the first in the set's sorted order, however many are
        // unmatched.
        message += " (" + *unmatched.begin() + " didn’t respond)";
    }
    return message;
}

} // namespace marvolan
