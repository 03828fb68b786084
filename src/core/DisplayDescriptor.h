#pragma once

#include "core/Geometry.h"
#include "core/Json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marvolan {

enum class DisplayClass { compact, standard, large, wide, superWide, portrait, tiny };

inline constexpr std::array<DisplayClass, 7> kAllDisplayClasses = {
    DisplayClass::compact,   DisplayClass::standard, DisplayClass::large, DisplayClass::wide,
    DisplayClass::superWide, DisplayClass::portrait, DisplayClass::tiny};

std::string_view rawValue(DisplayClass value);
std::optional<DisplayClass> displayClassFromRawValue(std::string_view raw);
Json toJson(DisplayClass value);
DisplayClass fromJson(const JsonValue& v, JsonTag<DisplayClass>);

} // namespace marvolan
