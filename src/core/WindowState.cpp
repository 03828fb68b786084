/*
 * Converts window keys, window snapshots and reversible operations to and from JSON. The types
 * nest, an operation holding lists of snapshots and a snapshot holding a key, and each level
 * relies on the conversion of the one below. A field name has to stay the same in both directions.
 */
#include "core/WindowState.h"

namespace marvolan {

Json toJson(const WindowKey& key) {
    return Json{{"processIdentifier", key.processIdentifier}, {"windowID", key.windowID}};
}

WindowKey fromJson(const JsonValue& v, JsonTag<WindowKey>) {
    return {v.get<std::int32_t>("processIdentifier"), v.get<std::uint32_t>("windowID")};
}

Json toJson(const WindowState& state) {
    // An unplaced window is written with the largest 64-bit integer, 9223372036854775807, as its
    // order. A reader that goes through a double would round it and lose the match with kNoOrder.
    return Json{{"key", toJson(state.key)},
                {"bundleIdentifier", state.bundleIdentifier},
                {"title", state.title},
                {"frame", toJson(state.frame)},
                {"isMinimized", state.isMinimized},
                {"isHidden", state.isHidden},
                {"isResizable", state.isResizable},
                {"mostRecentOrder", state.mostRecentOrder}};
}

WindowState fromJson(const JsonValue& v, JsonTag<WindowState>) {
    // The values fill the struct by position, so they must follow the order in which its fields
    // are declared. Swapping two of the three flags would still compile.
    return {v.get<WindowKey>("key"),     v.get<std::string>("bundleIdentifier"),
            v.get<std::string>("title"), v.get<Rect>("frame"),
            v.get<bool>("isMinimized"),  v.get<bool>("isHidden"),
            v.get<bool>("isResizable"),  v.get<std::int64_t>("mostRecentOrder")};
}

Json toJson(const WindowMutation& mutation) {
    return Json{{"id", toJson(mutation.id)},
                {"operation", mutation.operation},
                {"date", toJson(mutation.date)},
                {"before", toJson(mutation.before)},
                {"after", toJson(mutation.after)}};
}

WindowMutation fromJson(const JsonValue& v, JsonTag<WindowMutation>) {
    // Also filled by position: before and after share one type, so exchanging them would compile
    // and silently reverse the operation.
    return {v.get<Uuid>("id"), v.get<std::string>("operation"), v.get<Date>("date"),
            v.get<std::vector<WindowState>>("before"), v.get<std::vector<WindowState>>("after")};
}

} // namespace marvolan
