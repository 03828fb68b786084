/*
 * Walks from the Dock's process to its application element, then to the child that is its list,
 * and joins that child's position and size into a rectangle. A step that yields nothing ends the
 * walk with nothing.
 */
#include "ax/AXDockFrameReader.h"

#include "ax/AXAttributeReads.h"
#include "ax/AXMessagingTimeout.h"

namespace marvolan::AXDockFrameReader {

std::optional<Rect> frame(AXPlatform& platform) {
    const auto pid = platform.dockProcessIdentifier();
    if (!pid) {
        return std::nullopt;
    }
    const AXUIElement dock = platform.createApplication(*pid);
    // Set before the first read and held until the return, as the reads block the caller.
    ScopedMessagingTimeout timeout(platform, dock, kMainThreadMessagingTimeout);
    const auto children = AXAttributeReads::elements(platform, AXName::children, dock);
    if (children.empty()) {
        return std::nullopt;
    }
    // The first child stands in when none reports the list role. The pointer refers into children,
    // which must stay unchanged while it is used.
    const AXUIElement* chosen = &children.front();
    for (const AXUIElement& child : children) {
        if (AXAttributeReads::string(platform, AXName::role, child) == AXName::listRole) {
            chosen = &child;
            break;
        }
    }
    const auto position =
        AXAttributeReads::axValue(platform, AXName::position, *chosen, AXValueType::cgPoint);
    const auto size =
        AXAttributeReads::axValue(platform, AXName::size, *chosen, AXValueType::cgSize);
    const auto point = position ? position->pointValue() : std::nullopt;
    const auto extent = size ? size->sizeValue() : std::nullopt;
    // Written as a negation so that a NaN extent is refused along with zero and negative ones.
    if (!point || !extent || !(extent->width > 0 && extent->height > 0)) {
        return std::nullopt;
    }
    return Rect(*point, *extent);
}

} // namespace marvolan::AXDockFrameReader
