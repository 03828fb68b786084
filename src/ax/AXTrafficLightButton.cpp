/*
 * Translates the trigger button between its enum, its raw string, its JSON form and the platform's
 * title button. The raw strings are also what toJson writes, so changing one changes the JSON as
 * well.
 */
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
    // Reached only by a value outside the four enumerators, which a cast can produce.
    return "none";
}

std::optional<AXTrafficLightButton> trafficLightButtonFromRawValue(std::string_view raw) {
    return enumFromRawValue<AXTrafficLightButton>(kAllTrafficLightButtons, raw);
}

std::optional<TitleButton> titleButton(AXTrafficLightButton trigger) {
    switch (trigger) {
    case AXTrafficLightButton::minimize:
        return TitleButton::minimize;
    case AXTrafficLightButton::zoom:
        // The two enums name this button differently: zoom here is maximize in a layout.
        return TitleButton::maximize;
    case AXTrafficLightButton::close:
        return TitleButton::close;
    case AXTrafficLightButton::none:
        break;
    }
    return std::nullopt;
}

bool layoutHoldsTrigger(const TitleButtonLayout& layout, AXTrafficLightButton trigger) {
    const auto button = titleButton(trigger);
    // For none there is no button to look up, so the answer is false whatever the layout holds.
    return button && layout.holds(*button);
}

Json toJson(AXTrafficLightButton button) {
    return Json(std::string(rawValue(button)));
}

AXTrafficLightButton fromJson(const JsonValue& v, JsonTag<AXTrafficLightButton>) {
    return decodeRawEnum<AXTrafficLightButton>(v, kAllTrafficLightButtons, "AXTrafficLightButton");
}

} // namespace marvolan
