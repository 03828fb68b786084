/*
 * Tells whether this process is trusted to control other applications and, by probing some of
 * them, whether their windows can really be read.
 */
#include "ax/AXPermission.h"

#include "ax/AXMessagingTimeout.h"

namespace marvolan::AXPermission {

bool isTrusted(AXPlatform& platform, bool prompt) {
    return platform.isProcessTrusted(prompt);
}

bool isOperational(AXPlatform& platform, const std::vector<std::int32_t>& probing) {
    // Asks with prompt false, so a probe does not bring up the platform's prompt.
    if (!platform.isProcessTrusted(false)) {
        return false;
    }
    for (const std::int32_t pid : probing) {
        if (pid <= 0) {
            continue;
        }
        const AXUIElement application = platform.createApplication(pid);
        ScopedMessagingTimeout timeout(platform, application, kMainThreadMessagingTimeout);
        AXAttributeValue windows;
        const AXError code = platform.copyAttributeValue(application, AXName::windows, windows);
        if (code == AXError::success && windows.hasValue()) {
            return true;
        }
        if (code == AXError::apiDisabled) {
            return false;
        }
    }
    // Also reached with an empty list, so a trusted process with nothing to probe gets false.
    return false;
}

} // namespace marvolan::AXPermission
