/*
 * Builds the fixed list of built-in grids once and hands it out whole or filtered by display
 * class. Entries come mainly from two tables whose rows go through matrix(); one layout, whose
 * rows have different column counts, is put together by hand as a split tree. Either builder gives
 * nothing when a GridError is thrown, and that grid is left out. Identifiers are derived from
 * names, so renaming an entry cuts it off from stored references.
 */
#include "core/GridPresetLibrary.h"

#include "core/GeometryProfile.h"

#include <optional>
#include <string>

namespace marvolan {

namespace {

using C = DisplayClass;

struct MatrixPreset {
    const char* name;
    std::vector<double> columns;
    std::vector<double> rows;
    // In table order: the first class decides the fine subdivision and the
    // gaps, so a grid that suits several classes is the same on every launch.
    std::vector<DisplayClass> classes;
};

// The first listed class picks the profile: "Halves" lists tiny first, so it keeps tiny's gaps and
// subdivision even when offered on a wide display. The outer gap is half the inner one, so 8
// between cells would give 4 at the edges.
std::optional<Grid> matrix(const MatrixPreset& preset) {
    const GeometryProfile profile =
        GeometryProfile::profile(preset.classes.empty() ? C::standard : preset.classes.front());
    try {
        return Grid::matrix(
            Uuid::forBuiltInGrid(preset.name), preset.name, preset.columns, preset.rows,
            std::set<DisplayClass>(preset.classes.begin(), preset.classes.end()),
            profile.fineSubdivision, GridGaps(profile.innerGap, profile.innerGap / 2, true, true));
    } catch (const GridError&) {
        return std::nullopt;
    }
}

// GridSplit scales the equal weights, so three leaves get 1/3 each. The flag passed to freshLeaf
// is true just for the first leaf of the "Bottom" row; a caller that changes that prefix loses it.
GridNode row(int count, const std::string& prefix) {
    std::vector<GridNode> leaves;
    for (int k = 1; k <= count; ++k) {
        leaves.emplace_back(freshLeaf(regionName(prefix, k), k == 1 && prefix == "Bottom"));
    }
    return GridSplit(SplitAxis::horizontal,
                     std::vector<double>(static_cast<std::size_t>(count), 1.0), std::move(leaves));
}

std::optional<Grid> topThreeBottomTwo() {
    const std::string name = "Top 3 \u00B7 Bottom 2";
    try {
        // Weights 1 and 2 become shares of 1/3 and 2/3, so the bottom row is twice as high as the
        // top one.
        GridSplit root(SplitAxis::vertical, {1, 2}, {row(3, "Top"), row(2, "Bottom")});
        return Grid(Uuid::forBuiltInGrid(name), name, std::move(root), 20,
                    {C::compact, C::standard, C::large, C::wide, C::superWide},
                    GridGaps(8, 4, true, true), 24);
    } catch (const GridError&) {
        return std::nullopt;
    }
}

std::vector<Grid> buildLibrary() {
    const std::vector<double> one{1}, two{1, 1}, three{1, 1, 1};
    const std::vector<MatrixPreset> before = {
        {"Full", one, one, {C::tiny, C::compact, C::standard, C::large, C::wide, C::superWide}},
        {"Halves", two, one, {C::tiny, C::compact, C::standard, C::large, C::wide}},
        {"60/40", {0.6, 0.4}, one, {C::compact}},
        {"40/60", {0.4, 0.6}, one, {C::wide}},
        {"Thirds", three, one, {C::standard, C::large, C::wide, C::superWide}},
        {"Quarters", two, two, {C::standard, C::large}},
        {"Golden", {0.618, 0.382}, one, {C::standard}},
        {"70/30", {0.7, 0.3}, one, {C::standard}},
        {"30/40/30", {0.3, 0.4, 0.3}, one, {C::wide, C::superWide}},
        {"25/50/25", {0.25, 0.5, 0.25}, one, {C::large, C::superWide}},
        {"20/60/20", {0.2, 0.6, 0.2}, one, {C::superWide}},
        {"50/25/25", {0.5, 0.25, 0.25}, one, {C::superWide}},
        {"3\u00D72", three, two, {C::large, C::wide, C::superWide}},
        {"4\u00D72", {1, 1, 1, 1}, two, {C::wide, C::superWide}},
        {"5\u00D72", {1, 1, 1, 1, 1}, two, {C::large, C::wide, C::superWide}},
        {"6\u00D72", {1, 1, 1, 1, 1, 1}, two, {C::superWide}},
    };
    const std::vector<MatrixPreset> after = {
        {"Stacked halves", one, two, {C::portrait}},
        {"Stacked thirds", one, three, {C::portrait}},
        {"70/30 stacked", one, {0.7, 0.3}, {C::portrait}},
    };
    std::vector<Grid> grids;
    // Skips a grid that could not be built, so one bad entry costs only itself and not the whole
    // library.
    auto add = [&grids](std::optional<Grid> grid) {
        if (grid) {
            grids.push_back(std::move(*grid));
        }
    };
    for (const auto& preset : before) {
        add(matrix(preset));
    }
    // The order of these additions is the library order, which presets() keeps.
    add(topThreeBottomTwo());
    for (const auto& preset : after) {
        add(matrix(preset));
    }
    return grids;
}

} // namespace

const std::vector<Grid>& GridPresetLibrary::all() {
    // Initialised once, thread-safely, on first use; never changed afterwards.
    static const std::vector<Grid> library = buildLibrary();
    return library;
}

// Returns copies, so a caller may change them without touching the shared list; the result is
// empty when no grid suits the class.
std::vector<Grid> GridPresetLibrary::presets(DisplayClass displayClass) {
    std::vector<Grid> suitable;
    for (const auto& grid : all()) {
        if (grid.suitableFor.contains(displayClass)) {
            suitable.push_back(grid);
        }
    }
    return suitable;
}

} // namespace marvolan
