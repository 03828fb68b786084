#pragma once

#include "platform/AXPlatform.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marvolan {

// One item of an application's menu bar, as the command bar lists and runs it.
struct AXMenuCommand {
    // The trimmed titles of the item's titled ancestors from the menu bar
    // down, then the item's own title.
    std::vector<std::string> path;
    // The item's trimmed title; the last element of `path`.
    std::string title;
    // The item's "AXEnabled"; true when it cannot be read.
    bool isEnabled = true;

    // The identity in lists: the path joined with " › ". Commands with the
    // same path have the same identity.
    std::string id() const;

    friend bool operator==(const AXMenuCommand&, const AXMenuCommand&) = default;
};

// Reads an application's menu bar into commands and presses the item a command
// names. Both run on a worker thread of their own and never fail: an
// application without a menu bar, unreadable attributes or time-outs give an
// empty or shorter list, or false. Nothing is logged.
namespace AXMenuReader {

// Elements deeper than this below the menu bar (depth 0) are neither listed
// nor found.
inline constexpr int kMaxDepth = 11;
// The most elements one walk or search visits, so that a cyclic or huge menu
// tree cannot keep a worker busy without end.
inline constexpr std::size_t kMaxVisitedElements = 4000;

// The application's menu items in depth-first menu order.
QCoro::Task<std::vector<AXMenuCommand>> commands(std::shared_ptr<AXPlatform> platform,
                                                 std::int32_t processIdentifier);
// Finds the item along the command's path and presses it; true when an item
// was found and pressed without error. Only the path is used.
QCoro::Task<bool> perform(std::shared_ptr<AXPlatform> platform, AXMenuCommand command,
                          std::int32_t processIdentifier);

// The blocking sequences the two run on their worker thread.
std::vector<AXMenuCommand> readCommands(AXPlatform& platform, std::int32_t processIdentifier);
bool press(AXPlatform& platform, const AXMenuCommand& command, std::int32_t processIdentifier);

} // namespace AXMenuReader

} // namespace marvolan

template <> struct std::hash<marvolan::AXMenuCommand> {
    std::size_t operator()(const marvolan::AXMenuCommand& command) const noexcept;
};
