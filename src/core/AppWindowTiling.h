#pragma once

// Tiling all windows of one application side by side in a rectangle.

#include "core/Grid.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace marvolan {

struct AppWindowLayout {
    enum class Kind { grid, automatic, columns, rows };

    Kind kind = Kind::automatic;
    std::optional<Grid> layoutGrid; // set for `grid` only

    static AppWindowLayout grid(Grid g) { return {Kind::grid, std::move(g)}; }
    static AppWindowLayout automatic() { return {Kind::automatic, std::nullopt}; }
    static AppWindowLayout columns() { return {Kind::columns, std::nullopt}; }
    static AppWindowLayout rows() { return {Kind::rows, std::nullopt}; }

    friend bool operator==(const AppWindowLayout&, const AppWindowLayout&) = default;
};

namespace AppWindowTiling {

// Frames for `count` windows in reading order: rows from the top, left to
// right; the windows of a shorter last row share its whole width. Each frame
// is inset by half the gap. `grid` tiles like `automatic`.
std::vector<Rect> frames(std::int64_t count, const Rect& in, double gap,
                         const AppWindowLayout& layout);

// The column count whose cells come closest to a shape a little wider than
// tall (1.3), with a penalty for every empty slot of the last row; the smaller
// count wins a tie.
std::int64_t columnCount(std::int64_t count, const Rect& in);

} // namespace AppWindowTiling

} // namespace marvolan
