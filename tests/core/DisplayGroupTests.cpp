/*
 * Checks how a saved group of displays is found again among those connected. A matcher first rules
 * out a display whose size, resolution or scale differs too much and then scores the rest. The
 * resolver needs a complete one-to-one mapping between members and displays, picks the mapping
 * with the highest total, and then compares groups by score. Ties follow fixed rules, the first
 * mapping found within a group and the lower id between groups, so the order of the groups does
 * not decide the answer.
 */
#include "core/DisplayGroup.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace marvolan {
namespace {

using testing::changed;

using testing::display;

// Sets vendor and product together, since the identity part of the score needs both to agree.
DisplayDescriptor identified(DisplayDescriptor d, std::uint32_t vendor, std::uint32_t product) {
    d.vendorID = vendor;
    d.productID = product;
    return d;
}

// An empty expected value means that the display is ruled out, which is different from a low
// score.
struct ScoreCase {
    const char* name;
    DisplayGroupMatcher matcher;
    DisplayDescriptor display;
    std::optional<double> expected;
};

TEST(DisplayGroupMatcher, ScoreTable) {
    const auto known = identified(display(2560, 1440), 4268, 7);
    const auto bare = display(2560, 1440);
    const DisplayGroupMatcher fromKnown(known);
    // A display within the limits starts at 0.7. Equal vendor and product add 0.15, the
    // arrangement 0.1 and the name 0.05. Unlike in the fingerprint's score, a missing identity is
    // not balanced out: a display without one reaches 0.85 even against itself. The limits are 2
    // points for the logical size and 8 pixels for the native resolution; for the scale, 2 against
    // 1.95 still passes. A NaN size must be ruled out too, although comparisons with NaN are
    // false.
    const ScoreCase cases[] = {
        {"same display, identity known", fromKnown, known, 1.0},
        {"same display, no identity", DisplayGroupMatcher(bare), bare, 0.85},
        {"identity on one side only", fromKnown, bare, 0.85},
        {"other product", fromKnown, identified(bare, 4268, 8), 0.85},
        {"other vendor", fromKnown, identified(bare, 1, 7), 0.85},
        {"other name", fromKnown, changed(known, [](auto& d) { d.name = "Other"; }), 0.95},
        {"name alike after normalising", fromKnown,
         changed(known, [](auto& d) { d.name = "TEST display 2"; }), 1.0},
        {"other arrangement", fromKnown,
         changed(known, [](auto& d) { d.arrangement = DisplayArrangement::left; }), 0.9},
        {"2 points wider", fromKnown, changed(known, [](auto& d) { d.logicalSize.width += 2; }),
         1.0},
        {"3 points wider", fromKnown, changed(known, [](auto& d) { d.logicalSize.width += 3; }),
         std::nullopt},
        {"3 points taller", fromKnown, changed(known, [](auto& d) { d.logicalSize.height -= 3; }),
         std::nullopt},
        {"8 pixels wider", fromKnown,
         changed(known, [](auto& d) { d.nativeResolution.width += 8; }), 1.0},
        {"9 pixels wider", fromKnown,
         changed(known, [](auto& d) { d.nativeResolution.width += 9; }), std::nullopt},
        {"9 pixels taller", fromKnown,
         changed(known, [](auto& d) { d.nativeResolution.height += 9; }), std::nullopt},
        {"scale 2 against 1.95", changed(fromKnown, [](auto& m) { m.backingScaleFactor = 2; }),
         changed(known, [](auto& d) { d.backingScaleFactor = 1.95; }), 1.0},
        {"scale 2 against 1", changed(fromKnown, [](auto& m) { m.backingScaleFactor = 2; }), known,
         std::nullopt},
        {"NaN size", fromKnown,
         changed(known,
                 [](auto& d) { d.logicalSize.width = std::numeric_limits<double>::quiet_NaN(); }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto score = c.matcher.score(c.display);
        // Ends the test on a mismatch, so that the expected value is not read below while it is
        // empty.
        ASSERT_EQ(score.has_value(), c.expected.has_value());
        if (score) {
            EXPECT_NEAR(*score, *c.expected, 1e-12);
        }
    }
}

TEST(DisplayGroupMatcher, ScaleClampOnlyInTheMemberwiseConstructor) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // This constructor raises a scale below 1, or one that is not a number, to 1.
    const DisplayGroupMatcher half("A", {1, 1}, {1, 1}, 0.5, std::nullopt, std::nullopt,
                                   DisplayArrangement::main);
    EXPECT_EQ(half.backingScaleFactor, 1);
    const DisplayGroupMatcher notANumber("A", {1, 1}, {1, 1}, nan, std::nullopt, std::nullopt,
                                         DisplayArrangement::main);
    EXPECT_EQ(notANumber.backingScaleFactor, 1);
    auto d = display(1920, 1080);
    d.backingScaleFactor = 0.5;
    // Copying from a display keeps its scale as it is, and so does decoding, so code that uses a
    // matcher cannot rely on a scale of at least 1.
    const DisplayGroupMatcher copied(d);
    EXPECT_EQ(copied.backingScaleFactor, 0.5);
    Json json = toJson(copied);
    EXPECT_EQ(decodeJson<DisplayGroupMatcher>(writeCompact(json)).backingScaleFactor, 0.5);
}

// The random id is the key under which the member's display is found in the result. Palette and
// display class stay empty.
DisplayGroupMember member(const DisplayDescriptor& d, const char* label) {
    return {Uuid::random(), label, DisplayGroupMatcher(d), Uuid::forBuiltInGrid("Halves"), {}, {}};
}

TEST(DisplayGroupResolver, Assignment) {
    const auto left =
        changed(display(1920, 1080), [](auto& d) { d.arrangement = DisplayArrangement::left; });
    const auto main = display(2560, 1440);
    const DisplayGroup desk{
        Uuid::random(), "Desk", {member(main, "Main"), member(left, "Left")}, Date{0}};
    // The displays come in the opposite order to the members, so the expected indices 1 and 0 show
    // that the mapping follows the scores and not the positions.
    const auto result = DisplayGroupResolver::assignment(desk, {left, main});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->groupID, desk.id);
    EXPECT_EQ(result->displayIndexByMemberID.at(desk.members[0].id), 1u);
    EXPECT_EQ(result->displayIndexByMemberID.at(desk.members[1].id), 0u);
    // Neither display has an identity, so both pairs score 0.85. The result stays on that scale
    // and is not the sum of 1.7.
    EXPECT_NEAR(result->score, 0.85, 1e-12);

    // The counts must be equal: one display too many or too few rejects the group. A group without
    // members is not matched even by an empty list of displays.
    EXPECT_FALSE(DisplayGroupResolver::assignment(desk, {left, main, main}));
    EXPECT_FALSE(DisplayGroupResolver::assignment(desk, {main}));
    EXPECT_FALSE(DisplayGroupResolver::assignment({Uuid::random(), "Empty", {}, Date{0}}, {}));
    // Both members fit only the first display: no complete mapping.
    EXPECT_FALSE(DisplayGroupResolver::assignment(
        {Uuid::random(), "Twins", {member(main, "A"), member(main, "B")}, Date{0}}, {main, left}));
}

TEST(DisplayGroupResolver, EqualTotalsKeepTheFirstMappingFound) {
    const auto panel = display(1920, 1080);
    const DisplayGroup twins{
        Uuid::random(), "Twins", {member(panel, "A"), member(panel, "B")}, Date{0}};
    const auto result = DisplayGroupResolver::assignment(twins, {panel, panel});
    ASSERT_TRUE(result);
    // Both mappings have the same total, so a later one must be strictly better to replace the
    // first.
    EXPECT_EQ(result->displayIndexByMemberID.at(twins.members[0].id), 0u);
    EXPECT_EQ(result->displayIndexByMemberID.at(twins.members[1].id), 1u);
}

TEST(DisplayGroupResolver, HigherTotalBeatsEarlierMapping) {
    // Member A fits both displays but prefers the second (same arrangement);
    // member B fits both equally. The better total gives A the second.
    const auto first = display(1920, 1080);
    const auto second = changed(first, [](auto& d) { d.arrangement = DisplayArrangement::right; });
    auto preferSecond = member(second, "A");
    auto either = member(first, "B");
    // Neither display has this arrangement, so B scores 0.75 with both. A scores 0.75 with the
    // first and 0.85 with the second, so giving A the second totals 1.6 against 1.5.
    either.matcher.arrangement = DisplayArrangement::above;
    const DisplayGroup group{Uuid::random(), "G", {preferSecond, either}, Date{0}};
    const auto result = DisplayGroupResolver::assignment(group, {first, second});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->displayIndexByMemberID.at(preferSecond.id), 1u);
}

