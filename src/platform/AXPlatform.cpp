/*
 * Checks a messaging time-out before storing it through the handle, so an invalid element or a
 * negative, infinite or NaN value changes nothing.
 */
#include "platform/AXPlatform.h"

#include <cmath>

namespace marvolan {

AXError AXPlatform::setMessagingTimeout(const AXUIElement& element, double seconds) {
    if (!element.isValid()) {
        return AXError::invalidUIElement;
    }
    if (!std::isfinite(seconds) || seconds < 0) {
        return AXError::illegalArgument;
    }
    element.storeMessagingTimeout(seconds);
    return AXError::success;
}

} // namespace marvolan
