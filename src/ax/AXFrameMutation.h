#pragma once

#include "core/Geometry.h"

#include <cstdint>

namespace marvolan {

// The outcome of one verified frame write, all frames in the top-left-origin
// global space.
struct AXFrameMutation {
    Rect before;               // as read just before the write
    Rect requested;            // as asked for
    Rect actual;               // as read back after the last attempt
    std::int64_t attempts = 1; // 1 or 2: the attempt after which the frame was accepted
};

// Equal within 2 points in each of minimum x, minimum y, width and height; a
// difference of exactly 2.0 passes, one that is not a number fails.
bool approximatelyEqual(const Rect& a, const Rect& b);

} // namespace marvolan
