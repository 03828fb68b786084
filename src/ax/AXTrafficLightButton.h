#pragma once

#include "core/Json.h"
#include "platform/TitleButtonLayout.h"

#include <optional>
#include <string_view>

namespace marvolan {

// The title-bar button that opens the hover palette; also the user's setting.
enum class AXTrafficLightButton { minimize, zoom, close, none };

inline constexpr AXTrafficLightButton kAllTrafficLightButtons[] = {
    AXTrafficLightButton::minimize, AXTrafficLightButton::zoom, AXTrafficLightButton::close,
    AXTrafficLightButton::none};

std::string_view rawValue(AXTrafficLightButton button);
// Exact raw values only: "Minimize" gives nothing.
std::optional<AXTrafficLightButton> trafficLightButtonFromRawValue(std::string_view raw);

// The title-bar button a trigger stands for; nothing for none.
std::optional<TitleButton> titleButton(AXTrafficLightButton trigger);
// Whether a window manager that draws this layout offers the trigger's
// button at all: without it the palette cannot open.
bool layoutHoldsTrigger(const TitleButtonLayout& layout, AXTrafficLightButton trigger);

Json toJson(AXTrafficLightButton button);
AXTrafficLightButton fromJson(const JsonValue& v, JsonTag<AXTrafficLightButton>);

} // namespace marvolan
