#pragma once

#include "core/DisplayDescriptor.h"
#include "core/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace marvolan {

// Two fingerprints at or above this similarity are the same display.
inline constexpr double kDisplayRecognitionThreshold = 0.65;

// What is remembered about a display so that it is recognised when it comes
// back. Equality is exact; recognition uses similarity().
struct DisplayFingerprint {
    std::optional<std::uint32_t> vendorID;
    std::optional<std::uint32_t> productID;
    std::optional<Size2D> physicalSizeMM;
    Size2D nativeResolution;
    std::optional<double> refreshRate;
    DisplayArrangement arrangement = DisplayArrangement::main;
    std::string name; // as the platform gave it, not normalised

    static DisplayFingerprint fromDisplay(const DisplayDescriptor& display);

    // 0...1. The resolution term is scaled by this fingerprint's own
    // resolution, so a.similarity(b) and b.similarity(a) can differ.
    double similarity(const DisplayFingerprint& other) const;
    bool matches(const DisplayFingerprint& other,
                 double threshold = kDisplayRecognitionThreshold) const;

    friend bool operator==(const DisplayFingerprint&, const DisplayFingerprint&) = default;
};

Json toJson(const DisplayFingerprint& value);
DisplayFingerprint fromJson(const JsonValue& v, JsonTag<DisplayFingerprint>);

} // namespace marvolan

template <> struct std::hash<marvolan::DisplayFingerprint> {
    std::size_t operator()(const marvolan::DisplayFingerprint& fingerprint) const noexcept;
};
