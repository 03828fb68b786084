/*
 * Checks a bounded undo history: a push beyond the capacity drops the oldest entry, and a pop
 * takes the newest. Each entry holds window states from before and after an operation and has to
 * survive being written to JSON and read back. The last test covers the key, a process and a
 * window number, by which those states name their window.
 */
#include "core/UndoStack.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace marvolan {
namespace {

// Before and after start out equal and the date is fixed, so a test alters just the fields it is
// about; the id is new on each call.
WindowMutation mutation(const std::string& name) {
    WindowState state{
        {42, 7}, "org.example.Editor", "Notes", {10, 20, 300, 200}, false, false, true, 0};
    return {Uuid::random(), name, Date{1000}, {state}, {state}};
}

TEST(UndoStack, CapacityClampsAndPushDropsOldest) {
    EXPECT_EQ(UndoStack(0).capacity, 1);
    EXPECT_EQ(UndoStack(-5).capacity, 1);
    EXPECT_EQ(UndoStack(10).capacity, 10);

    UndoStack stack(10);
    for (int i = 1; i <= 11; ++i) {
        // The eleventh push drops "1", so the front is "2" and the first pop gives "11".
        stack.push(mutation(std::to_string(i)));
    }
    ASSERT_EQ(stack.count(), 10u);
    EXPECT_EQ(stack.mutations.front().operation, "2");
    EXPECT_EQ(stack.pop()->operation, "11");
    EXPECT_EQ(stack.count(), 9u);

    UndoStack single(1);
    single.push(mutation("a"));
    single.push(mutation("b"));
    ASSERT_EQ(single.count(), 1u);
    EXPECT_EQ(single.mutations[0].operation, "b");
}

TEST(UndoStack, PopOnEmptyGivesNothing) {
    UndoStack stack(10);
    EXPECT_FALSE(stack.pop());
    EXPECT_EQ(stack.count(), 0u);
}

TEST(UndoStack, DecodedCapacityIsKeptAndABadOneStillKeepsOneEntry) {
    const auto three = decodeJson<UndoStack>(R"({"capacity": 3, "mutations": []})");
    EXPECT_EQ(three.capacity, 3);
    // A stored capacity of 0 or -4 must not disable undo: the push of "b" pushes out "a" and one
    // entry remains.
    for (const char* stored :
         {R"({"capacity": 0, "mutations": []})", R"({"capacity": -4, "mutations": []})"}) {
        auto stack = decodeJson<UndoStack>(stored);
        stack.push(mutation("a"));
        stack.push(mutation("b"));
        ASSERT_EQ(stack.count(), 1u) << stored;
        EXPECT_EQ(stack.pop()->operation, "b");
        EXPECT_FALSE(stack.pop());
    }
}

TEST(UndoStack, JsonRoundTrip) {
    UndoStack stack(10);
    auto m = mutation("Deal");
    // These values would show a lossy round trip: the marker for no order, and an x of 0.5 that
    // rounding to whole points would change.
    m.after[0].mostRecentOrder = WindowState::kNoOrder;
    m.after[0].frame = Rect(0.5, 25, 1440, 875);
    stack.push(m);
    const std::string text = writeDocument(toJson(stack));
    const auto back = decodeJson<UndoStack>(text);
    ASSERT_EQ(back.count(), 1u);
    const auto& restored = back.mutations[0];
    EXPECT_EQ(restored.id, m.id);
    EXPECT_EQ(restored.date, m.date);
    EXPECT_EQ(restored.after[0].mostRecentOrder, WindowState::kNoOrder);
    EXPECT_EQ(restored.after[0].frame, Rect(0.5, 25, 1440, 875));
    EXPECT_EQ(restored.before[0].key, (WindowKey{42, 7}));
    // Writing the decoded stack again must give identical text, which also covers the fields not
    // compared one by one above.
    EXPECT_EQ(writeDocument(toJson(back)), text);
}

TEST(WindowKey, JsonFormAndIdentity) {
    EXPECT_EQ(toJson(WindowKey{5, 9}), Json::parse(R"({"processIdentifier": 5, "windowID": 9})"));
    // The third key repeats the first and {5, 10} differs in the window alone, so hash and
    // equality together must leave two.
    std::unordered_set<WindowKey> keys{{5, 9}, {5, 10}, {5, 9}};
    EXPECT_EQ(keys.size(), 2u);
    // A missing field is an error and is not filled in with a default.
    EXPECT_THROW(decodeJson<WindowKey>(R"({"processIdentifier": 5})"), DecodingError);
    EXPECT_THROW(decodeJson<WindowState>(R"({"key": {"processIdentifier": 1, "windowID": 2}})"),
                 DecodingError);
}

} // namespace
} // namespace marvolan
