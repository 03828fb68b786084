#pragma once

#include "core/Json.h"
#include "core/WindowState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace marvolan {

// The most recent window operations, oldest first, newest last.
struct UndoStack {
    std::int64_t capacity = 1;
    std::vector<WindowMutation> mutations;

    UndoStack() = default;
    // A capacity below 1 becomes 1.
    explicit UndoStack(std::int64_t capacity);

    // Appends, then drops the oldest until at most max(1, capacity) remain.
    void push(WindowMutation mutation);
    // Removes and returns the newest; nothing when empty.
    std::optional<WindowMutation> pop();
    std::size_t count() const { return mutations.size(); }
};

Json toJson(const UndoStack& stack);
// Takes the capacity as stored; push still keeps at least one entry.
UndoStack fromJson(const JsonValue& v, JsonTag<UndoStack>);

} // namespace marvolan
