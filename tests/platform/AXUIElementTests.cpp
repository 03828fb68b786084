/*
 * Checks the value types that stand for accessibility elements and their attributes, with no
 * platform behind them. Element handles carry an identity, which equality compares, and a
 * messaging timeout, which derived handles share. Attribute values hold one kind of content at a
 * time, and asking for another kind gives nothing.
 */
#include "platform/AXAttributeValue.h"
#include "platform/AXUIElement.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

TEST(AXUIElement, TimeOutIsSharedByDerivedHandlesOnly) {
    const AXUIElement systemWide(AXElementKind::systemWide, 0, 1);
    const AXUIElement window = systemWide.derive(AXElementKind::window, 42, 7);
    const AXUIElement otherSystemWide(AXElementKind::systemWide, 0, 1);

    // Stored after window was derived, so reading 0.25 there shows that the two share one setting
    // and that derive does not take a snapshot.
    systemWide.storeMessagingTimeout(0.25);

    EXPECT_EQ(window.messagingTimeout(), 0.25);
    // A stored 0.0 means no timeout was set, and the effective value then falls back to the
    // default.
    EXPECT_EQ(otherSystemWide.messagingTimeout(), 0.0);
    EXPECT_EQ(otherSystemWide.effectiveMessagingTimeout(), kDefaultMessagingTimeout);
    // A second handle of the same element is the same element all the same.
    EXPECT_EQ(systemWide, otherSystemWide);
    EXPECT_FALSE(window == systemWide);
}

TEST(AXUIElement, DefaultHandleIsNoElement) {
    const AXUIElement none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.messagingTimeout(), 0.0);
}

// Each row lists the accessors that must return a non-null pointer. For 3.5 these are hasValue and
// number alone; for nothing there are none, and the text is "nil".
TEST(AXAttributeValue, KindsAreDistinct) {
    struct Case {
        const char* name;
        AXAttributeValue value;
        bool hasValue, isBool, isNumber, isString, isElement, isAXValue, isArray;
        const char* text;
    };
    const Case cases[] = {
        {"nothing", {}, false, false, false, false, false, false, false, "nil"},
        {"boolean", true, true, true, false, false, false, false, false, "true"},
        {"number", 3.5, true, false, true, false, false, false, false, "3.5"},
        {"string", "Title", true, false, false, true, false, false, false, "\"Title\""},
        {"element", AXUIElement(AXElementKind::window, 1, 12), true, false, false, false, true,
         false, false, "<window 12>"},
        {"point", AXValue::point({1, 2}), true, false, false, false, false, true, false,
         "(1.0, 2.0)"},
        {"array", AXAttributeValue::Array{AXAttributeValue(false)}, true, false, false, false,
         false, false, true, "[false]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.hasValue(), c.hasValue);
        EXPECT_EQ(c.value.boolean() != nullptr, c.isBool);
        EXPECT_EQ(c.value.number() != nullptr, c.isNumber);
        // Also guards the conversion from a literal: "Title" must become a string, not a boolean
        // through its pointer.
        EXPECT_EQ(c.value.string() != nullptr, c.isString);
        EXPECT_EQ(c.value.element() != nullptr, c.isElement);
        EXPECT_EQ(c.value.axValue() != nullptr, c.isAXValue);
        EXPECT_EQ(c.value.array() != nullptr, c.isArray);
        EXPECT_EQ(describe(c.value), c.text);
    }
}

// A mismatched accessor returns an empty optional instead of reinterpreting the pair, so a point
// never passes for a size, and an illegal value is neither.
TEST(AXValue, ContentComesOutOnlyAsItsOwnType) {
    EXPECT_EQ(AXValue::point({3, 4}).pointValue(), (Point{3, 4}));
    EXPECT_FALSE(AXValue::point({3, 4}).sizeValue());
    EXPECT_EQ(AXValue::size({5, 6}).sizeValue(), (Size{5, 6}));
    EXPECT_FALSE(AXValue::size({5, 6}).pointValue());
    EXPECT_FALSE(AXValue::illegal().pointValue());
    EXPECT_FALSE(AXValue::illegal().sizeValue());
}

} // namespace
} // namespace marvolan
