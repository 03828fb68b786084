/*
 * Checks the path from a raw width and height to a suggested grid. Two whole numbers reduce to a
 * ratio with fixed spellings for some results, and two doubles are approximated by a ratio with
 * small terms. A profile ties such a ratio to a default grid and a palette, the recommendation
 * tables give layout names for it, and the resolver picks the stored profile nearest to a
 * display's shape. The tables are looked up by the reduced terms, so a change to reduction can
 * move a ratio to another table.
 */
#include "core/AspectRatioProfile.h"
#include "core/DisplayAspectRatio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace marvolan {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Serves both as a ratio term and as a unit limit, the two places where a 64-bit value could
// overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// expected is the text of id() after the common divisor is taken out and the fixed spellings are
// applied.
struct ReductionCase {
    std::int64_t width;
    std::int64_t height;
    const char* expected;
};

TEST(DisplayAspectRatio, Reduction) {
    // Terms below 1 are raised to 1 before the division, so 0:0 gives 1:1 and -4:3 gives 1:3.
    // 2560:1600 divides by 320 to 8:5, which is spelled 16:10, and 7:3 is spelled 21:9. The
    // spelling needs the exact reduced terms: 2560:1080 is close to 21:9 in shape but divides by
    // 40 to 64:27 and stays so.
    const ReductionCase cases[] = {
        {1920, 1080, "16:9"},
        {2560, 1600, "16:10"},
        {21, 9, "21:9"},
        {7, 3, "21:9"},
        {14, 6, "21:9"},
        {8, 5, "16:10"},
        {0, 0, "1:1"},
        {-4, 3, "1:3"},
        {2560, 1080, "64:27"},
        {3440, 1440, "43:18"},
        {32, 18, "16:9"},
        {kMax, kMax, "1:1"},
        {kMax, 1, "9223372036854775807:1"},
        {std::numeric_limits<std::int64_t>::min(), 5, "1:5"},
    };
    for (const auto& c : cases) {
        const DisplayAspectRatio ratio(c.width, c.height);
        EXPECT_EQ(ratio.id(), c.expected) << c.width << ":" << c.height;
        EXPECT_EQ(ratio.label(), ratio.id());
    }
    EXPECT_DOUBLE_EQ(DisplayAspectRatio(16, 10).value(), 1.6);
    std::vector<std::string> common;
    for (const auto& ratio : DisplayAspectRatio::common()) {
        common.push_back(ratio.id());
    }
    // The order is part of the check, and two ratios appear in their respelled form, 16:10 and
    // 21:9 rather than 8:5 and 7:3.
    EXPECT_EQ(common, (std::vector<std::string>{"16:9", "16:10", "21:9", "32:9", "3:2"}));
}

// maximumUnit caps the terms of a candidate, yet expected can exceed it where no candidate fits
// and the fallback answers.
struct ApproximationCase {
    const char* name;
    double width;
    double height;
    std::int64_t maximumUnit;
    const char* expected;
};

TEST(DisplayAspectRatio, Approximation) {
    // 3440:1440 is 2.3889. Its exact 43:18 needs a term above 32, so 31:13, or 2.3846, is the
    // closest left; with a limit of 1000 the exact 43:18 returns. 5120:1440 is 3.5556, which
    // rounds to 4 for a height of 1; 4 exceeds the limit of 3, yet 4:1 is the answer when nothing
    // fits. Unusable sizes and ratios too large for a whole number give 16:9, while a ratio that
    // rounds to 0 is raised to 1:1.
    const ApproximationCase cases[] = {
        {"16:9 panel", 1920, 1080, 32, "16:9"},
        {"3440x1440", 3440, 1440, 32, "31:13"},
        {"2560x1080", 2560, 1080, 32, "19:8"},
        {"3840x1600", 3840, 1600, 32, "12:5"},
        {"portrait", 1080, 1920, 32, "9:16"},
        {"16:10 panel", 2560, 1600, 32, "16:10"},
        {"zero width", 0, 1080, 32, "16:9"},
        {"negative height", 1920, -1080, 32, "16:9"},
        {"NaN width", kNaN, 1080, 32, "16:9"},
        {"infinite width", kInf, 1080, 32, "16:9"},
        {"all candidates over the limit", 5120, 1440, 3, "4:1"},
        {"huge ratio beyond whole numbers", 1e300, 1, 32, "16:9"},
        {"ratio overflowing to infinity", 1e300, 1e-300, 32, "16:9"},
        {"huge ratio that still fits", 1e18, 1, 32, "1000000000000000000:1"},
        {"tiny ratio", 1, 1e300, 32, "1:1"},
        {"limit below one", 1920, 1080, 0, "2:1"},
        {"exact fit with a large limit", 1920, 1080, kMax, "16:9"},
        {"large limit", 3440, 1440, 1000, "43:18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayAspectRatio::approximating(c.width, c.height, c.maximumUnit).id(),
                  c.expected);
    }
}

