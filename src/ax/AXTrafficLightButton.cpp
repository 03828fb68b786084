#include "ax/AXTrafficLightButton.h"

namespace marvolan {

std::string_view rawValue(AXTrafficLightButton button) {
    switch (button) {
    case AXTrafficLightButton::minimize:
        return "minimize";
    case AXTrafficLightButton::zoom:
        return "zoom";
    case AXTrafficLightButton::close:
        return "close";
    case AXTrafficLightButton::none:
        return "none";
    }
    return "none";
}

std::optional<AXTrafficLightButton> trafficLightButtonFromRawValue(std::string_view raw) {
    return enumFromRawValue<AXTrafficLightButton>(kAllTrafficLightButtons, raw);
}

Json toJson(AXTrafficLightButton button) {
    return Json(std::string(rawValue(button)));
}

AXTrafficLightButton fromJson(const JsonValue& v, JsonTag<AXTrafficLightButton>) {
    return decodeRawEnum<AXTrafficLightButton>(v, kAllTrafficLightButtons, "AXTrafficLightButton");
}

} // namespace marvolan
