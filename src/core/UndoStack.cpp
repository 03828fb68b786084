/*
 * Keeps a bounded history of window operations in one vector and converts it to and from JSON.
 * Pushes trim at the front and pops take from the back, so operations come back in reverse order.
 */
#include "core/UndoStack.h"

#include <algorithm>

namespace marvolan {

UndoStack::UndoStack(std::int64_t capacity)
    : capacity(std::max<std::int64_t>(1, capacity)) {}

void UndoStack::push(WindowMutation mutation) {
    mutations.push_back(std::move(mutation));
    // A decoded stack may carry a capacity below 1; it still keeps the newest.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(1, capacity));
    if (mutations.size() > limit) {
        // A decoded stack of 5 entries with capacity 3 grows to 6 here, and the first 3 go at
        // once.
        mutations.erase(mutations.begin(),
                        mutations.begin() + static_cast<std::ptrdiff_t>(mutations.size() - limit));
    }
}

std::optional<WindowMutation> UndoStack::pop() {
    if (mutations.empty()) {
        return std::nullopt;
    }
    // Moved out first, because pop_back destroys the element.
    WindowMutation newest = std::move(mutations.back());
    mutations.pop_back();
    return newest;
}

Json toJson(const UndoStack& stack) {
    return Json{{"capacity", stack.capacity}, {"mutations", toJson(stack.mutations)}};
}

UndoStack fromJson(const JsonValue& v, JsonTag<UndoStack>) {
    UndoStack stack;
    stack.capacity = v.get<std::int64_t>("capacity");
    // Taken at its stored length; a list longer than the capacity stays so until the next push.
    stack.mutations = v.get<std::vector<WindowMutation>>("mutations");
    return stack;
}

} // namespace marvolan
