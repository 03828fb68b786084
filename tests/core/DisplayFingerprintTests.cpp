/*
 * Checks how a display is recognised again and which grid is remembered for it. Fingerprints are
 * compared term by term, the terms that both sides can supply are weighted and averaged, and a
 * score at or above a threshold counts as the same display. The memory stores a grid under a
 * fingerprint and a space; it looks for the exact key first and falls back to a similar
 * fingerprint in the same space. The scores in the first table therefore explain which lookups
 * succeed in the memory tests.
 */
#include "core/ActiveGridMemory.h"
#include "core/DisplayFingerprint.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::changed;

// No refresh rate is set, so that term drops out when two of these are compared, and the weights
// add up to 0.9 rather than 1.
DisplayFingerprint studio() {
    return {4268,
            0xAE31,
            Size2D{597, 336},
            {5120, 2880},
            std::nullopt,
            DisplayArrangement::main,
            "Studio Display"};
}

// a receives the call and b is its argument, which matters because the resolution term is scaled
// by the receiver.
struct SimilarityCase {
    const char* name;
    DisplayFingerprint a;
    DisplayFingerprint b;
    double expected;
};

TEST(DisplayFingerprint, SimilarityTable) {
    // With identity, physical size and refresh rate absent, resolution, arrangement and name
    // remain, and their weights add up to 0.4.
    const DisplayFingerprint bare{std::nullopt, std::nullopt, std::nullopt,
                                  {1920, 1080}, std::nullopt, DisplayArrangement::left,
                                  "DELL U2720Q"};
    // The expected values follow from the weights: 0.35 for vendor and product, 0.15 each for
    // physical size, resolution and name, and 0.1 each for refresh rate and arrangement. A term
    // missing on either side leaves both the sum and the total, so another product gives (0.9 -
    // 0.35) / 0.9, while a missing vendor still gives 1. Names are compared without case, digits,
    // spaces or dashes.
    const SimilarityCase cases[] = {
        {"itself", studio(), studio(), 1},
        {"bare itself", bare, bare, 1},
        {"other arrangement", studio(),
         changed(studio(), [](auto& f) { f.arrangement = DisplayArrangement::right; }), 0.8 / 0.9},
        {"other name", studio(), changed(studio(), [](auto& f) { f.name = "Monitor"; }),
         0.75 / 0.9},
        {"name differs only in digits, case and spaces", studio(),
         changed(studio(), [](auto& f) { f.name = "STUDIO-display 2"; }), 1},
        {"other product", studio(), changed(studio(), [](auto& f) { f.productID = 1; }),
         0.55 / 0.9},
        {"identity on one side only", studio(),
         changed(studio(), [](auto& f) { f.vendorID.reset(); }), 1},
        {"bare, other names", bare, changed(bare, [](auto& f) { f.name = "LG UltraFine"; }),
         0.25 / 0.4},
        {"bare, names alike", bare, changed(bare, [](auto& f) { f.name = "dell-u2720q"; }), 1},
        {"resolution scaled by receiver",
         changed(bare,
                 [](auto& f) {
                     // Width and height differ by 640 + 360 = 1000. Divided by this receiver's
                     // 2560 + 1440 = 4000, that leaves 0.75 of the term.
                     f.nativeResolution = {2560, 1440};
                 }),
         bare, (0.15 * 0.75 + 0.25) / 0.4},
        {"resolution, receiver swapped", bare,
         changed(bare,
                 [](auto& f) {
                     // The same pair the other way round: 1000 is now divided by the receiver's
                     // 1920 + 1080 = 3000, so the score is not symmetric.
                     f.nativeResolution = {2560, 1440};
                 }),
         (0.15 * (1 - 1000.0 / 3000) + 0.25) / 0.4},
        {"physical size 100mm apart gives 0 for the term", studio(),
         changed(studio(),
                 [](auto& f) {
                     // Both sides grow by 100 mm, which uses up the whole term and leaves 0.9 -
                     // 0.15 = 0.75.
                     f.physicalSizeMM = Size2D{697, 436};
                 }),
         0.75 / 0.9},
        {"refresh rates 30 Hz apart", changed(studio(), [](auto& f) { f.refreshRate = 60; }),
         changed(studio(), [](auto& f) { f.refreshRate = 90; }), 0.95},
        {"refresh rates far apart", changed(studio(), [](auto& f) { f.refreshRate = 60; }),
         changed(studio(), [](auto& f) { f.refreshRate = 240; }), 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.a.similarity(c.b), c.expected, 1e-12);
    }
}

