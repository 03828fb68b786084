#pragma once

#include "core/Geometry.h"

#include <optional>
#include <vector>

namespace marvolan::AXTargeting {

// The display a window belongs to: the first whose rectangle holds the
// window's centre, else the one it overlaps most (the earlier on a tie, so
// the first when it meets none); nothing for an empty list.
std::optional<Rect> containingDisplay(const Rect& window, const std::vector<Rect>& displays);

// The same origin and height, half the width.
Rect leftHalf(const Rect& display);

} // namespace marvolan::AXTargeting
