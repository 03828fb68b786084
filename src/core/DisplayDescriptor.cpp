/*
 * Sorts displays into classes by shape, size and density, and converts display descriptions to and
 * from JSON. Classification is a chain of early returns: logical size decides first, and only
 * shapes narrower than 2:1 reach the tests on the built-in flag, scale and physical diagonal. The
 * enums travel as text, with rawValue supplying the names and the header's lists of values
 * supplying the candidates for reading. A descriptor's JSON is assembled from the conversions of
 * its parts, so the key names must agree between each toJson and its fromJson.
 */
#include "core/DisplayDescriptor.h"

#include "core/Hash.h"

#include <cmath>

namespace marvolan {

// These names are also what toJson writes, so renaming one changes the stored form. A new
// enumerator needs a case here as well as an entry in kAllDisplayClasses; without the case it
// would be written as "standard".
std::string_view rawValue(DisplayClass value) {
    switch (value) {
    case DisplayClass::compact:
        return "compact";
    case DisplayClass::standard:
        return "standard";
    case DisplayClass::large:
        return "large";
    case DisplayClass::wide:
        return "wide";
    case DisplayClass::superWide:
        return "superWide";
    case DisplayClass::portrait:
        return "portrait";
    case DisplayClass::tiny:
        return "tiny";
    }
    return "standard";
}

std::optional<DisplayClass> displayClassFromRawValue(std::string_view raw) {
    return enumFromRawValue<DisplayClass>(kAllDisplayClasses, raw);
}

Json toJson(DisplayClass value) {
    return std::string(rawValue(value));
}

DisplayClass fromJson(const JsonValue& v, JsonTag<DisplayClass>) {
    return decodeRawEnum<DisplayClass>(v, kAllDisplayClasses, "DisplayClass");
}

std::string_view rawValue(DisplayArrangement value) {
    switch (value) {
    case DisplayArrangement::main:
        return "main";
    case DisplayArrangement::left:
        return "left";
    case DisplayArrangement::right:
        return "right";
    case DisplayArrangement::above:
        return "above";
    case DisplayArrangement::below:
        return "below";
    }
    return "main";
}

std::optional<DisplayArrangement> displayArrangementFromRawValue(std::string_view raw) {
    return enumFromRawValue<DisplayArrangement>(kAllDisplayArrangements, raw);
}

Json toJson(DisplayArrangement value) {
    return std::string(rawValue(value));
}

DisplayArrangement fromJson(const JsonValue& v, JsonTag<DisplayArrangement>) {
    return decodeRawEnum<DisplayArrangement>(v, kAllDisplayArrangements, "DisplayArrangement");
}

std::optional<double> DisplayDescriptor::physicalDiagonalInches() const {
    if (!physicalSizeMM) {
        return std::nullopt;
    }
    // There are 25.4 millimetres to an inch, so a 597 by 336 mm panel has a diagonal of about 685
    // mm, or 27 inches.
    return std::hypot(physicalSizeMM->width, physicalSizeMM->height) / 25.4;
}

namespace {

// Small high-density external panels behave like a laptop screen.
bool isCompactExternal(const DisplayDescriptor& display) {
    const auto diagonal = display.physicalDiagonalInches();
    // The diagonal is tested for presence before it is dereferenced, so a panel of unknown
    // physical size does not count as compact here.
    return diagonal && display.logicalSize.width <= 1800 && *diagonal <= 17 &&
           display.backingScaleFactor >= 1.5;
}

} // namespace

DisplayClass DisplayClassifier::classify(const DisplayDescriptor& display) {
    const double w = display.logicalSize.width;
    const double h = display.logicalSize.height;
    // Written as "not greater" so that NaN sizes land here too.
    if (!(w > 0) || !(h > 0)) {
        return DisplayClass::tiny;
    }
    // Portrait is decided before the width limit, so 1080 by 1920 is portrait and not tiny. A
    // square display goes on to the tests below.
    if (h > w) {
        return DisplayClass::portrait;
    }
    if (w < 1280) {
        return DisplayClass::tiny;
    }
    // The higher limit has to be tested first, or wide would swallow superWide. 5120 by 1440 gives
    // 3.56 and is superWide, 3440 by 1440 gives 2.39 and is wide, and 2560 by 1440 gives 1.78 and
    // goes on.
    const double ratio = w / h;
    if (ratio >= 2.6) {
        return DisplayClass::superWide;
    }
    if (ratio >= 2.0) {
        return DisplayClass::wide;
    }
    if (display.isBuiltIn || isCompactExternal(display)) {
        return DisplayClass::compact;
    }
    const auto diagonal = display.physicalDiagonalInches();
    // An unknown diagonal does not stop a display up to 2560 wide from being standard. A known one
    // of 30 or more does: 2560 by 1440 at 32 inches is large, as is a display wider than 2560 that
    // was not compact.
    if (w <= 2560 && (!diagonal || *diagonal < 30)) {
        return DisplayClass::standard;
    }
    return DisplayClass::large;
}

Json toJson(const Size2D& value) {
    return Json{{"width", value.width}, {"height", value.height}};
}

Size2D fromJson(const JsonValue& v, JsonTag<Size2D>) {
    return {v.get<double>("width"), v.get<double>("height")};
}

Json toJson(const Insets& value) {
    return Json{{"top", value.top},
                {"leading", value.leading},
                {"bottom", value.bottom},
                {"trailing", value.trailing}};
}

Insets fromJson(const JsonValue& v, JsonTag<Insets>) {
    // The values are positional and must follow the member order of Insets; all four are doubles,
    // so a swapped pair would still compile.
    return {v.get<double>("top"), v.get<double>("leading"), v.get<double>("bottom"),
            v.get<double>("trailing")};
}

Json toJson(const DisplayDescriptor& value) {
    Json object{{"name", value.name},
                {"logicalSize", toJson(value.logicalSize)},
                {"nativeResolution", toJson(value.nativeResolution)},
                {"safeAreaInsets", toJson(value.safeAreaInsets)},
                {"backingScaleFactor", value.backingScaleFactor},
                {"isBuiltIn", value.isBuiltIn},
                {"arrangement", toJson(value.arrangement)}};
    setOptional(object, "physicalSizeMM", value.physicalSizeMM);
    setOptional(object, "refreshRate", value.refreshRate);
    setOptional(object, "vendorID", value.vendorID);
    setOptional(object, "productID", value.productID);
    return object;
}

DisplayDescriptor fromJson(const JsonValue& v, JsonTag<DisplayDescriptor>) {
    DisplayDescriptor d;
    d.name = v.get<std::string>("name");
    d.logicalSize = v.get<Size2D>("logicalSize");
    d.nativeResolution = v.get<Size2D>("nativeResolution");
    d.physicalSizeMM = v.getOptional<Size2D>("physicalSizeMM");
    d.safeAreaInsets = v.get<Insets>("safeAreaInsets");
    d.backingScaleFactor = v.get<double>("backingScaleFactor");
    d.refreshRate = v.getOptional<double>("refreshRate");
    d.vendorID = v.getOptional<std::uint32_t>("vendorID");
    d.productID = v.getOptional<std::uint32_t>("productID");
    d.isBuiltIn = v.get<bool>("isBuiltIn");
    d.arrangement = v.get<DisplayArrangement>("arrangement");
    return d;
}

} // namespace marvolan

// Feeds in the same two fields that equality compares. A field hashed here but left out of
// equality would let equal sizes hash differently.
std::size_t std::hash<marvolan::Size2D>::operator()(const marvolan::Size2D& size) const noexcept {
    std::size_t seed = 0;
    marvolan::hashCombineNumber(seed, size.width);
    marvolan::hashCombineNumber(seed, size.height);
    return seed;
}