TEST(DisplayAspectRatio, DistanceAndMatching) {
    const DisplayAspectRatio wide(16, 9);
    for (double x : {0.0, -1.0, kInf, -kInf, kNaN}) {
        EXPECT_EQ(wide.relativeDistance(x), kInf) << x;
        // Even a tolerance of 1e9 must not admit an unusable ratio, because its distance is
        // infinite.
        EXPECT_FALSE(wide.matches(x, 1e9)) << x;
    }
    // The difference is divided by this ratio's own value, not by the argument: (1.77778 - 1.7) /
    // 1.77778 = 0.04375. That is above 0.04, while 1.74 is 0.02125 away and passes.
    EXPECT_NEAR(wide.relativeDistance(1.7), 0.04375, 1e-12);
    EXPECT_FALSE(wide.matches(1.7, 0.04));
    EXPECT_TRUE(wide.matches(1.74, 0.04));
    // Compared without a margin: an argument computed by the same double division must give
    // exactly zero.
    EXPECT_EQ(wide.relativeDistance(16.0 / 9), 0);
}

TEST(DisplayAspectRatio, JsonReducesOnReading) {
    EXPECT_EQ(toJson(DisplayAspectRatio(16, 9)), (Json{{"widthUnits", 16}, {"heightUnits", 9}}));
    // Decoding runs the same reduction as construction, so 32:18 comes back as 16:9 and 0:0 as
    // 1:1. A missing term or a fraction such as 1.5 is an error rather than a value to repair.
    EXPECT_EQ(decodeJson<DisplayAspectRatio>(R"({"widthUnits": 32, "heightUnits": 18})"),
              DisplayAspectRatio(16, 9));
    EXPECT_EQ(decodeJson<DisplayAspectRatio>(R"({"widthUnits": 0, "heightUnits": 0})").id(), "1:1");
    EXPECT_THROW(decodeJson<DisplayAspectRatio>(R"({"widthUnits": 16})"), DecodingError);
    EXPECT_THROW(decodeJson<DisplayAspectRatio>(R"({"widthUnits": 1.5, "heightUnits": 1})"),
                 DecodingError);
}

Uuid grid(const char* name) {
    return Uuid::forBuiltInGrid(name);
}

// The fresh random id makes two profiles of the same ratio unequal, which the tie test needs to
// tell them apart.
AspectRatioProfile profileFor(std::int64_t w, std::int64_t h) {
    return {Uuid::random(), DisplayAspectRatio(w, h), grid("Halves"), {}, Date{0}};
}

TEST(AspectRatioProfile, PaletteInvariantOnConstruction) {
    const Uuid a = grid("A"), b = grid("B"), c = grid("C");
    // Repeats are dropped and the first place of a grid is kept. A default grid that is absent
    // goes to the front, so {a, b, a} with default c becomes {c, a, b}; one that is present keeps
    // its place, so default b leaves {a, b}. The palette therefore holds the default grid even
    // when the input is empty.
    struct {
        std::vector<Uuid> palette;
        Uuid defaultGrid;
        std::vector<Uuid> expected;
    } cases[] = {
        {{a, b, a}, c, {c, a, b}},
        {{a, b, a}, b, {a, b}},
        {{}, a, {a}},
        {{a, a, a}, a, {a}},
    };
    for (const auto& c2 : cases) {
        const AspectRatioProfile p(Uuid::random(), {16, 9}, c2.defaultGrid, c2.palette, Date{0});
        EXPECT_EQ(p.paletteGridIDs, c2.expected);
        EXPECT_FALSE(p.recommendationVersion);
    }
}

TEST(AspectRatioProfile, JsonKeepsStoredPalette) {
    const Uuid a = grid("A"), b = grid("B");
    AspectRatioProfile p(Uuid::random(), {21, 9}, a, {a}, Date{123.5},
                         AspectRatioRecommendations::currentVersion);
    Json json = toJson(p);
    EXPECT_EQ(json["recommendationVersion"], 1);
    EXPECT_EQ(json["aspectRatio"], (Json{{"widthUnits", 21}, {"heightUnits", 9}}));
    // 123.5 has an exact binary form, so the date can be compared with plain equality.
    EXPECT_EQ(json["modifiedAt"], 123.5);
    EXPECT_EQ(decodeJson<AspectRatioProfile>(writeCompact(json)), p);
    // This palette breaks both rules of the constructor: it repeats b and lacks the default a.
    // Decoding must return it untouched, so code that reads a stored profile cannot assume that
    // those rules hold.
    json["paletteGridIDs"] = Json::array({b.string(), b.string()});
    json.erase("recommendationVersion");
    const auto decoded = decodeJson<AspectRatioProfile>(writeCompact(json));
    EXPECT_EQ(decoded.paletteGridIDs, (std::vector<Uuid>{b, b}));
    EXPECT_FALSE(decoded.recommendationVersion);
    // An absent version stays absent when written again instead of turning into a null entry.
    EXPECT_FALSE(toJson(decoded).contains("recommendationVersion"));
}

