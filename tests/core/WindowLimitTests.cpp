/*
 * Checks how a target frame is shrunk by a width and a height limit, and how limits and anchors
 * are stored as JSON. Constraining settles the size first and then places it inside the target:
 * the anchor decides the horizontal position, while a reduced height is centred. Decoding keeps
 * odd values such as negative points as they are, because they are dealt with when the limit is
 * applied.
 */
#include "core/WindowLimit.h"

#include <gtest/gtest.h>

#include <limits>

namespace marvolan {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN makes every ordered comparison false, so a test such as "side <= 0" would let it through;
// the ratio and percentage rows cover that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ConstrainCase {
    const char* name;
    // Caps an axis that has a limit, so that constraining does not widen a window: with 1440
    // points allowed, a window 1200 wide stays at 1200 and is centred at (3440 - 1200) / 2 = 1120.
    // An axis without a limit ignores it and takes the target's size.
    Rect current;
    Rect target;
    // A ratio takes its width from the height: 1440 * 16 / 9 = 2560. If the height has a limit of
    // its own, that comes first, so 4:3 with 900 points gives 900 * 4 / 3 = 1200. A ratio that
    // cannot be used sets no limit, yet the current width still caps the result, here at 2000.
    WindowLimit maxWidth;
    // A height ratio works the other way, from the limited width: 1600 * 9 / 16 = 900, placed at y
    // = (1440 - 900) / 2 = 270.
    WindowLimit maxHeight;
    // Affects x only: with a left anchor, a height of 1000 is still centred at y = (1440 - 1000) /
    // 2 = 220.
    WindowAnchor anchor;
    // Read only for followsCursor. The middle of the target is 3440 / 2 = 1720, so 1719 goes left
    // and 1720 goes right, to x = 3440 - 1440 = 2000. With no cursor the window goes right as
    // well.
    std::optional<Point> cursor;
    Rect expected;
};

