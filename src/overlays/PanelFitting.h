#pragma once

#include "core/Geometry.h"
#include "platform/DisplayService.h"

#include <optional>
#include <vector>

namespace marvolan {

// Keyboard panels keep this far inside the visible frame they open on.
inline constexpr double kPanelScreenMargin = 12;

// The rectangle moved, not resized, so that it lies the margin inside the
// visible frame. Where it is wider (or taller) than the frame less both
// margins, the upper bound wins: its far edge keeps the margin.
Rect fitIntoVisibleFrame(const Rect& r, const Rect& visibleFrame);

// The visible frame of the main screen (the primary; else the first), or
// nothing without screens. Screens in the display service's order.
std::optional<Rect> mainVisibleFrame(const std::vector<ScreenInfo>& screens);

// Fitted onto the first screen whose visible frame meets the rectangle, else
// the main screen; unchanged without screens. Screen space throughout.
Rect fitOntoScreenItMeets(const Rect& r, const std::vector<ScreenInfo>& screens);

// Fitted onto the first screen whose visible frame holds the point (the
// pointer), else the main screen; unchanged without screens.
Rect fitOntoScreenHolding(const Rect& r, Point pointer, const std::vector<ScreenInfo>& screens);

} // namespace marvolan
