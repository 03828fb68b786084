/*
 * Supplies the fixed layout defaults for a display class and carries them to and from JSON. A
 * profile comes from a switch over constants, so calls share no mutable state. Writing a profile
 * hands its width limit and palette size to their own toJson overloads, and reading asks for the
 * same keys by type.
 */
#include "core/GeometryProfile.h"

namespace marvolan {

// toJson writes these strings, so renaming one changes the saved form.
std::string_view rawValue(PaletteSize value) {
    switch (value) {
    case PaletteSize::small:
        return "small";
    case PaletteSize::medium:
        return "medium";
    case PaletteSize::large:
        return "large";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast.
    return "medium";
}

namespace {
// Both the raw-value lookup and the JSON reader search this list, so a new size needs an entry
// here as well as a case in rawValue.
constexpr PaletteSize kAllPaletteSizes[] = {PaletteSize::small, PaletteSize::medium,
                                            PaletteSize::large};
}

std::optional<PaletteSize> paletteSizeFromRawValue(std::string_view raw) {
    return enumFromRawValue<PaletteSize>(kAllPaletteSizes, raw);
}

// The braces fill GeometryProfile by position: grid names, subdivision, width limit, gap, palette,
// Deal budget, hit slop, notch flag. For wide that gives subdivision 20, limit 1440, gap 8, large,
// budget 6, slop 24, false. Reordering the struct's fields would shift these numbers, often
// without a compile error.
GeometryProfile GeometryProfile::profile(DisplayClass displayClass) {
    using M = MaxWidthDefault;
    using P = PaletteSize;
    switch (displayClass) {
    case DisplayClass::compact:
        return {{"Halves", "60/40", "Full with margins"}, 8, M::none(), 4, P::small, 2, 12, true};
    case DisplayClass::standard:
        return {
            {"Halves", "Thirds", "Quarters", "Golden"}, 12, M::none(), 6, P::medium, 4, 16, false};
    case DisplayClass::large:
        return {{"Thirds", "Sixths", "3\u00D72", "25/50/25"},
                16,
                M::limit(1600),
                8,
                P::medium,
                6,
                20,
                false};
    case DisplayClass::wide:
        return {{"40/60", "Thirds", "30/40/30", "4\u00D72"},
                20,
                M::limit(1440),
                8,
                P::large,
                6,
                24,
                false};
    case DisplayClass::superWide:
        return {{"30/40/30", "25/50/25", "3\u00D72", "6\u00D72", "20/60/20"},
                24,
                M::limit(1440),
                8,
                P::large,
                8,
                32,
                false};
    case DisplayClass::portrait:
        return {{"Stacked halves", "Stacked thirds", "70/30 stacked"},
                12,
                M::none(),
                6,
                P::medium,
                3,
                16,
                false};
    case DisplayClass::tiny:
        return {{"Full", "Centred", "Halves"}, 8, M::none(), 4, P::small, 2, 12, false};
    }
    // A value that matches no case gets the standard profile; the nested call returns at once from
    // its own case.
    return profile(DisplayClass::standard);
}

// A limit of 1440 is written as an object keyed "points" whose payload holds 1440 under "_0".
Json toJson(const MaxWidthDefault& value) {
    if (value.isNone()) {
        return enumObject("none");
    }
    return enumObject("points", Json{{"_0", *value.points}});
}

MaxWidthDefault fromJson(const JsonValue& v, JsonTag<MaxWidthDefault>) {
    const auto [name, payload] = v.enumCase({"points", "none"});
    if (name == "none") {
        // A case without payload is still an object: {"none": {}}.
        return v.with("none", [](const JsonValue& p) {
            p.requireObject();
            return MaxWidthDefault::none();
        });
    }
    return v.with("points",
                  [](const JsonValue& p) { return MaxWidthDefault::limit(p.get<double>("_0")); });
}

Json toJson(PaletteSize value) {
    return std::string(rawValue(value));
}

PaletteSize fromJson(const JsonValue& v, JsonTag<PaletteSize>) {
    return decodeRawEnum<PaletteSize>(v, kAllPaletteSizes, "PaletteSize");
}

Json toJson(const GeometryProfile& value) {
    return Json{{"defaultGridNames", value.defaultGridNames},
                {"fineSubdivision", value.fineSubdivision},
                {"maxWidth", toJson(value.maxWidth)},
                {"innerGap", value.innerGap},
                {"paletteSize", toJson(value.paletteSize)},
                {"dealCellBudget", value.dealCellBudget},
                {"snapZoneHitSlop", value.snapZoneHitSlop},
                {"avoidNotchByDefault", value.avoidNotchByDefault}};
}

// Filled by position, so the reads must stay in field order and the keys must match toJson. Each
// field is read with get, so the struct's own default values play no part.
GeometryProfile fromJson(const JsonValue& v, JsonTag<GeometryProfile>) {
    return {v.get<std::vector<std::string>>("defaultGridNames"),
            v.get<std::int64_t>("fineSubdivision"),
            v.get<MaxWidthDefault>("maxWidth"),
            v.get<double>("innerGap"),
            v.get<PaletteSize>("paletteSize"),
            v.get<std::int64_t>("dealCellBudget"),
            v.get<double>("snapZoneHitSlop"),
            v.get<bool>("avoidNotchByDefault")};
}

} // namespace marvolan
