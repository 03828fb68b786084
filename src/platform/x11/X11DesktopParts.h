#pragma once

// What the files of X11Desktop's implementation share: the protocol's values
// and the limits on what is read of other clients.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace marvolan::x11desktop {

inline constexpr std::uint32_t kIconicState = 3;
inline constexpr std::uint32_t kSourcePager = 2;
inline constexpr double kLargestExtent = 32767;
inline constexpr std::size_t kMaxStates = 64;

inline double clampedExtent(std::uint32_t value, double limit) {
    return std::min(static_cast<double>(value), std::max(0.0, limit));
}

// The children a tree reply lists, bottom first, at most `limit` of them.
inline std::vector<xcb_window_t> childrenOf(const xcb_query_tree_reply_t* reply,
                                            std::size_t limit) {
    if (!reply) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(reply);
    const auto count = std::min<std::size_t>(
        static_cast<std::size_t>(xcb_query_tree_children_length(reply)), limit);
    return {children, children + count};
}

} // namespace marvolan::x11desktop
