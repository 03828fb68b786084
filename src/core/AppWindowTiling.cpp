/*
 * Divides a rectangle into rows and columns for a number of windows. The layout kind fixes the
 * column count directly or has columnCount search for it by score, and the row count follows by
 * rounding up. The frames are then laid out row by row, each row dividing the full width by its
 * own number of windows.
 */
#include "core/AppWindowTiling.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace {

// Rounds the quotient up for a non-negative a and a positive b: 7 windows in 3 columns give (7 +
// 2) / 3 = 3 rows.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

double score(std::int64_t count, std::int64_t columns, const Rect& in) {
    const std::int64_t rows = ceilDiv(count, columns);
    const double cellWidth = in.width() / static_cast<double>(columns);
    const double cellHeight = in.height() / static_cast<double>(rows);
    // The logarithm makes a cell twice too wide cost as much as one twice too tall. For 4 windows
    // in 1920 by 1080, 2 columns score about 0.31; 3 columns have a better cell shape but two
    // empty slots, and score about 0.69.
    return std::abs(std::log(cellWidth / cellHeight / 1.3)) +
           0.3 * static_cast<double>(columns * rows - count);
}

} // namespace

std::int64_t AppWindowTiling::columnCount(std::int64_t count, const Rect& in) {
    std::int64_t best = 1;
    double bestScore = score(count, 1, in);
    for (std::int64_t columns = 2; columns <= count; ++columns) {
        const double candidate = score(count, columns, in);
        if (candidate < bestScore) {
            best = columns;
            bestScore = candidate;
        }
    }
    return best;
}

std::vector<Rect> AppWindowTiling::frames(std::int64_t count, const Rect& in, double gap,
                                          const AppWindowLayout& layout) {
    // The negated comparisons also turn away NaN sizes, which a plain <= 0 test would let through.
    if (count <= 0 || !(in.width() > 0) || !(in.height() > 0)) {
        return {};
    }
    std::int64_t columns = 1;
    switch (layout.kind) {
    case AppWindowLayout::Kind::columns:
        columns = count;
        break;
    case AppWindowLayout::Kind::rows:
        columns = 1;
        break;
    case AppWindowLayout::Kind::grid:
    case AppWindowLayout::Kind::automatic:
        columns = columnCount(count, in);
        break;
    }
    const std::int64_t rows = ceilDiv(count, columns);
    const double rowHeight = in.height() / static_cast<double>(rows);
    std::vector<Rect> result;
    result.reserve(static_cast<std::size_t>(count));
    for (std::int64_t row = 0; row < rows; ++row) {
        // Only the last row can be shorter: 5 windows in 3 columns give a row of 3 thirds and a
        // row of 2 halves.
        const std::int64_t inRow = std::min(columns, count - columns * row);
        const double columnWidth = in.width() / static_cast<double>(inRow);
        for (std::int64_t j = 0; j < inRow; ++j) {
            const Rect slot(in.minX() + static_cast<double>(j) * columnWidth,
                            in.minY() + static_cast<double>(row) * rowHeight, columnWidth,
                            rowHeight);
            result.push_back(slot.insetBy(gap / 2, gap / 2));
        }
    }
    return result;
}

} // namespace marvolan
