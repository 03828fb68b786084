#pragma once

#include "core/DisplayDescriptor.h"

#include <cmath>
#include <optional>
#include <string>

namespace marvolan::testing {

// An external display of the given point size at scale 1, without a
// physical size or identity numbers, unless the caller adds them.
inline DisplayDescriptor display(double width, double height) {
    DisplayDescriptor d;
    d.name = "Test Display";
    d.logicalSize = {width, height};
    d.nativeResolution = {width, height};
    return d;
}

// A panel of the given diagonal in inches and 16:9 shape, in millimetres.
inline Size2D panelOfDiagonal(double inches) {
    const double unit = inches * 25.4 / std::hypot(16.0, 9.0);
    return {16 * unit, 9 * unit};
}

// A copy of value with one change applied, for tables of near-alike cases.
template <class T, class F> T changed(T value, F&& change) {
    change(value);
    return value;
}

} // namespace marvolan::testing
