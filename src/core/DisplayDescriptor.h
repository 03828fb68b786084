#pragma once

#include "core/Geometry.h"
#include "core/Json.h"

#include <array>
#include <cstddef>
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

// Where a display stands relative to the main display.
enum class DisplayArrangement { main, left, right, above, below };

inline constexpr std::array<DisplayArrangement, 5> kAllDisplayArrangements = {
    DisplayArrangement::main, DisplayArrangement::left, DisplayArrangement::right,
    DisplayArrangement::above, DisplayArrangement::below};

std::string_view rawValue(DisplayArrangement value);
std::optional<DisplayArrangement> displayArrangementFromRawValue(std::string_view raw);
Json toJson(DisplayArrangement value);
DisplayArrangement fromJson(const JsonValue& v, JsonTag<DisplayArrangement>);

// A width and height pair: points, pixels or millimetres depending on use.
struct Size2D {
    double width = 0;
    double height = 0;

    // Width over height; 0 when the height is not positive.
    double aspectRatio() const { return height > 0 ? width / height : 0; }
    Size cgSize() const { return {width, height}; }

    friend bool operator==(const Size2D&, const Size2D&) = default;
};

// Safe-area insets in points; a non-zero top inset is the camera housing.
struct Insets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    friend bool operator==(const Insets&, const Insets&) = default;
};

// One connected display as the model sees it. Built by the application model
// (and for a picture-by-picture pair by PBPCanvasDetector); stored unchecked.
struct DisplayDescriptor {
    std::string name;
    Size2D logicalSize;
    Size2D nativeResolution;
    std::optional<Size2D> physicalSizeMM;
    Insets safeAreaInsets;
    double backingScaleFactor = 1;
    std::optional<double> refreshRate;
    std::optional<std::uint32_t> vendorID;
    std::optional<std::uint32_t> productID;
    bool isBuiltIn = false;
    DisplayArrangement arrangement = DisplayArrangement::main;

    // Diagonal of the panel in inches; nothing without a physical size.
    std::optional<double> physicalDiagonalInches() const;

    friend bool operator==(const DisplayDescriptor&, const DisplayDescriptor&) = default;
};

struct DisplayClassifier {
    DisplayClassifier() = delete;
    static DisplayClass classify(const DisplayDescriptor& display);
};

Json toJson(const Size2D& value);
Size2D fromJson(const JsonValue& v, JsonTag<Size2D>);
Json toJson(const Insets& value);
Insets fromJson(const JsonValue& v, JsonTag<Insets>);
Json toJson(const DisplayDescriptor& value);
DisplayDescriptor fromJson(const JsonValue& v, JsonTag<DisplayDescriptor>);

} // namespace marvolan

template <> struct std::hash<marvolan::Size2D> {
    std::size_t operator()(const marvolan::Size2D& size) const noexcept;
};
