#pragma once

#include "core/Json.h"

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

Json toJson(AXTrafficLightButton button);
AXTrafficLightButton fromJson(const JsonValue& v, JsonTag<AXTrafficLightButton>);

} // namespace marvolan
