/*
 * Sends a Layout through JSON text and back, and pins the exact text of its targets. The first two
 * tests start from the same sample and change or remove one field at a time, so a failure points
 * to that field. The round trips rely on Layout's equality, which is why some checks also require
 * unequal values to differ.
 */
#include "core/Layout.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

// The result of parse is dereferenced unchecked during static initialisation, so both literals
// must stay well-formed UUIDs.
const Uuid kSetID = *Uuid::parse("6E1B3C52-3F38-4C8E-9D8B-0C4A6F6A2B11");
const Uuid kGridID = *Uuid::parse("0F9D2A77-51E6-4B1C-8A43-2B7E3C1D9E05");

// Leaves the source fingerprint and space unset for the optional-field test. The two entries cover
// both kinds of target and two kinds of matcher, and 800.5 makes the round trip carry a fraction.
Layout sampleSet() {
    Layout layout;
    layout.id = kSetID;
    layout.name = "Morning";
    layout.sourceDisplayClass = DisplayClass::superWide;
    layout.entries = {
        {"com.apple.mail", WindowMatcher::titleContains("Inbox"),
         LayoutTarget::cell(kGridID, CellPath{{1, 0}})},
        {"org.gnome.Terminal", WindowMatcher::any(),
         LayoutTarget::absoluteFrame(Rect(10, 20, 800.5, 600))},
    };
    layout.launchMissingApps = true;
    layout.applyOnWake = true;
    return layout;
}

TEST(Layout, OptionalFieldsAreLeftOutAndComeBackAbsent) {
    const Layout layout = sampleSet();
    const Json json = toJson(layout);
    // An unset optional is left out entirely, not written as null.
    EXPECT_FALSE(json.contains("sourceDisplayFingerprint"));
    EXPECT_FALSE(json.contains("sourceSpaceID"));
    EXPECT_EQ(decodeJson<Layout>(writeDocument(json)), layout);

    Layout withSpace = layout;
    withSpace.sourceSpaceID = "current-visible-space";
    EXPECT_EQ(decodeJson<Layout>(writeDocument(toJson(withSpace))), withSpace);
    EXPECT_NE(withSpace, layout);
}

TEST(Layout, EveryOptionIsRequired) {
    for (const char* key : {"applyOnWake", "applyOnDisplayChange", "launchMissingApps",
                            "ignoreMissingApps", "entries", "name", "id", "sourceDisplayClass"}) {
        // Built afresh for each key, so exactly one is missing at a time. The flags have no
        // fallback: even a missing applyOnWake refuses the layout.
        Json json = toJson(sampleSet());
        json.erase(key);
        EXPECT_THROW(decodeJson<Layout>(writeCompact(json)), DecodingError) << key;
    }
}

TEST(LayoutTarget, JsonFormsAndEquality) {
    const auto cell = LayoutTarget::cell(kGridID, CellPath{{2}});
    // The path's own JSON is spliced in from toJson, so this pins the wrapper and its key order
    // but not the form of a CellPath.
    EXPECT_EQ(writeCompact(toJson(cell)),
              R"({"cell":{"gridID":"0F9D2A77-51E6-4B1C-8A43-2B7E3C1D9E05","path":)" +
                  writeCompact(toJson(CellPath{{2}})) + "}}");
    EXPECT_EQ(writeCompact(toJson(LayoutTarget::absoluteFrame(Rect(1, 2, 3, 4)))),
              R"({"absoluteFrame":{"_0":[[1,2],[3,4]]}})");

    const LayoutEntry a{"app", WindowMatcher::any(),
                        LayoutTarget::absoluteFrame(Rect(0, 0, 10, 10))};
    LayoutEntry b = a;
    // Only the height differs, 11 against 10, so equality has to reach into the target's frame.
    b.target.frame = Rect(0, 0, 10, 11);
    EXPECT_NE(a, b);
    EXPECT_NE(cell, LayoutTarget::cell(kGridID, CellPath{{3}}));
    EXPECT_THROW(decodeJson<LayoutTarget>(R"({"cell":{"gridID":"nope","path":{}}})"),
                 DecodingError);
    EXPECT_THROW(decodeJson<LayoutTarget>(R"({"absoluteFrame":{"_0":[[0,0],[1,1]]},"cell":{}})"),
                 DecodingError);
}

} // namespace
} // namespace marvolan
