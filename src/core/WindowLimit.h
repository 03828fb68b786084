#pragma once

// Width (and height) limits for windows that look wrong when stretched, and
// the one function that fits a frame into a target under such limits.

#include "core/Geometry.h"
#include "core/Json.h"

#include <array>
#include <optional>
#include <string_view>

namespace marvolan {

struct WindowLimit {
    enum class Kind { none, points, percentage, aspectRatio };

    Kind kind = Kind::none;
    // points: the width in points; percentage: the fraction (0.8 is 80 %).
    double value = 0;
    // aspectRatio: the two sides of the ratio.
    double width = 0;
    double height = 0;

    static WindowLimit none() { return {}; }
    static WindowLimit points(double v) { return {Kind::points, v, 0, 0}; }
    static WindowLimit percentage(double p) { return {Kind::percentage, p, 0, 0}; }
    static WindowLimit aspectRatio(double w, double h) { return {Kind::aspectRatio, 0, w, h}; }

    bool isNone() const { return kind == Kind::none; }

    // Same case with equal payloads; fields a case does not use never count.
    friend bool operator==(const WindowLimit& a, const WindowLimit& b);
};

enum class WindowAnchor { centre, left, right, followsCursor };

inline constexpr std::array<WindowAnchor, 4> kAllWindowAnchors = {
    WindowAnchor::centre, WindowAnchor::left, WindowAnchor::right, WindowAnchor::followsCursor};

std::string_view rawValue(WindowAnchor value);
std::optional<WindowAnchor> windowAnchorFromRawValue(std::string_view raw);

namespace WindowConstrainer {

// Fits `currentFrame` into `target` under the two limits: a limited side never
// grows beyond the current frame, the narrower frame sits horizontally by the
// anchor and is always centred vertically.
Rect constrain(const Rect& currentFrame, const Rect& target, const WindowLimit& maxWidth,
               const WindowLimit& maxHeight, WindowAnchor anchor, std::optional<Point> cursor);

} // namespace WindowConstrainer

Json toJson(const WindowLimit& limit);
WindowLimit fromJson(const JsonValue& v, JsonTag<WindowLimit>);
Json toJson(WindowAnchor anchor);
WindowAnchor fromJson(const JsonValue& v, JsonTag<WindowAnchor>);

} // namespace marvolan
