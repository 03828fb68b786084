/*
 * Checks the vertical flip of rectangles about the primary screen's top edge: x and size stay and
 * the new y is primaryMaxY - (y + height), as in 1080 - (100 + 300) = 680.
 */
#include "core/ScreenCoordinates.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

TEST(ScreenCoordinates, FlipTable) {
    struct {
        const char* name;
        Rect rect;
        double primaryMaxY;
        Rect expected;
    } cases[] = {
        {"plain", {100, 100, 200, 300}, 1080, {100, 680, 200, 300}},
        {"back again", {100, 680, 200, 300}, 1080, {100, 100, 200, 300}},
        {"screen above the primary", {0, 1080, 1920, 1200}, 1080, {0, -1200, 1920, 1200}},
        {"negative width", {300, 100, -200, 300}, 1080, {100, 680, 200, 300}},
        {"negative height", {100, 400, 200, -300}, 1080, {100, 680, 200, 300}},
        {"empty", {5, 5, 0, 0}, 100, {5, 95, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect flipped = ScreenCoordinates::flipped(c.rect, c.primaryMaxY);
        EXPECT_EQ(flipped, c.expected) << describe(flipped);
        // A second flip restores the input, but in standardized form: {300, 100, -200, 300} comes
        // back as {100, 100, 200, 300}.
        EXPECT_EQ(ScreenCoordinates::flipped(flipped, c.primaryMaxY), c.rect.standardized());
    }
}

} // namespace
} // namespace marvolan