TEST(AspectRatioRecommendations, Tables) {
    using R = AspectRatioRecommendations;
    const auto tallNames =
        std::vector<std::string>{"Full", "Stacked halves", "Stacked thirds", "70/30 stacked"};
    EXPECT_EQ(R::layoutNames({9, 16}), tallNames);
    EXPECT_EQ(R::defaultLayoutName({9, 16}), "Stacked halves");
    EXPECT_EQ(R::layoutNames({4, 3}),
              (std::vector<std::string>{"Full", "Halves", "Thirds", "Quarters"}));
    EXPECT_EQ(R::defaultLayoutName({4, 3}), "Halves");
    // 1:1 and 4:3 get the same list, which 64:27 below gets as well, although its value of 2.370
    // is close to the 2.333 of 21:9.
    EXPECT_EQ(R::layoutNames({1, 1}), R::layoutNames({4, 3}));
    EXPECT_EQ(R::defaultLayoutName({21, 9}), "Thirds");
    EXPECT_EQ(R::defaultLayoutName({32, 9}), "30/40/30");
    EXPECT_EQ(R::defaultLayoutName({16, 10}), "Halves");
    EXPECT_EQ(R::layoutNames({16, 9}).back(), "Top 3 \u00B7 Bottom 2");
    // Indexing fixes the position of a name as well as its presence, so a layout inserted earlier
    // in the list breaks such a check.
    EXPECT_EQ(R::layoutNames({16, 9})[5], "3\u00D72");
    EXPECT_EQ(R::layoutNames({16, 10})[2], "60/40");
    EXPECT_EQ(R::layoutNames({21, 9})[5], "4\u00D72");
    EXPECT_EQ(R::layoutNames({32, 9}).size(), 9u);
    EXPECT_EQ(R::layoutNames({3, 2}),
              (std::vector<std::string>{"Full", "Halves", "60/40", "Quarters", "Golden",
                                        "Top 3 \u00B7 Bottom 2"}));
    // 64:27 is near 21:9 but is looked up by its exact terms.
    EXPECT_EQ(R::layoutNames({64, 27}), R::layoutNames({4, 3}));
}

TEST(AspectRatioProfileResolver, BestMatch) {
    const auto p169 = profileFor(16, 9);
    const auto p1610 = profileFor(16, 10);
    const std::vector<AspectRatioProfile> both{p169, p1610};
    using Resolver = AspectRatioProfileResolver;
    // A zero height or a NaN on either side leaves no usable ratio, so no profile is returned.
    // 3440x1440 is usable but about 0.34 away from 16:9 and farther still from 16:10.
    EXPECT_FALSE(Resolver::bestMatch(1920, 0, both, 0.04));
    EXPECT_FALSE(Resolver::bestMatch(1920, kNaN, both, 0.04));
    EXPECT_FALSE(Resolver::bestMatch(kNaN, 1080, both, 0.04));
    EXPECT_FALSE(Resolver::bestMatch(3440, 1440, both, 0.04));
    EXPECT_FALSE(Resolver::bestMatch(1920, 1080, {}, 0.04));
    // At a tolerance of 0.04 the two profiles do not compete: 2560x1600 is 1.6, which is 0.1 away
    // from 16:9 and 0 away from 16:10.
    EXPECT_EQ(Resolver::bestMatch(2560, 1600, both, 0.04), p1610);
    EXPECT_EQ(Resolver::bestMatch(1920, 1080, both, 0.04), p169);
    // Within tolerance of both: the nearer wins, whatever the order.
    const std::vector<AspectRatioProfile> reversed{p1610, p169};
    // 1700x1000 is 1.7, which is 0.04375 away from 16:9 and 0.0625 from 16:10.
    EXPECT_EQ(Resolver::bestMatch(1700, 1000, both, 0.1), p169);
    EXPECT_EQ(Resolver::bestMatch(1700, 1000, reversed, 0.1), p169);
}

TEST(AspectRatioProfileResolver, TieGoesToTheSmallerRatioText) {
    // 1.5 lies exactly half of each ratio's value away from 3:1 and from 1:1.
    const auto three = profileFor(3, 1);
    const auto one = profileFor(1, 1);
    using Resolver = AspectRatioProfileResolver;
    // The distances are 1.5 / 3 and 0.5 / 1, both equal to the tolerance of 0.5, so the limit
    // itself still counts as a match. The tie is then settled by text, where "1:1" sorts before
    // "3:1".
    EXPECT_EQ(Resolver::bestMatch(1.5, 1, {three, one}, 0.5), one);
    EXPECT_EQ(Resolver::bestMatch(1.5, 1, {one, three}, 0.5), one);
    // Two profiles of one ratio tie in every way: the first stays.
    const auto again = profileFor(1, 1);
    // The two profiles differ just in their random ids, so the id shows which one was kept.
    EXPECT_EQ(Resolver::bestMatch(1, 1, {one, again}, 0.04)->id, one.id);
    EXPECT_EQ(Resolver::bestMatch(1, 1, {again, one}, 0.04)->id, again.id);
}

} // namespace
} // namespace marvolan