// Points of zero or less and a NaN percentage end at a width of 1, so the window does not vanish.
TEST(WindowConstrainer, Table) {
    const Rect ultraWide(0, 0, 3440, 1440);
    const Rect wideCurrent(100, 100, 2000, 1000);
    // Larger than every target used with it, so the cap by the current size has no effect and a
    // row shows the limit alone.
    const Rect huge(0, 0, 5000, 5000);
    const auto none = WindowLimit::none();
    const ConstrainCase cases[] = {
        {"points cap centred",
         wideCurrent,
         ultraWide,
         WindowLimit::points(1440),
         none,
         WindowAnchor::centre,
         {},
         {1000, 0, 1440, 1440}},
        {"narrower current frame caps the width",
         {100, 100, 1200, 1000},
         ultraWide,
         WindowLimit::points(1440),
         none,
         WindowAnchor::centre,
         {},
         {1120, 0, 1200, 1440}},
        {"percentage of the target",
         huge,
         {0, 0, 3000, 1000},
         WindowLimit::percentage(0.5),
         none,
         WindowAnchor::left,
         {},
         {0, 0, 1500, 1000}},
        {"zero points become one point",
         huge,
         ultraWide,
         WindowLimit::points(0),
         none,
         WindowAnchor::left,
         {},
         {0, 0, 1, 1440}},
        {"negative points become one point",
         huge,
         ultraWide,
         WindowLimit::points(-20),
         none,
         WindowAnchor::left,
         {},
         {0, 0, 1, 1440}},
        {"NaN percentage becomes one point",
         huge,
         ultraWide,
         WindowLimit::percentage(kNaN),
         none,
         WindowAnchor::left,
         {},
         {0, 0, 1, 1440}},
        {"16:9 ratio",
         huge,
         ultraWide,
         WindowLimit::aspectRatio(16, 9),
         none,
         WindowAnchor::left,
         {},
         {0, 0, 2560, 1440}},
        {"16:9 ratio capped by the current width",
         wideCurrent,
         ultraWide,
         WindowLimit::aspectRatio(16, 9),
         none,
         WindowAnchor::left,
         {},
         {0, 0, 2000, 1440}},
        {"ratio with zero height: no limit but the current cap",
         wideCurrent,
         ultraWide,
         WindowLimit::aspectRatio(16, 0),
         none,
         WindowAnchor::left,
         {},
         {0, 0, 2000, 1440}},
        // A ratio with a zero, negative or non-finite side must not produce a
        // zero or negative width: it is no limit at all.
        {"ratio with zero width",
         huge,
         ultraWide,
         WindowLimit::aspectRatio(0, 9),
         none,
         WindowAnchor::left,
         {},
         ultraWide},
        {"ratio with negative width",
         huge,
         ultraWide,
         WindowLimit::aspectRatio(-16, 9),
         none,
         WindowAnchor::left,
         {},
         ultraWide},
        {"ratio with infinite width",
         huge,
         ultraWide,
         WindowLimit::aspectRatio(kInf, 9),
         none,
         WindowAnchor::left,
         {},
         ultraWide},
        {"ratio with NaN height",
         huge,
         ultraWide,
         WindowLimit::aspectRatio(16, kNaN),
         none,
         WindowAnchor::left,
         {},
         ultraWide},
        {"no limits return the target even for a small window",
         {5, 5, 10, 10},
         ultraWide,
         none,
         none,
         WindowAnchor::centre,
         {},
         ultraWide},
        {"height in points, centred vertically",
         huge,
         ultraWide,
         none,
         WindowLimit::points(1000),
         WindowAnchor::left,
         {},
         {0, 220, 3440, 1000}},
        {"height ratio follows the width",
         huge,
         ultraWide,
         WindowLimit::points(1600),
         WindowLimit::aspectRatio(16, 9),
         WindowAnchor::left,
         {},
         {0, 270, 1600, 900}},
        {"width ratio follows a limited height",
         huge,
         ultraWide,
         WindowLimit::aspectRatio(4, 3),
         WindowLimit::points(900),
         WindowAnchor::left,
         {},
         {0, 270, 1200, 900}},
        {"right anchor",
         wideCurrent,
         ultraWide,
         WindowLimit::points(1440),
         none,
         WindowAnchor::right,
         {},
         {2000, 0, 1440, 1440}},
        {"cursor left of the middle",
         wideCurrent,
         ultraWide,
         WindowLimit::points(1440),
         none,
         WindowAnchor::followsCursor,
         Point{1719, 10},
         {0, 0, 1440, 1440}},
        {"cursor exactly on the middle goes right",
         wideCurrent,
         ultraWide,
         WindowLimit::points(1440),
         none,
         WindowAnchor::followsCursor,
         Point{1720, 10},
         {2000, 0, 1440, 1440}},
        {"no cursor goes right",
         wideCurrent,
         ultraWide,
         WindowLimit::points(1440),
         none,
         WindowAnchor::followsCursor,
         std::nullopt,
         {2000, 0, 1440, 1440}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect result = WindowConstrainer::constrain(c.current, c.target, c.maxWidth,
                                                         c.maxHeight, c.anchor, c.cursor);
        EXPECT_EQ(result, c.expected) << describe(result);
    }
}

TEST(WindowLimit, EqualityComparesOnlyTheCasePayload) {
    EXPECT_EQ(WindowLimit::points(10), WindowLimit::points(10));
    // The same number under another kind is another limit: 10 points are not a percentage of 10.
    EXPECT_NE(WindowLimit::points(10), WindowLimit::percentage(10));
    EXPECT_NE(WindowLimit::aspectRatio(16, 9), WindowLimit::aspectRatio(16, 10));
    EXPECT_EQ(WindowLimit::none(), WindowLimit::none());
}

TEST(WindowLimit, JsonRoundTripOfEveryCase) {
    const WindowLimit limits[] = {WindowLimit::none(), WindowLimit::points(1440),
                                  WindowLimit::percentage(0.8), WindowLimit::aspectRatio(16, 9)};
    for (const auto& limit : limits) {
        // Goes through text and back, so reader and writer must agree on every kind.
        EXPECT_EQ(decodeJson<WindowLimit>(writeCompact(toJson(limit))), limit);
    }
    // The exact text is pinned besides the round trip, because a change made to reader and writer
    // alike would pass that and still fail to read stored settings.
    EXPECT_EQ(writeCompact(toJson(WindowLimit::points(1440))), R"({"points":{"_0":1440}})");
    EXPECT_EQ(writeCompact(toJson(WindowLimit::aspectRatio(16, 9))),
              R"({"aspectRatio":{"height":9,"width":16}})");
    // A limit without a value still writes an empty object, the shape the reader expects:
    // {"none":3} is refused.
    EXPECT_EQ(writeCompact(toJson(WindowLimit::none())), R"({"none":{}})");
}

// Exactly one known key must be present. Unknown keys are not counted, so "future" beside "points"
// decodes, while "points" with "none", or an empty object, fails. Extra fields within a payload
// are ignored too.
TEST(WindowLimit, DecodingTable) {
    struct Case {
        const char* json;
        std::optional<WindowLimit> expected; // nothing: decoding fails
        // Null in a failing row means that only the failure matters and its wording is not
        // checked.
        const char* reason;
    };
    const Case cases[] = {
        {R"({"points":{"_0":5},"none":{}})", std::nullopt, kInvalidEnumKeyCount},
        {R"({})", std::nullopt, kInvalidEnumKeyCount},
        {R"({"points":{"_0":5},"future":1})", WindowLimit::points(5), nullptr},
        {R"({"none":{"extra":true}})", WindowLimit::none(), nullptr},
        {R"({"none":3})", std::nullopt, nullptr},
        {R"({"points":{}})", std::nullopt, "No value associated with key \"_0\"."},
        {R"({"points":{"_0":"wide"}})", std::nullopt, nullptr},
        {R"({"aspectRatio":{"width":16}})", std::nullopt, nullptr},
        {R"({"points":{"_0":-20}})", WindowLimit::points(-20), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.expected) {
            EXPECT_EQ(decodeJson<WindowLimit>(c.json), *c.expected);
            continue;
        }
        // Written out instead of using EXPECT_THROW because the reason has to be read from the
        // error.
        try {
            decodeJson<WindowLimit>(c.json);
            // Reached only if decoding succeeded, which for these rows is the failure.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            if (c.reason) {
                EXPECT_EQ(error.reason(), c.reason);
            }
        }
    }
}

TEST(WindowAnchor, RawValues) {
    // Runs over the list of all anchors, so one added there is covered at once.
    for (const auto anchor : kAllWindowAnchors) {
        EXPECT_EQ(windowAnchorFromRawValue(rawValue(anchor)), anchor);
        EXPECT_EQ(decodeJson<WindowAnchor>(writeCompact(toJson(anchor))), anchor);
    }
    EXPECT_EQ(rawValue(WindowAnchor::followsCursor), "followsCursor");
    // The American spelling is not accepted as an alias, and an unknown value gives nothing
    // instead of a default.
    EXPECT_FALSE(windowAnchorFromRawValue("center").has_value());
}

} // namespace
} // namespace marvolan