TEST(DisplayFingerprint, RecognitionThresholdBothWays) {
    // 0.611: a second monitor of another model with the same name and size.
    const auto otherModel = changed(studio(), [](auto& f) { f.productID = 1; });
    EXPECT_FALSE(studio().matches(otherModel));
    // 0.889: the same monitor moved to the other side.
    const auto moved = changed(studio(), [](auto& f) { f.arrangement = DisplayArrangement::left; });
    EXPECT_TRUE(studio().matches(moved));
    // Exactly at the threshold counts: 0.65 is reached with a custom threshold.
    EXPECT_TRUE(studio().matches(otherModel, 0.55 / 0.9));
    // A threshold just above the score must already fail, which shows that the limit is inclusive
    // and has no hidden margin.
    EXPECT_FALSE(studio().matches(otherModel, 0.55 / 0.9 + 1e-9));
}

TEST(DisplayFingerprint, RecognitionJustAroundTheThreshold) {
    // Without identity or physical size, other names: refresh rates decide.
    const auto at = [](double hertz, const char* name) {
        return DisplayFingerprint{std::nullopt, std::nullopt, std::nullopt,
                                  {1920, 1080}, hertz,        DisplayArrangement::main,
                                  name};
    };
    // The refresh term falls to 0 over a difference of 60 Hz. At 72 it is 1 - 12 / 60 = 0.8, so
    // the score is (0.25 + 0.08) / 0.5 = 0.66; at 78 it is 0.7 and the score is 0.64. The default
    // threshold has to lie between these two.
    struct {
        double otherHertz;
        double similarity;
        bool recognised;
    } cases[] = {{60, 0.7, true}, {72, 0.66, true}, {78, 0.64, false}, {120, 0.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.otherHertz);
        const auto a = at(60, "Left");
        const auto b = at(c.otherHertz, "Right");
        EXPECT_NEAR(a.similarity(b), c.similarity, 1e-12);
        EXPECT_EQ(a.matches(b), c.recognised);
        // The difference in hertz is not scaled by the receiver, so unlike the resolution term it
        // gives the same answer from the other side.
        EXPECT_EQ(b.matches(a), c.recognised);
    }
}

TEST(DisplayFingerprint, FromDisplayAndJson) {
    DisplayDescriptor d;
    d.name = "Built-in Retina Display";
    d.logicalSize = {1512, 982};
    d.nativeResolution = {3024, 1964};
    d.physicalSizeMM = Size2D{302, 196};
    d.backingScaleFactor = 2;
    d.vendorID = 1552;
    d.isBuiltIn = true;
    d.arrangement = DisplayArrangement::below;
    // The native resolution is taken, not the logical size, and the missing product id and refresh
    // rate stay empty.
    const auto f = DisplayFingerprint::fromDisplay(d);
    EXPECT_EQ(f, (DisplayFingerprint{1552,
                                     std::nullopt,
                                     Size2D{302, 196},
                                     {3024, 1964},
                                     std::nullopt,
                                     DisplayArrangement::below,
                                     "Built-in Retina Display"}));
    const Json json = toJson(f);
    EXPECT_FALSE(json.contains("productID"));
    EXPECT_FALSE(json.contains("refreshRate"));
    EXPECT_EQ(json["arrangement"], "below");
    EXPECT_EQ(decodeJson<DisplayFingerprint>(writeCompact(json)), f);
    EXPECT_EQ(decodeJson<DisplayFingerprint>(writeCompact(toJson(studio()))), studio());
}

TEST(DisplayFingerprint, HashAgreesWithEquality) {
    const std::hash<DisplayFingerprint> hash;
    EXPECT_EQ(hash(studio()), hash(studio()));
    auto zero = studio();
    zero.refreshRate = 0.0;
    auto negativeZero = studio();
    negativeZero.refreshRate = -0.0;
    EXPECT_EQ(zero, negativeZero);
    // Negative zero equals zero, so the hash must not depend on the sign bit of the rate.
    EXPECT_EQ(hash(zero), hash(negativeZero));
    // An absent refresh rate is not the same as a rate of 0.
    EXPECT_NE(studio(), zero);
}

class ActiveGridMemoryTest : public ::testing::Test {
protected:
    const std::string space{kCurrentVisibleSpaceID};
    // Two distinct grids let a lookup show which entry answered.
    const Uuid gridA = Uuid::forBuiltInGrid("Halves");
    const Uuid gridB = Uuid::forBuiltInGrid("Thirds");
};

