/*
 * Cuts a row of column ratios down to what a display can show. The target is the smallest of the
 * column count, the number of columns that fit and the cell budget of the display's class. Ratios
 * become shares before any width is tested, and with no reduction those shares are returned as the
 * result.
 */
#include "core/GridDegrader.h"

#include "core/GeometryProfile.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace {

// Shares summing to 1. Negative ratios count as 0, and so do non-finite ones,
// which a stored grid may hold and which would otherwise turn every share
// into NaN; with nothing left, every column gets an equal share.
std::vector<double> normalizedShares(const std::vector<double>& ratios) {
    std::vector<double> shares;
    double sum = 0;
    for (const double ratio : ratios) {
        shares.push_back(std::isfinite(ratio) ? std::max(ratio, 0.0) : 0);
        sum += shares.back();
    }
    for (double& share : shares) {
        share =
            sum > 0 && std::isfinite(sum) ? share / sum : 1.0 / static_cast<double>(ratios.size());
    }
    return shares;
}

// Columns that fit side by side at the least usable width, at most `count`.
std::size_t fittingColumns(double width, double minUsableWidth, std::size_t count) {
    const double fit = std::floor(width / minUsableWidth);
    // The negated test also catches NaN. A width below the minimum still leaves one column.
    if (!(fit > 0)) {
        return 1;
    }
    // Comparing as doubles first keeps a huge or infinite quotient away from the integer cast,
    // which would be undefined.
    return fit >= static_cast<double>(count) ? count : static_cast<std::size_t>(fit);
}

bool anyNarrowerThan(const std::vector<double>& shares, double width, double minUsableWidth) {
    return std::any_of(shares.begin(), shares.end(),
                       [&](double share) { return share * width < minUsableWidth; });
}

std::vector<double> reducedRatios(const std::vector<double>& shares, std::size_t target,
                                  double width, double minUsableWidth) {
    if (target == 2 && shares.size() == 3) {
        // The middle column leads and the outer two merge into the second: shares 0.2, 0.6, 0.2
        // become 0.6, 0.4.
        auto pair = normalizedShares({shares[1], shares[0] + shares[2]});
        return anyNarrowerThan(pair, width, minUsableWidth) ? std::vector<double>{0.5, 0.5} : pair;
    }
    if (target == 2) {
        return {0.5, 0.5};
    }
    return std::vector<double>(target, 1.0 / static_cast<double>(target));
}

} // namespace

GridDegradation GridDegrader::degrade(const std::vector<double>& columnRatios,
                                      const DisplayDescriptor& display, double minUsableWidth) {
    const std::size_t count = columnRatios.size();
    if (count == 0) {
        return {};
    }
    const auto profile = GeometryProfile::profile(DisplayClassifier::classify(display));
    const auto budget = static_cast<std::size_t>(std::max<std::int64_t>(profile.dealCellBudget, 1));
    const double width = display.logicalSize.width;
    std::size_t target = std::min(fittingColumns(width, minUsableWidth, count), budget);
    const auto shares = normalizedShares(columnRatios);
    if (target == count && anyNarrowerThan(shares, width, minUsableWidth)) {
        // All columns fit on average, yet one is too narrow. At width 1000 and minimum 300, shares
        // 0.2, 0.4, 0.4 give a 200-wide column, so three become two. Two columns drop to one.
        target = count >= 3 ? count - 1 : 1;
    }
    const auto original = static_cast<std::int64_t>(count);
    if (target >= count) {
        return {original, shares, false, std::nullopt};
    }
    return {original, reducedRatios(shares, target, width, minUsableWidth), true,
            "This grid was adapted from " + std::to_string(count) + " to " +
                std::to_string(target) + " columns so every window remains usable."};
}

} // namespace marvolan