TEST(DisplayGroupResolver, BestMatchAcrossGroups) {
    const auto panel = display(1920, 1080);
    // Equal scores are decided by the lower group id, so the ids are fixed here instead of random.
    const auto low = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    const auto high = *Uuid::parse("F0000000-0000-4000-8000-000000000001");
    const DisplayGroup a{high, "A", {member(panel, "x")}, Date{0}};
    const DisplayGroup b{low, "B", {member(panel, "x")}, Date{0}};
    EXPECT_EQ(DisplayGroupResolver::bestMatch({a, b}, {panel})->groupID, low);
    EXPECT_EQ(DisplayGroupResolver::bestMatch({b, a}, {panel})->groupID, low);
    auto better = member(panel, "x");
    better.matcher.arrangement = DisplayArrangement::main;
    auto worse = member(panel, "x");
    worse.matcher.arrangement = DisplayArrangement::below;
    // The better group carries the higher id, which shows that the score is compared before the
    // id: 0.85 beats 0.75.
    const DisplayGroup good{high, "Good", {better}, Date{0}};
    const DisplayGroup poor{low, "Poor", {worse}, Date{0}};
    EXPECT_EQ(DisplayGroupResolver::bestMatch({poor, good}, {panel})->groupID, high);
    EXPECT_FALSE(DisplayGroupResolver::bestMatch({}, {panel}));
    // A group with a member cannot be mapped when no display is connected.
    EXPECT_FALSE(DisplayGroupResolver::bestMatch({a}, {}));
}

