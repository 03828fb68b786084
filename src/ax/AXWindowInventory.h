#pragma once

#include "ax/AXFrameMutation.h"
#include "ax/EnhancedUIMode.h"
#include "core/WindowState.h"
#include "platform/AXPlatform.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// One running application handed to the inventory.
struct AXApplicationDescriptor {
    std::int32_t processIdentifier = 0;
    std::string bundleIdentifier; // copied into every snapshot of its windows
};

// One change asked of one window: a frame, a minimized state, or both.
struct AXMutationRequest {
    WindowKey key;
    std::optional<Rect> targetFrame; // top-left-origin space; nothing leaves the frame alone
    std::optional<bool> minimized;   // true minimizes, false restores; nothing leaves it alone
};

// The answer for one request. Without error text it is a success, also when no
// frame was asked. A frame that was written stays recorded even when a later
// step of the same request failed: the window did move, and undo must know.
struct AXMutationResult {
    WindowKey key;
    std::optional<AXFrameMutation> frameMutation;
    std::optional<std::string> errorDescription;

    bool succeeded() const { return !errorDescription.has_value(); }
};

// The windows a listing found, front to back, and what the platform's
// reading of them is known by.
struct AXWindowListing {
    std::vector<WindowState> windows;
    ListingToken token;
};

// The text of the results of a process whose window list could not be read,
// and of a request whose window has gone.
inline constexpr const char* kAppDidNotAnswer = "The app did not answer.";
inline constexpr const char* kWindowNoLongerAvailable = "The window is no longer available.";

// Other applications' windows: snapshots in front-to-back order and verified
// batch changes. Every blocking sequence runs on worker threads, one for the
// whole list when reading and one per process when writing; the calls never
// fail as a whole.
namespace AXWindowInventory {

QCoro::Task<std::vector<WindowState>>
visibleWindows(std::shared_ptr<AXPlatform> platform,
               std::vector<AXApplicationDescriptor> applications);
QCoro::Task<std::vector<WindowState>> allWindows(std::shared_ptr<AXPlatform> platform,
                                                 std::vector<AXApplicationDescriptor> applications);
QCoro::Task<std::vector<WindowState>> windows(std::shared_ptr<AXPlatform> platform,
                                              std::vector<AXApplicationDescriptor> applications,
                                              bool includeMinimized);
// visibleWindows() with the token of the platform's reading they came from,
// for the batch planned from them (apply).
QCoro::Task<AXWindowListing>
visibleWindowListing(std::shared_ptr<AXPlatform> platform,
                     std::vector<AXApplicationDescriptor> applications);

// One result per request. Within a process the results follow the requests;
// across processes they come in the order the processes finished, so callers
// match results to requests by key. `plannedFrom`: the listing the requests
// were planned from, when they were, and nothing else since: the batch may
// then start from what that listing read of the windows (see
// AXPlatform::readWindowsAheadOfWrites).
QCoro::Task<std::vector<AXMutationResult>> apply(std::shared_ptr<AXPlatform> platform,
                                                 std::vector<AXMutationRequest> requests,
                                                 EnhancedUIMode enhancedUIMode,
                                                 ListingToken plannedFrom = {});

// True when the window's full-screen attribute was written.
QCoro::Task<bool> toggleFullScreen(std::shared_ptr<AXPlatform> platform, WindowKey key);

} // namespace AXWindowInventory

} // namespace marvolan
