/*
 * Pins when two neighbouring display surfaces count as halves of one picture-by-picture monitor,
 * and what the descriptor joined from them contains. Both tests start from the same half-screen
 * and alter single properties, so each table row isolates one rule. Pairing must not depend on
 * argument order, but combining does, because the first display supplies the name.
 */
#include "core/PBPCanvasDetector.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::changed;

// A surface 1920 wide at the given origin, so half(1920) exactly touches the right edge of
// half(0). The native height of 2160 is twice the logical 1080.
DisplaySurface half(double x, double y = 0) {
    DisplayDescriptor d = testing::display(1920, 1080);
    d.name = "LG HDR 4K";
    d.nativeResolution = {1920, 2160};
    d.physicalSizeMM = Size2D{350, 340};
    d.vendorID = 7789;
    d.productID = 23305;
    return {d, {x, y, 1920, 1080}};
}

struct PairCase {
    const char* name;
    DisplaySurface a;
    DisplaySurface b;
    bool pair;
};

// Takes the surface by value, so the change is made to a copy and the argument can be used again.
template <class F> DisplaySurface withDisplay(DisplaySurface s, F&& change) {
    change(s.display);
    return s;
}

// The first half ends at 1920. Starting at 1921 leaves a gap and fails, while overlaps pass up to
// three points (1917) and fail at four (1916). Vertical offsets pass up to 3 and height
// differences up to 2, and a scale difference of 0.009 passes where 0.01 fails. Names are compared
// without digits and punctuation, and a vendor missing on one side does not prevent a match.
TEST(PBPCanvasDetector, PairTable) {
    const PairCase cases[] = {
        {"two halves", half(0), half(1920), true},
        {"one-point gap", half(0), half(1921), false},
        {"one-point overlap", half(0), half(1919), true},
        {"three-point overlap", half(0), half(1917), true},
        {"four-point overlap", half(0), half(1916), false},
        {"offset 2 vertically", half(0), half(1920, 2), true},
        {"offset 3 vertically", half(0), half(1920, 3), true},
        {"offset 4 vertically", half(0), half(1920, 4), false},
        {"above each other", half(0), half(0, 1080), false},
        {"built-in", half(0), withDisplay(half(1920), [](auto& d) { d.isBuiltIn = true; }), false},
        {"names differ in digits and punctuation", half(0),
         withDisplay(half(1920), [](auto& d) { d.name = "LG HDR 4K (2)"; }), true},
        {"other name", half(0), withDisplay(half(1920), [](auto& d) { d.name = "Dell"; }), false},
        {"2 points taller", half(0),
         withDisplay(half(1920), [](auto& d) { d.logicalSize.height += 2; }), true},
        {"3 points taller", half(0),
         withDisplay(half(1920), [](auto& d) { d.logicalSize.height += 3; }), false},
        {"scale 2 against 1", half(0),
         withDisplay(half(1920), [](auto& d) { d.backingScaleFactor = 2; }), false},
        {"scale 0.009 apart", half(0),
         withDisplay(half(1920), [](auto& d) { d.backingScaleFactor = 1.009; }), true},
        {"scale 0.01 apart", half(0),
         withDisplay(half(1920), [](auto& d) { d.backingScaleFactor = 1.01; }), false},
        {"other product", half(0), withDisplay(half(1920), [](auto& d) { d.productID = 1; }),
         false},
        {"identity missing on one side", half(0),
         withDisplay(half(1920), [](auto& d) { d.vendorID.reset(); }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PBPCanvasDetector::formsPair(c.a, c.b, kPBPPairTolerance), c.pair);
        // The same pair the other way round, since callers may list the displays in either order.
        EXPECT_EQ(PBPCanvasDetector::formsPair(c.b, c.a, kPBPPairTolerance), c.pair);
    }
}

TEST(PBPCanvasDetector, CombinedDescriptor) {
    const auto a = withDisplay(half(0), [](auto& d) {
        d.safeAreaInsets = {10, 0, 0, 0};
        d.refreshRate = 60;
        d.arrangement = DisplayArrangement::left;
    });
    const auto b = withDisplay(half(1920), [](auto& d) {
        d.name = "Second";
        d.nativeResolution = {1920, 2000};
        d.physicalSizeMM = Size2D{351, 345};
    });
    // Widths add up and heights take the larger value: native 1920 + 1920 by max(2160, 2000),
    // physical 350 + 351 = 701 by max(340, 345). The first display's top inset of 10 is not
    // carried over.
    const auto joined = PBPCanvasDetector::combinedDescriptor(a, b);
    EXPECT_EQ(joined.name, "LG HDR 4K PBP canvas");
    EXPECT_EQ(joined.logicalSize, (Size2D{3840, 1080}));
    EXPECT_EQ(joined.nativeResolution, (Size2D{3840, 2160}));
    EXPECT_EQ(joined.physicalSizeMM, (Size2D{701, 345}));
    EXPECT_EQ(joined.safeAreaInsets, Insets{});
    EXPECT_EQ(joined.refreshRate, 60);
    EXPECT_EQ(joined.arrangement, DisplayArrangement::left);
    EXPECT_EQ(joined.vendorID, a.display.vendorID);
    EXPECT_FALSE(joined.isBuiltIn);
    const auto noSize = withDisplay(b, [](auto& d) { d.physicalSizeMM.reset(); });
    // A width cannot be summed from one side alone, so a single missing physical size leaves the
    // joined one empty.
    EXPECT_FALSE(PBPCanvasDetector::combinedDescriptor(a, noSize).physicalSizeMM);
    EXPECT_EQ(PBPCanvasDetector::combinedDescriptor(b, a).name, "Second PBP canvas");
}

} // namespace
} // namespace marvolan
