/*
 * Checks the description of a display and the class derived from it. Classification turns size,
 * shape, scale and physical diagonal into one class, and one rule can hide another, so the table
 * probes both sides of the limits. The remaining tests cover the values this rests on: the
 * diagonal in inches, the ratio and hash of a size, the text form of the enums, and JSON in which
 * optional values may be absent but required ones may not.
 */
#include "core/DisplayDescriptor.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marvolan {
namespace {

using testing::display;
using testing::panelOfDiagonal;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ClassCase {
    const char* name;
    DisplayDescriptor display;
    DisplayClass expected;
};

// Takes the display by value, so the caller's object is untouched. Scale and the built-in flag are
// overwritten even when their arguments are left out, so a value set beforehand would be lost.
DisplayDescriptor with(DisplayDescriptor d, std::optional<Size2D> physical, double scale = 1,
                       bool builtIn = false) {
    d.physicalSizeMM = physical;
    d.backingScaleFactor = scale;
    d.isBuiltIn = builtIn;
    return d;
}

TEST(DisplayClassifier, ClassifiesAtEveryBoundary) {
    // Shared by the rows at 1800 and 1801 points, so that between them just the scale or the width
    // changes.
    const Size2D thirteenInch = panelOfDiagonal(13.3);
    // The rows fix which rule wins. A size with a zero, negative or NaN side is tiny, and so is
    // 1279 wide, yet 800x1280 is portrait. A ratio from 2.0 is wide and from 2.6 superWide. A
    // built-in display is compact even with a 40-inch panel. An external one 1800 wide is compact
    // at scale 1.5 or 2 but not 1, and at 17 inches but not 18 or unknown. At 2560 wide, large
    // needs 30 inches, while 3008 wide is large without a known size.
    const ClassCase cases[] = {
        {"zero size", display(0, 0), DisplayClass::tiny},
        {"zero height", display(1920, 0), DisplayClass::tiny},
        {"NaN width", display(kNaN, 1080), DisplayClass::tiny},
        {"NaN height", display(1920, kNaN), DisplayClass::tiny},
        {"negative width", display(-1920, 1080), DisplayClass::tiny},
        {"1279 wide", display(1279, 800), DisplayClass::tiny},
        {"1280 wide", display(1280, 800), DisplayClass::standard},
        {"portrait 1080x1920", display(1080, 1920), DisplayClass::portrait},
        {"narrow portrait", display(800, 1280), DisplayClass::portrait},
        {"square is not portrait", display(1920, 1920), DisplayClass::standard},
        {"ratio 2.39", display(3440, 1440), DisplayClass::wide},
        {"ratio 3.56", display(5120, 1440), DisplayClass::superWide},
        {"ratio exactly 2.6", display(2600, 1000), DisplayClass::superWide},
        {"ratio just under 2.6", display(2599, 1000), DisplayClass::wide},
        {"ratio exactly 2.0", display(2000, 1000), DisplayClass::wide},
        {"ratio just under 2.0", display(1999, 1000), DisplayClass::standard},
        {"built-in", with(display(1512, 982), panelOfDiagonal(40), 2, true), DisplayClass::compact},
        {"built-in without size", with(display(1512, 982), std::nullopt, 1, true),
         DisplayClass::compact},
        {"HiDPI compact external", with(display(1800, 1169), thirteenInch, 2),
         DisplayClass::compact},
        {"same at scale 1", with(display(1800, 1169), thirteenInch, 1), DisplayClass::standard},
        {"same at scale 1.5", with(display(1800, 1169), thirteenInch, 1.5), DisplayClass::compact},
        {"1801 wide", with(display(1801, 1169), thirteenInch, 2), DisplayClass::standard},
        {"HiDPI without size", with(display(1800, 1169), std::nullopt, 2), DisplayClass::standard},
        {"17 inch is compact", with(display(1800, 1169), panelOfDiagonal(17), 2),
         DisplayClass::compact},
        {"18 inch is not", with(display(1800, 1169), panelOfDiagonal(18), 2),
         DisplayClass::standard},
        {"27 inch 1440p", with(display(2560, 1440), panelOfDiagonal(27)), DisplayClass::standard},
        {"32 inch 1440p", with(display(2560, 1440), panelOfDiagonal(32)), DisplayClass::large},
        {"29.9 inch", with(display(2560, 1440), panelOfDiagonal(29.9)), DisplayClass::standard},
        {"30 inch", with(display(2560, 1440), panelOfDiagonal(30)), DisplayClass::large},
        {"1440p without size", display(2560, 1440), DisplayClass::standard},
        {"3008 wide without size", display(3008, 1692), DisplayClass::large},
        {"3008 wide small panel", with(display(3008, 1692), panelOfDiagonal(20)),
         DisplayClass::large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayClassifier::classify(c.display), c.expected);
    }
}

TEST(DisplayDescriptor, PhysicalDiagonal) {
    DisplayDescriptor d = display(2560, 1440);
    // No physical size means no diagonal, not a diagonal of zero.
    EXPECT_FALSE(d.physicalDiagonalInches());
    d.physicalSizeMM = Size2D{596.7, 335.7};
    ASSERT_TRUE(d.physicalDiagonalInches());
    // The diagonal is about 684.65 mm, and dividing by 25.4 gives 26.95 inches.
    EXPECT_NEAR(*d.physicalDiagonalInches(), 26.95, 0.01);
}

TEST(Size2D, AspectRatioAndHash) {
    // A height of zero or below gives 0, so callers get neither an infinite nor a negative ratio.
    EXPECT_EQ((Size2D{100, 0}).aspectRatio(), 0);
    EXPECT_EQ((Size2D{100, -5}).aspectRatio(), 0);
    EXPECT_EQ((Size2D{1600, 1000}).aspectRatio(), 1.6);
    EXPECT_EQ((Size2D{0.0, 1}), (Size2D{-0.0, 1}));
    // 0.0 and -0.0 compare equal although their bits differ. Hashing the raw bits would break the
    // rule that equal keys have equal hashes.
    EXPECT_EQ(std::hash<Size2D>{}({0.0, 1}), std::hash<Size2D>{}({-0.0, 1}));
    // Width and height must not be interchangeable in the hash; a plain sum or xor of the two
    // would make these collide.
    EXPECT_NE(std::hash<Size2D>{}({1, 2}), std::hash<Size2D>{}({2, 1}));
}

TEST(DisplayEnums, RawValues) {
    // Runs parallel to kAllDisplayClasses: order and length must agree, because the loop uses one
    // index for both and takes its end from that list.
    const char* classes[] = {"compact",   "standard", "large", "wide",
                             "superWide", "portrait", "tiny"};
    for (std::size_t i = 0; i < kAllDisplayClasses.size(); ++i) {
        EXPECT_EQ(rawValue(kAllDisplayClasses[i]), classes[i]);
        EXPECT_EQ(displayClassFromRawValue(classes[i]), kAllDisplayClasses[i]);
    }
    const char* arrangements[] = {"main", "left", "right", "above", "below"};
    for (std::size_t i = 0; i < kAllDisplayArrangements.size(); ++i) {
        EXPECT_EQ(rawValue(kAllDisplayArrangements[i]), arrangements[i]);
        EXPECT_EQ(displayArrangementFromRawValue(arrangements[i]), kAllDisplayArrangements[i]);
    }
    // Matching is case-sensitive. An unknown text gives an empty result here, while the JSON
    // decoder throws for one.
    EXPECT_FALSE(displayClassFromRawValue("Compact"));
    EXPECT_FALSE(displayArrangementFromRawValue("MAIN"));
    EXPECT_THROW(decodeJson<DisplayArrangement>(R"("middle")"), DecodingError);
}

TEST(DisplayDescriptor, JsonRoundTripOmitsAbsentOptionals) {
    DisplayDescriptor bare = display(1920, 1080);
    const Json json = toJson(bare);
    // These four are optional and are left out of the document rather than written as null.
    for (const char* key : {"physicalSizeMM", "refreshRate", "vendorID", "productID"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    EXPECT_EQ(json["logicalSize"], (Json{{"width", 1920.0}, {"height", 1080.0}}));
    EXPECT_EQ(json["safeAreaInsets"],
              (Json{{"top", 0.0}, {"leading", 0.0}, {"bottom", 0.0}, {"trailing", 0.0}}));
    EXPECT_EQ(json["arrangement"], "main");
    // Going through text and back checks that the absent keys decode to empty optionals again.
    EXPECT_EQ(decodeJson<DisplayDescriptor>(writeCompact(json)), bare);

    DisplayDescriptor full = bare;
    full.physicalSizeMM = Size2D{600, 340};
    // Four different insets, so that two sides swapped in reading or writing would show.
    full.safeAreaInsets = {32, 1, 2, 3};
    full.backingScaleFactor = 2;
    full.refreshRate = 120;
    full.vendorID = 4268;
    // The largest unsigned 32-bit value, which a passage through a signed 32-bit number would not
    // preserve.
    full.productID = 0xFFFFFFFFu;
    full.isBuiltIn = true;
    full.arrangement = DisplayArrangement::above;
    EXPECT_EQ(decodeJson<DisplayDescriptor>(writeCompact(toJson(full))), full);
}

TEST(DisplayDescriptor, DecodingRejectsBadInput) {
    // The first text lacks the height; the second gives it as a string, which must not be
    // converted to a number.
    const char* cases[] = {
        R"({"width": 1})",
        R"({"width": 1, "height": "2"})",
    };
    for (const char* text : cases) {
        EXPECT_THROW(decodeJson<Size2D>(text), DecodingError) << text;
    }
    Json json = toJson(display(1, 1));
    json["vendorID"] = -1;
    EXPECT_THROW(decodeJson<DisplayDescriptor>(writeCompact(json)), DecodingError);
    // This is 2^32, one more than an unsigned 32-bit id can hold; cut to 32 bits it would become
    // 0.
    json["vendorID"] = 4294967296LL;
    EXPECT_THROW(decodeJson<DisplayDescriptor>(writeCompact(json)), DecodingError);
    // Removing vendorID makes the document valid again, because that key is optional. The last
    // failure then comes from the missing isBuiltIn alone.
    json.erase("vendorID");
    json.erase("isBuiltIn");
    EXPECT_THROW(decodeJson<DisplayDescriptor>(writeCompact(json)), DecodingError);
}

} // namespace
} // namespace marvolan
