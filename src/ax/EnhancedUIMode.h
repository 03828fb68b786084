#pragma once

#include "core/Json.h"

#include <optional>
#include <string_view>

namespace marvolan {

// How an application's "AXEnhancedUserInterface" attribute is handled around
// frame writes. Stored by its raw value.
enum class EnhancedUIMode {
    disableEnable,    // off before each write when on, on again afterwards
    disableOnly,      // off before each write when on, left off
    frontmostDisable, // left alone by writes; switched off on each app activation
};

inline constexpr EnhancedUIMode kAllEnhancedUIModes[] = {
    EnhancedUIMode::disableEnable, EnhancedUIMode::disableOnly, EnhancedUIMode::frontmostDisable};

std::string_view rawValue(EnhancedUIMode mode);
// Exact raw values only: "DisableOnly" and "" give nothing.
std::optional<EnhancedUIMode> enhancedUIModeFromRawValue(std::string_view raw);

Json toJson(EnhancedUIMode mode);
EnhancedUIMode fromJson(const JsonValue& v, JsonTag<EnhancedUIMode>);

} // namespace marvolan
