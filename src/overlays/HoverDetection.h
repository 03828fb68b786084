#pragma once

#include "ax/AXTrafficLightButton.h"
#include "core/Geometry.h"
#include "platform/AXPlatform.h"
#include "platform/TitleButtonLayout.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace marvolan::HoverDetection {

// Owners whose windows never carry the palette's button.
inline constexpr std::array<std::string_view, 3> excludedWindowOwners = {"Dock", "WindowManager",
                                                                         "Notification Center"};

inline constexpr double kStillDistance = 2;       // points the pointer may drift and stay still
inline constexpr std::int64_t kHighestLayer = 20; // windows above it are panels, menus, shields
inline constexpr double kRegionWidth = 150;
inline constexpr double kRegionHeight = 55;

// The side of the title bar that holds the trigger's button.
enum class TriggerSide { left, right };

// Where the window manager draws the trigger's button; nothing when its
// layout has no such button (or the trigger is none).
std::optional<TriggerSide> triggerSide(const TitleButtonLayout& layout,
                                       AXTrafficLightButton trigger);

// The top 55 points of a window at the trigger's side, at most 150 points
// wide, in screen space; `bounds` is in the top-left-origin space.
Rect trafficLightRegion(const Rect& bounds, double primaryMaxY, TriggerSide side);

// The cheap test before the accessibility query: the point (screen space) lies
// in the region of a window that may carry the button.
bool likelyTrafficLight(const WindowListEntry& entry, Point point, double primaryMaxY,
                        TriggerSide side);

// The first entry, front to back, that passes likelyTrafficLight.
const WindowListEntry* firstLikelyTrafficLight(const std::vector<WindowListEntry>& entries,
                                               Point point, double primaryMaxY, TriggerSide side);

} // namespace marvolan::HoverDetection
