/*
 * Fits a window's frame into a target rectangle under a width and a height limit, and converts
 * limits and anchors to and from JSON. Each limit first becomes a length measured against the
 * target, which is then capped by the target and the current frame before the anchor places the
 * result. Width and height depend on each other when a limit is a ratio, so the order of the steps
 * in constrain matters.
 */
#include "core/WindowLimit.h"

#include <algorithm>
#include <cmath>

namespace marvolan {

bool operator==(const WindowLimit& a, const WindowLimit& b) {
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
    case WindowLimit::Kind::none:
        return true;
    case WindowLimit::Kind::points:
    case WindowLimit::Kind::percentage:
        // A NaN payload makes a limit unequal even to itself.
        return a.value == b.value;
    case WindowLimit::Kind::aspectRatio:
        return a.width == b.width && a.height == b.height;
    }
    return false;
}

// These strings are also the JSON form of an anchor, so changing one changes what is written to
// stored data.
std::string_view rawValue(WindowAnchor value) {
    switch (value) {
    case WindowAnchor::centre:
        return "centre";
    case WindowAnchor::left:
        return "left";
    case WindowAnchor::right:
        return "right";
    case WindowAnchor::followsCursor:
        return "followsCursor";
    }
    // Reached only by a value outside the enumerators.
    return "centre";
}

std::optional<WindowAnchor> windowAnchorFromRawValue(std::string_view raw) {
    return enumFromRawValue<WindowAnchor>(kAllWindowAnchors, raw);
}

namespace {

// A limit of a point count never drops below one point; NaN counts as below.
double atLeastOnePoint(double value) {
    return value >= 1 ? value : 1;
}

// A ratio is usable only when both sides are positive and finite; anything
// else would produce a zero, negative or undefined extent, so it means "no
// limit" instead.
bool isUsableRatio(const WindowLimit& limit) {
    return limit.kind == WindowLimit::Kind::aspectRatio && limit.width > 0 && limit.height > 0 &&
           std::isfinite(limit.width) && std::isfinite(limit.height);
}

// The result may exceed the target, as with a fraction of 1.5; constrain does the capping. No
// limit, or an unusable ratio, gives the target's full width.
double widthLimit(const WindowLimit& limit, const Rect& target) {
    switch (limit.kind) {
    case WindowLimit::Kind::points:
        return atLeastOnePoint(limit.value);
    case WindowLimit::Kind::percentage:
        // The value is a fraction: 0.8 of a target 1500 wide is 1200.
        return atLeastOnePoint(limit.value * target.width());
    case WindowLimit::Kind::aspectRatio:
        // The ratio is applied to the target's full height for now: 16 to 9 at height 900 gives
        // 1600.
        return isUsableRatio(limit) ? target.height() * limit.width / limit.height : target.width();
    case WindowLimit::Kind::none:
        break;
    }
    return target.width();
}

// A height given as a ratio is the height of a frame of width `width` with
// that ratio's shape.
double heightLimit(const WindowLimit& limit, const Rect& target, double width) {
    switch (limit.kind) {
    case WindowLimit::Kind::points:
        return atLeastOnePoint(limit.value);
    case WindowLimit::Kind::percentage:
        return atLeastOnePoint(limit.value * target.height());
    case WindowLimit::Kind::aspectRatio:
        // It builds on the width already settled, not on the target's: width 1200 at 4 to 3 gives
        // 900.
        return isUsableRatio(limit) ? width * limit.height / limit.width : target.height();
    case WindowLimit::Kind::none:
        break;
    }
    return target.height();
}

double anchoredX(WindowAnchor anchor, const Rect& target, double width,
                 std::optional<Point> cursor) {
    switch (anchor) {
    case WindowAnchor::left:
        return target.minX();
    case WindowAnchor::right:
        return target.maxX() - width;
    case WindowAnchor::followsCursor:
        // Only the cursor's x counts. A cursor exactly on the middle line, or no cursor, falls
        // through to the right edge.
        if (cursor && cursor->x < target.midX()) {
            return target.minX();
        }
        return target.maxX() - width;
    case WindowAnchor::centre:
        break;
    }
    return target.midX() - width / 2;
}

} // namespace

// Only the size of currentFrame is used; its position has no effect on the result.
Rect WindowConstrainer::constrain(const Rect& currentFrame, const Rect& target,
                                  const WindowLimit& maxWidth, const WindowLimit& maxHeight,
                                  WindowAnchor anchor, std::optional<Point> cursor) {
    // The target is the stronger bound: in a target narrower than one point, the one-point minimum
    // gives way.
    double width = std::min(widthLimit(maxWidth, target), target.width());
    double height = std::min(heightLimit(maxHeight, target, width), target.height());
    // Without this step a lowered height would break the width's ratio. With a 2 to 1 width limit,
    // a height limit of 600 points and a target of 2000 by 900, the width starts at 1800, the
    // height becomes 600 and the width is brought down to 1200.
    if (isUsableRatio(maxWidth)) {
        // The width follows the height that was just settled.
        width = std::min(height * maxWidth.width / maxWidth.height, target.width());
    }
    // This cap comes last and outranks the ratio: if the window above is only 1000 wide, it stays
    // 1000 wide while the height is not recomputed. A side without a limit may grow to the target,
    // but an unusable ratio still counts as a limit here and prevents growth.
    if (!maxWidth.isNone()) {
        width = std::min(width, currentFrame.width());
    }
    if (!maxHeight.isNone()) {
        height = std::min(height, currentFrame.height());
    }
    return Rect(anchoredX(anchor, target, width, cursor), target.midY() - height / 2, width,
                height);
}

// Only the fields that the kind uses are written, so leftovers in the others are lost on a round
// trip, which equality ignores too.
Json toJson(const WindowLimit& limit) {
    switch (limit.kind) {
    case WindowLimit::Kind::points:
        return enumObject("points", Json{{"_0", limit.value}});
    case WindowLimit::Kind::percentage:
        return enumObject("percentage", Json{{"_0", limit.value}});
    case WindowLimit::Kind::aspectRatio:
        return enumObject("aspectRatio", Json{{"width", limit.width}, {"height", limit.height}});
    case WindowLimit::Kind::none:
        break;
    }
    return enumObject("none");
}

WindowLimit fromJson(const JsonValue& v, JsonTag<WindowLimit>) {
    const std::string name = v.enumCase({"none", "points", "percentage", "aspectRatio"}).first;
    // Numbers are taken as stored, without a range check. The one-point minimum and the test for a
    // usable ratio apply later, when constrain reads the limit.
    return v.with(name, [&](const JsonValue& payload) {
        if (name == "points") {
            return WindowLimit::points(payload.get<double>("_0"));
        }
        if (name == "percentage") {
            return WindowLimit::percentage(payload.get<double>("_0"));
        }
        if (name == "aspectRatio") {
            return WindowLimit::aspectRatio(payload.get<double>("width"),
                                            payload.get<double>("height"));
        }
        // This case carries no values, but its payload is still checked to be an object.
        payload.requireObject();
        return WindowLimit::none();
    });
}

Json toJson(WindowAnchor anchor) {
    return std::string(rawValue(anchor));
}

WindowAnchor fromJson(const JsonValue& v, JsonTag<WindowAnchor>) {
    return decodeRawEnum<WindowAnchor>(v, kAllWindowAnchors, "WindowAnchor");
}

} // namespace marvolan
