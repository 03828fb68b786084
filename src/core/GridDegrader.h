#pragma once

// Fewer columns for a display on which a column layout would leave windows
// too narrow to use.

#include "core/DisplayDescriptor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

struct GridDegradation {
    std::int64_t originalColumnCount = 0;
    std::vector<double> resultingRatios; // sums to 1; empty only for empty input
    bool didDegrade = false;
    std::optional<std::string> explanation; // shown to the user when degraded

    friend bool operator==(const GridDegradation&, const GridDegradation&) = default;
};

struct GridDegrader {
    GridDegrader() = delete;

    // Keeps at most as many columns as fit at minUsableWidth (> 0) and as the
    // display class's cell budget allows, and drops a column when one would
    // be narrower than minUsableWidth.
    static GridDegradation degrade(const std::vector<double>& columnRatios,
                                   const DisplayDescriptor& display, double minUsableWidth);
};

} // namespace marvolan
