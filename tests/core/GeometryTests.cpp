/*
 * Pins the rules Rect keeps at its edges: negative sizes are read in standard form, containment is
 * half-open, and the null rectangle is distinct from an empty one at a real position. Touching
 * rectangles meet in an empty rectangle and disjoint ones in null; insets draw the same line
 * between zero and negative sizes. The last test fixes the text that describe and formatNumber
 * produce.
 */
#include "core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marvolan {
namespace {

// The two flags differ for touching rectangles: {0, 0, 100, 100} and {100, 0, 50, 50} share the
// edge x = 100, so they intersect with zero width but do not overlap.
struct IntersectionCase {
    const char* name;
    Rect a;
    Rect b;
    Rect expected;
    bool intersects;
    bool overlaps;
};

TEST(Rect, IntersectionTable) {
    const IntersectionCase cases[] = {
        {"overlap", {0, 0, 100, 100}, {50, 50, 100, 100}, {50, 50, 50, 50}, true, true},
        {"touching vertical edge",
         {0, 0, 100, 100},
         {100, 0, 50, 50},
         {100, 0, 0, 50},
         true,
         false},
        {"touching horizontal edge",
         {0, 0, 100, 100},
         {10, 100, 20, 20},
         {10, 100, 20, 0},
         true,
         false},
        {"touching corner", {0, 0, 10, 10}, {10, 10, 5, 5}, {10, 10, 0, 0}, true, false},
        {"disjoint", {0, 0, 10, 10}, {20, 0, 10, 10}, Rect::null(), false, false},
        {"null operand", Rect::null(), {0, 0, 10, 10}, Rect::null(), false, false},
        {"negative sizes standardise",
         {100, 100, -100, -100},
         {50, 50, 100, 100},
         {50, 50, 50, 50},
         true,
         true},
        {"contained", {0, 0, 100, 100}, {10, 10, 5, 5}, {10, 10, 5, 5}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.intersection(c.b), c.expected) << describe(c.a.intersection(c.b));
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        EXPECT_EQ(c.a.overlaps(c.b), c.overlaps);
        EXPECT_EQ(c.b.intersection(c.a), c.expected);
    }
}

TEST(Rect, StandardisedExtents) {
    // Width -4 from x 10 covers 6 to 10, and height -6 from y 20 covers 14 to 20.
    const Rect r(10, 20, -4, -6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.height(), 6);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
}

TEST(Rect, HalfOpenContainment) {
    // Low edges belong to the rectangle and high ones do not, so of two tiles sharing an edge just
    // one holds a point on it.
    const Rect r(0, 0, 10, 10);
    struct {
        Point p;
        bool inside;
    } cases[] = {{{0, 0}, true},
                 {{9.999, 9.999}, true},
                 {{10, 5}, false},
                 {{5, 10}, false},
                 {{-0.001, 5}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(r.contains(c.p), c.inside) << describe(c.p);
    }
    EXPECT_FALSE(Rect(5, 5, 0, 10).contains(Point{5, 6})) << "an empty rectangle holds no point";
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
}

TEST(Rect, UnionAndInset) {
    EXPECT_EQ(Rect::null().unionWith(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect(1, 2, 3, 4).unionWith(Rect::null()), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect(0, 0, 10, 10).unionWith(Rect(20, 20, 5, 5)), Rect(0, 0, 25, 25));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    // Taking 6 from both sides leaves 10 - 12 = -2, which must give null, not a flipped rectangle.
    // Taking 5 leaves exactly 0, an empty rectangle at (5, 5).
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull()) << "inset past the width";
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(5, 5), Rect(5, 5, 0, 0));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-2, -2), Rect(-2, -2, 14, 14));
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_TRUE(Rect(0, 0, 0, 5).isEmpty());
}

TEST(Rect, TextForm) {
    // Whole numbers get ".0", but the exponent form 1e+20 does not. The sign of -0.0 has to be
    // checked as text, because -0.0 == 0.0 as numbers.
    struct {
        Rect rect;
        const char* text;
    } cases[] = {
        {{0, 25, 1440, 875}, "(0.0, 25.0, 1440.0, 875.0)"},
        {{0.5, -3, 0.1, 1.0 / 3}, "(0.5, -3.0, 0.1, 0.3333333333333333)"},
        {{1e20, 2.5e-7, 100, 100}, "(1e+20, 2.5e-07, 100.0, 100.0)"},
        {{-0.0, 0, 0, 0}, "(-0.0, 0.0, 0.0, 0.0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.rect), c.text);
    }
    for (const double value : {0.1, 1.0 / 3, 123456.789, 1e-300, 2.0 / 7}) {
        EXPECT_EQ(std::stod(formatNumber(value)), value) << "shortest form must read back";
    }
}

} // namespace
} // namespace marvolan
