#pragma once

// Small builders and checks shared by the grid tests.

#include "core/Grid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace marvolan::testing {

inline GridLeaf leaf(const std::string& name, bool primary = false) {
    return {Uuid::random(), name, CellSize::relative(), primary};
}

// A split kept exactly as given, the way a stored document may hold it.
inline GridNode storedSplit(SplitAxis axis, std::vector<double> ratios,
                            std::vector<GridNode> children) {
    return GridSplit::stored(axis, std::move(ratios), std::move(children));
}

inline Grid gridWith(GridNode root, const std::string& name = "G") {
    return Grid(Uuid::random(), name, std::move(root), 12, {DisplayClass::standard},
                GridGaps(6, 3, true, true), 24);
}

// Runs f and reports which GridError case it threw, if any.
inline std::optional<GridError::Case> gridErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const GridError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

inline std::vector<std::string> cellNames(const Grid& grid) {
    std::vector<std::string> names;
    for (const auto& cell : grid.cells({0, 0, 100, 100})) {
        names.push_back(cell.leaf.name);
    }
    return names;
}

inline std::vector<Rect> cellFrames(const Grid& grid, const Rect& frame) {
    std::vector<Rect> frames;
    for (const auto& cell : grid.cells(frame)) {
        frames.push_back(cell.frame);
    }
    return frames;
}

} // namespace marvolan::testing
