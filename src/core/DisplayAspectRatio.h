#pragma once

#include "core/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marvolan {

// A screen shape in lowest terms, each term at least 1; 7:3 is written 21:9
// and 8:5 is written 16:10, the way people name those shapes.
class DisplayAspectRatio {
public:
    // Terms below 1 count as 1; the pair is reduced.
    DisplayAspectRatio(std::int64_t width, std::int64_t height);

    std::int64_t widthUnits() const { return widthUnits_; }
    std::int64_t heightUnits() const { return heightUnits_; }
    // "16:9"
    std::string id() const;
    std::string label() const { return id(); }
    double value() const;

    // 16:9, 16:10, 21:9, 32:9, 3:2.
    static const std::vector<DisplayAspectRatio>& common();

    // |value − x| / value; infinite when x is not a positive finite number.
    double relativeDistance(double x) const;
    bool matches(double x, double tolerance) const;

    // The ratio with terms up to maximumUnit nearest to width / height; 16:9
    // when the shape is not a finite positive ratio that whole numbers can
    // hold.
    static DisplayAspectRatio approximating(double width, double height, std::int64_t maximumUnit);

    friend bool operator==(const DisplayAspectRatio&, const DisplayAspectRatio&) = default;

private:
    std::int64_t widthUnits_;
    std::int64_t heightUnits_;
};

Json toJson(const DisplayAspectRatio& value);
// Reduced on reading, so 32:18 reads as 16:9 and 0:0 as 1:1.
DisplayAspectRatio fromJson(const JsonValue& v, JsonTag<DisplayAspectRatio>);

} // namespace marvolan

template <> struct std::hash<marvolan::DisplayAspectRatio> {
    std::size_t operator()(const marvolan::DisplayAspectRatio& ratio) const noexcept;
};
