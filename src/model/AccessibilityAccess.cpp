/*
 * Answers questions about accessibility permission, and switches off enhanced UI for the focused
 * application, by passing each call on with one shared platform.
 */
#include "model/AccessibilityAccess.h"

#include "ax/AXFocusedWindowSnapshot.h"
#include "ax/AXPermission.h"

#include <stdexcept>

namespace marvolan {

AXAccessibilityAccess::AXAccessibilityAccess(std::shared_ptr<AXPlatform> platform)
    : platform_(std::move(platform)) {
    // Tests the member, because the parameter has already been moved from. The methods below use
    // the platform without a check, so a null one is refused here.
    if (!platform_) {
        throw std::invalid_argument("The accessibility access needs a platform");
    }
}

bool AXAccessibilityAccess::isOperational(const std::vector<std::int32_t>& probing) {
    return AXPermission::isOperational(*platform_, probing);
}

bool AXAccessibilityAccess::isTrusted(bool prompt) {
    return AXPermission::isTrusted(*platform_, prompt);
}

QCoro::Task<void> AXAccessibilityAccess::disableEnhancedUIForFocusedApplication() {
    // The returned task finishes only once the awaited call has.
    co_await AXWindowController::disableEnhancedUIForFocusedApplication(platform_);
}

} // namespace marvolan
