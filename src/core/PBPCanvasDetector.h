#pragma once

#include "core/DisplayDescriptor.h"
#include "core/Geometry.h"

namespace marvolan {

// Neighbouring screens are tested with this tolerance in points.
inline constexpr double kPBPPairTolerance = 3;

// One display and where it lies in screen coordinates.
struct DisplaySurface {
    DisplayDescriptor display;
    Rect frame;
};

// Recognises the two halves of one monitor driven picture-by-picture, and
// describes the whole panel as one display.
struct PBPCanvasDetector {
    PBPCanvasDetector() = delete;

    static bool formsPair(const DisplaySurface& a, const DisplaySurface& b, double tolerance);
    // The joined canvas; does not test the pair (callers test formsPair first).
    static DisplayDescriptor combinedDescriptor(const DisplaySurface& a, const DisplaySurface& b);
};

} // namespace marvolan