TEST(DisplayGroup, JsonRoundTrip) {
    auto m = member(identified(display(1920, 1080), 1, 2), "Main");
    // The first member gets the optional values and the second does not, so one document shows
    // both forms, written and left out.
    m.paletteGridIDs = std::vector<Uuid>{Uuid::forBuiltInGrid("Thirds")};
    m.displayClass = DisplayClass::standard;
    const DisplayGroup group{
        Uuid::random(), "Desk", {m, member(display(800, 600), "Old")}, Date{42.25}};
    const Json json = toJson(group);
    EXPECT_EQ(json["members"][0]["displayClass"], "standard");
    EXPECT_FALSE(json["members"][1].contains("paletteGridIDs"));
    EXPECT_FALSE(json["members"][1].contains("displayClass"));
    EXPECT_FALSE(json["members"][1]["matcher"].contains("vendorID"));
    EXPECT_EQ(json["members"][0]["matcher"]["vendorID"], 1);
    EXPECT_EQ(json["modifiedAt"], 42.25);
    EXPECT_EQ(decodeJson<DisplayGroup>(writeCompact(json)), group);
    Json bad = json;
    // An unknown class name is an error, although leaving the key out is allowed.
    bad["members"][1]["displayClass"] = "huge";
    EXPECT_THROW(decodeJson<DisplayGroup>(writeCompact(bad)), DecodingError);
}

} // namespace
} // namespace marvolan
