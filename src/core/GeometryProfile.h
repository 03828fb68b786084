/*
 * Declares the value types for per-display-class layout defaults and their JSON conversions. A
 * caller picks a DisplayClass, gets a GeometryProfile by value from the static lookup, and may
 * change that copy freely.
 */
#pragma once

#include "core/DisplayDescriptor.h"
#include "core/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

// A class's default width limit for fill, Deal and Sweep.
struct MaxWidthDefault {
    std::optional<double> points; // nothing means no limit

    static MaxWidthDefault none() { return {}; }
    // The value is stored unchecked: limit(0) is a limit of zero and not the same as none().
    static MaxWidthDefault limit(double value) { return {value}; }
    bool isNone() const { return !points.has_value(); }
    friend bool operator==(const MaxWidthDefault&, const MaxWidthDefault&) = default;
};

enum class PaletteSize { small, medium, large };

std::string_view rawValue(PaletteSize value);
// Gives nothing when the string names no size.
std::optional<PaletteSize> paletteSizeFromRawValue(std::string_view raw);

// The fixed per-class geometry defaults.
struct GeometryProfile {
    // Apart from the empty name list, the defaults below equal the standard class's profile. Field
    // order matters, because profiles are built by position.
    std::vector<std::string> defaultGridNames;
    std::int64_t fineSubdivision = 12;
    MaxWidthDefault maxWidth;
    double innerGap = 6;
    PaletteSize paletteSize = PaletteSize::medium;
    std::int64_t dealCellBudget = 4;
    double snapZoneHitSlop = 16;
    bool avoidNotchByDefault = false;

    static GeometryProfile profile(DisplayClass displayClass);

    friend bool operator==(const GeometryProfile&, const GeometryProfile&) = default;
};

Json toJson(const MaxWidthDefault& value);
MaxWidthDefault fromJson(const JsonValue& v, JsonTag<MaxWidthDefault>);
Json toJson(PaletteSize value);
PaletteSize fromJson(const JsonValue& v, JsonTag<PaletteSize>);
Json toJson(const GeometryProfile& value);
GeometryProfile fromJson(const JsonValue& v, JsonTag<GeometryProfile>);

} // namespace marvolan
