/*
 * Gives each call a fixed answer and keeps no state, so calls may come in any order. Elements can
 * still be created; the refusal shows only when one is passed to another call, and output
 * parameters then stay as the caller set them.
 */
#include "platform/UnavailableAXPlatform.h"

namespace marvolan {

bool UnavailableAXPlatform::isProcessTrusted(bool) {
    return false;
}

// The return type has no room for an error, so an element of the right kind is handed out.
AXUIElement UnavailableAXPlatform::createSystemWide() {
    return AXUIElement(AXElementKind::systemWide, 0, 0);
}

// The identifier is kept as given, without a check that such a process exists.
AXUIElement UnavailableAXPlatform::createApplication(std::int32_t processIdentifier) {
    return AXUIElement(AXElementKind::application, processIdentifier, 0);
}

AXError UnavailableAXPlatform::copyAttributeValue(const AXUIElement&, std::string_view,
                                                  AXAttributeValue&) {
    return AXError::apiDisabled;
}

AXError UnavailableAXPlatform::isAttributeSettable(const AXUIElement&, std::string_view, bool&) {
    return AXError::apiDisabled;
}

AXError UnavailableAXPlatform::setAttributeValue(const AXUIElement&, std::string_view,
                                                 const AXAttributeValue&) {
    return AXError::apiDisabled;
}

AXError UnavailableAXPlatform::performAction(const AXUIElement&, std::string_view) {
    return AXError::apiDisabled;
}

AXError UnavailableAXPlatform::copyElementAtPosition(const AXUIElement&, float, float,
                                                     AXUIElement&) {
    return AXError::apiDisabled;
}

AXError UnavailableAXPlatform::getPid(const AXUIElement&, std::int32_t&) {
    return AXError::apiDisabled;
}

AXError UnavailableAXPlatform::getWindow(const AXUIElement&, std::uint32_t&) {
    return AXError::apiDisabled;
}

// Nothing, not an empty vector, which would read as a desktop without windows.
std::optional<std::vector<WindowListEntry>> UnavailableAXPlatform::copyOnScreenWindowList() {
    return std::nullopt;
}

std::optional<std::int32_t> UnavailableAXPlatform::dockProcessIdentifier() {
    return std::nullopt;
}

} // namespace marvolan
