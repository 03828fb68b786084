/*
 * Pins the fixed settings that GeometryProfile::profile returns for a display class, and the JSON
 * shapes of the types inside it. The table test compares profiles field by field with rows written
 * by hand. The JSON test decodes good and malformed text, then sends a profile per class through
 * writeCompact and decodeJson and expects an equal value back. Changing a setting therefore means
 * changing its row here.
 */
#include "core/GeometryProfile.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

// Holds the class to look up and the eight values expected for it. JsonForms also counts eight
// keys in a profile's JSON, so a new setting touches both tests.
struct ProfileRow {
    DisplayClass displayClass;
    std::vector<std::string> names;
    std::int64_t fineSubdivision;
    MaxWidthDefault maxWidth;
    double innerGap;
    PaletteSize paletteSize;
    std::int64_t dealCellBudget;
    double snapZoneHitSlop;
    bool avoidNotch;
};

TEST(GeometryProfile, TableRowPerClass) {
    using M = MaxWidthDefault;
    using P = PaletteSize;
    const ProfileRow rows[] = {
        {DisplayClass::compact,
         {"Halves", "60/40", "Full with margins"},
         8,
         M::none(),
         4,
         P::small,
         2,
         12,
         true},
        {DisplayClass::standard,
         {"Halves", "Thirds", "Quarters", "Golden"},
         12,
         M::none(),
         6,
         P::medium,
         4,
         16,
         false},
        {DisplayClass::large,
         {"Thirds", "Sixths", "3\u00D72", "25/50/25"},
         16,
         M::limit(1600),
         8,
         P::medium,
         6,
         20,
         false},
        {DisplayClass::wide,
         {"40/60", "Thirds", "30/40/30", "4\u00D72"},
         20,
         M::limit(1440),
         8,
         P::large,
         6,
         24,
         false},
        {DisplayClass::superWide,
         {"30/40/30", "25/50/25", "3\u00D72", "6\u00D72", "20/60/20"},
         24,
         M::limit(1440),
         8,
         P::large,
         8,
         32,
         false},
        {DisplayClass::portrait,
         {"Stacked halves", "Stacked thirds", "70/30 stacked"},
         12,
         M::none(),
         6,
         P::medium,
         3,
         16,
         false},
        {DisplayClass::tiny,
         {"Full", "Centred", "Halves"},
         8,
         M::none(),
         4,
         P::small,
         2,
         12,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.displayClass)));
        const auto p = GeometryProfile::profile(row.displayClass);
        EXPECT_EQ(p.defaultGridNames, row.names);
        EXPECT_EQ(p.fineSubdivision, row.fineSubdivision);
        EXPECT_EQ(p.maxWidth, row.maxWidth);
        EXPECT_EQ(p.innerGap, row.innerGap);
        EXPECT_EQ(p.paletteSize, row.paletteSize);
        EXPECT_EQ(p.dealCellBudget, row.dealCellBudget);
        EXPECT_EQ(p.snapZoneHitSlop, row.snapZoneHitSlop);
        EXPECT_EQ(p.avoidNotchByDefault, row.avoidNotch);
    }
}

TEST(GeometryProfile, JsonForms) {
    EXPECT_EQ(toJson(MaxWidthDefault::none()), Json::parse(R"({"none": {}})"));
    EXPECT_EQ(toJson(MaxWidthDefault::limit(1600)), Json::parse(R"({"points": {"_0": 1600}})"));
    EXPECT_EQ(decodeJson<MaxWidthDefault>(R"({"points": {"_0": 1440}})"),
              MaxWidthDefault::limit(1440));
    EXPECT_EQ(decodeJson<MaxWidthDefault>(R"({"none": {}})"), MaxWidthDefault::none());
    // The value must be an object with exactly one known key. No key, two keys and one unknown key
    // share the same error reason.
    for (const char* bad : {R"({})", R"({"none": {}, "points": {"_0": 1}})", R"({"other": {}})"}) {
        try {
            decodeJson<MaxWidthDefault>(bad);
            ADD_FAILURE() << bad;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.reason(), kInvalidEnumKeyCount) << bad;
        }
    }
    // The key is known here, but its payload lacks "_0".
    EXPECT_THROW(decodeJson<MaxWidthDefault>(R"({"points": {}})"), DecodingError);
    // A limit of zero is still a limit, so it must not stand for "no limit".
    EXPECT_NE(MaxWidthDefault::none(), MaxWidthDefault::limit(0));
    EXPECT_EQ(toJson(PaletteSize::large), "large");
    EXPECT_THROW(decodeJson<PaletteSize>(R"("huge")"), DecodingError);
    for (const auto displayClass : kAllDisplayClasses) {
        const auto profile = GeometryProfile::profile(displayClass);
        const Json json = toJson(profile);
        EXPECT_EQ(json.size(), 8u);
        EXPECT_EQ(decodeJson<GeometryProfile>(writeCompact(json)), profile);
    }
}

} // namespace
} // namespace marvolan
