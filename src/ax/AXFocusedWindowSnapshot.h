#pragma once

#include "ax/AXFrameMutation.h"
#include "ax/EnhancedUIMode.h"
#include "core/WindowState.h"
#include "platform/AXPlatform.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace marvolan {

// The focused window's key and frame (top-left-origin space).
struct AXFocusedWindowSnapshot {
    WindowKey key;
    Rect frame;
};

// The operations on the focused window of the focused application. Each runs
// on a worker thread of its own from the system-wide element, bounded by the
// worker time-out, and checks the trust first (without a prompt).
namespace AXWindowController {

// Fails with permissionDenied, noFocusedApplication, noFocusedWindow or the
// error of a frame read.
QCoro::Task<AXFocusedWindowSnapshot> focusedWindowSnapshot(std::shared_ptr<AXPlatform> platform);
// The same sequence, frame reads included; the key alone.
QCoro::Task<WindowKey> focusedWindowKey(std::shared_ptr<AXPlatform> platform);
// Never fails: every failure answers false.
QCoro::Task<bool> focusedWindowIsFullScreen(std::shared_ptr<AXPlatform> platform);
// A verified frame write into the left half of the window's display, chosen
// among the given rectangles (top-left-origin space, the caller's order).
QCoro::Task<AXFrameMutation> moveFocusedWindowToLeftHalf(std::shared_ptr<AXPlatform> platform,
                                                         std::vector<Rect> displayVisibleFrames,
                                                         EnhancedUIMode enhancedUIMode);
// Never fails: failures are logged.
QCoro::Task<void> disableEnhancedUIForFocusedApplication(std::shared_ptr<AXPlatform> platform);

} // namespace AXWindowController

} // namespace marvolan