TEST_F(ActiveGridMemoryTest, ExactThenSimilarLookup) {
    ActiveGridMemory memory;
    EXPECT_FALSE(memory.gridID(studio(), space));
    memory.remember(gridA, studio(), space);
    EXPECT_EQ(memory.gridID(studio(), space), gridA);
    // The fallback to similar fingerprints does not cross spaces: even the identical display finds
    // nothing here.
    EXPECT_FALSE(memory.gridID(studio(), "other-space"));
    const auto moved = changed(studio(), [](auto& f) { f.arrangement = DisplayArrangement::left; });
    // Another arrangement scores 0.8 / 0.9 = 0.889 and is accepted, while another product scores
    // 0.611 and is not.
    EXPECT_EQ(memory.gridID(moved, space), gridA);
    const auto otherModel = changed(studio(), [](auto& f) { f.productID = 1; });
    EXPECT_FALSE(memory.gridID(otherModel, space));
    memory.remember(gridB, studio(), space);
    EXPECT_EQ(memory.gridID(studio(), space), gridB);
    // Remembering under an existing key replaces its grid instead of adding a second entry.
    EXPECT_EQ(memory.selections().size(), 1u);
}

TEST_F(ActiveGridMemoryTest, ExactKeyWinsOverEarlierSimilarEntry) {
    const auto moved = changed(studio(), [](auto& f) { f.arrangement = DisplayArrangement::left; });
    ActiveGridMemory memory;
    memory.remember(gridA, studio(), space);
    memory.remember(gridB, moved, space);
    // The earlier entry is similar enough to answer, so a single pass that took the first match
    // would return gridA.
    EXPECT_EQ(memory.gridID(moved, space), gridB);
    // A third arrangement is alike to both: the first remembered answers.
    const auto third =
        changed(studio(), [](auto& f) { f.arrangement = DisplayArrangement::above; });
    EXPECT_EQ(memory.gridID(third, space), gridA);
}

TEST_F(ActiveGridMemoryTest, JsonKeepsOrderAndRejectsOddArrays) {
    const auto moved = changed(studio(), [](auto& f) { f.arrangement = DisplayArrangement::left; });
    ActiveGridMemory memory;
    memory.remember(gridB, moved, space);
    memory.remember(gridA, studio(), space);
    const Json json = toJson(memory);
    // The array is flat, a key followed by its grid id, so two entries make four elements.
    ASSERT_EQ(json["selections"].size(), 4u);
    EXPECT_EQ(json["selections"][1], gridB.string());
    EXPECT_EQ(json["selections"][0]["spaceID"], space);
    const auto decoded = decodeJson<ActiveGridMemory>(writeCompact(json));
    EXPECT_EQ(decoded, memory);
    // Compared separately because equality of two memories ignores the order of their entries, as
    // the reversed one below shows.
    EXPECT_EQ(decoded.selections(), memory.selections());

    ActiveGridMemory reversed;
    reversed.remember(gridA, studio(), space);
    reversed.remember(gridB, moved, space);
    EXPECT_EQ(reversed, memory);
    // The keys are still the same, but one now holds another grid, which equality must notice.
    reversed.remember(gridB, studio(), space);
    EXPECT_NE(reversed, memory);

    Json odd = json;
    // Dropping the last grid id leaves three elements, the last a key without its grid.
    odd["selections"].erase(odd["selections"].size() - 1);
    EXPECT_THROW(decodeJson<ActiveGridMemory>(writeCompact(odd)), DecodingError);
    EXPECT_THROW(decodeJson<ActiveGridMemory>("{}"), DecodingError);
    Json badUuid = json;
    // Index 1 is the first grid id. One unreadable id rejects the whole document instead of
    // skipping its entry.
    badUuid["selections"][1] = "not-a-uuid";
    EXPECT_THROW(decodeJson<ActiveGridMemory>(writeCompact(badUuid)), DecodingError);
    EXPECT_EQ(decodeJson<ActiveGridMemory>(R"({"selections": []})"), ActiveGridMemory());
}

TEST_F(ActiveGridMemoryTest, DuplicateKeysInDocumentKeepTheLastGrid) {
    // Reading acts like remembering the pairs in order: the second grid replaces the first, and
    // one entry is left.
    Json json{
        {"selections", Json::array({toJson(ActiveGridKey{studio(), space}), gridA.string(),
                                    toJson(ActiveGridKey{studio(), space}), gridB.string()})}};
    const auto memory = decodeJson<ActiveGridMemory>(writeCompact(json));
    EXPECT_EQ(memory.selections().size(), 1u);
    EXPECT_EQ(memory.gridID(studio(), space), gridB);
}

} // namespace
} // namespace marvolan
