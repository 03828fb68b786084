#pragma once

#include "core/Date.h"
#include "core/Geometry.h"
#include "core/Hash.h"
#include "core/Json.h"
#include "core/Uuid.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace marvolan {

// One window: the owning process and the window server's number for it.
struct WindowKey {
    std::int32_t processIdentifier = 0;
    std::uint32_t windowID = 0;
    friend auto operator<=>(const WindowKey&, const WindowKey&) = default;
};

// A snapshot of one window as the accessibility layer read it.
struct WindowState {
    static constexpr std::int64_t kNoOrder = std::numeric_limits<std::int64_t>::max();

    WindowKey key;
    std::string bundleIdentifier;
    std::string title;
    Rect frame; // top-left-origin global space
    bool isMinimized = false;
    bool isHidden = false;
    bool isResizable = true;
    // Front-to-back place, smaller nearer the front; kNoOrder when unplaced.
    std::int64_t mostRecentOrder = kNoOrder;
    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// One reversible window operation.
struct WindowMutation {
    Uuid id;
    std::string operation;
    Date date;
    std::vector<WindowState> before;
    std::vector<WindowState> after;
    friend bool operator==(const WindowMutation&, const WindowMutation&) = default;
};

Json toJson(const WindowKey& key);
WindowKey fromJson(const JsonValue& v, JsonTag<WindowKey>);
Json toJson(const WindowState& state);
WindowState fromJson(const JsonValue& v, JsonTag<WindowState>);
Json toJson(const WindowMutation& mutation);
WindowMutation fromJson(const JsonValue& v, JsonTag<WindowMutation>);

} // namespace marvolan

template <> struct std::hash<marvolan::WindowKey> {
    std::size_t operator()(const marvolan::WindowKey& key) const noexcept {
        std::size_t seed = std::hash<std::int32_t>{}(key.processIdentifier);
        marvolan::hashCombine(seed, key.windowID);
        return seed;
    }
};
