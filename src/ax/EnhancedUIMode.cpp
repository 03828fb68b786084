/*
 * Converts the mode to and from its stored text; toJson writes exactly what rawValue returns, so
 * changing a string there changes the saved form.
 */
#include "ax/EnhancedUIMode.h"

namespace marvolan {

std::string_view rawValue(EnhancedUIMode mode) {
    switch (mode) {
    case EnhancedUIMode::disableEnable:
        return "disableEnable";
    case EnhancedUIMode::disableOnly:
        return "disableOnly";
    case EnhancedUIMode::frontmostDisable:
        return "frontmostDisable";
    }
    // Reached only by a value outside the enumerators, such as 3 cast to the type, which then
    // reads as disableEnable.
    return "disableEnable";
}

std::optional<EnhancedUIMode> enhancedUIModeFromRawValue(std::string_view raw) {
    return enumFromRawValue<EnhancedUIMode>(kAllEnhancedUIModes, raw);
}

Json toJson(EnhancedUIMode mode) {
    return Json(std::string(rawValue(mode)));
}

EnhancedUIMode fromJson(const JsonValue& v, JsonTag<EnhancedUIMode>) {
    return decodeRawEnum<EnhancedUIMode>(v, kAllEnhancedUIModes, "EnhancedUIMode");
}

} // namespace marvolan
