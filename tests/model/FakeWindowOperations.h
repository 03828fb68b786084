/*
 * Answers window queries from plain fields that a test fills in, and notes the queries so the test
 * can check them afterwards. Only the window inventory and the Dock follow the script; the
 * remaining calls return empty results and leave no record. No coroutine here awaits anything, so
 * none depends on the event loop to finish.
 */
#pragma once

#include "model/WindowOperations.h"

#include <algorithm>

namespace marvolan::testing {

// Windows and a Dock as a test scripts them; records what was asked.
class FakeWindowOperations final : public WindowOperations {
public:
    std::vector<WindowState> windows; // visible windows, front to back
    std::optional<Rect> dock;
    // One entry per call to visibleWindows, holding the full list asked for, including
    // applications that have no window.
    std::vector<std::vector<AXApplicationDescriptor>> inventoryRequests;
    int dockReads = 0;

    // Keeps the windows whose process is among those asked for, in their scripted order: with
    // windows of processes 1, 2, 1 and a request for 1, the first and third come back. An empty
    // request yields no windows but is still recorded.
    QCoro::Task<std::vector<WindowState>>
    visibleWindows(std::vector<AXApplicationDescriptor> applications) override {
        inventoryRequests.push_back(applications);
        std::vector<WindowState> result;
        for (const WindowState& window : windows) {
            if (std::any_of(applications.begin(), applications.end(),
                            [&](const AXApplicationDescriptor& a) {
                                return a.processIdentifier == window.key.processIdentifier;
                            })) {
                result.push_back(window);
            }
        }
        co_return result;
    }
    std::optional<Rect> dockFrame() override {
        ++dockReads;
        return dock;
    }
    // The window operations' calls answer as if nothing were there.
    QCoro::Task<std::vector<WindowState>>
    allWindows(std::vector<AXApplicationDescriptor>) override {
        co_return std::vector<WindowState>{};
    }
    // The result list is empty however many requests come in, so it cannot be matched to them by
    // index.
    QCoro::Task<std::vector<AXMutationResult>> apply(std::vector<AXMutationRequest>,
                                                     EnhancedUIMode) override {
        co_return std::vector<AXMutationResult>{};
    }
    QCoro::Task<bool> toggleFullScreen(WindowKey) override { co_return false; }
    QCoro::Task<std::optional<AXFocusedWindowSnapshot>> focusedWindowSnapshot() override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<WindowKey>> focusedWindowKey() override { co_return std::nullopt; }
    QCoro::Task<LeftHalfOutcome> moveFocusedWindowToLeftHalf(std::vector<Rect>,
                                                             EnhancedUIMode) override {
        co_return LeftHalfOutcome{};
    }
};

} // namespace marvolan::testing
