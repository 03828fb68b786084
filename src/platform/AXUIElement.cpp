/*
 * Builds element handles, compares them and keeps their time-out in an atomic cell held by shared
 * pointer. Copied and derived handles point to one cell, so a store through one is read by the
 * others.
 */
#include "platform/AXUIElement.h"

namespace marvolan {

AXUIElement::AXUIElement(AXElementKind kind, std::int32_t processIdentifier, std::uint64_t id,
                         std::string detail)
    : kind_(kind)
    , processIdentifier_(processIdentifier)
    , id_(id)
    , detail_(std::move(detail))
    , timeout_(std::make_shared<std::atomic<double>>(0.0)) {}

AXUIElement AXUIElement::derive(AXElementKind kind, std::int32_t processIdentifier,
                                std::uint64_t id, std::string detail) const {
    AXUIElement element(kind, processIdentifier, id, std::move(detail));
    if (timeout_) {
        // Replaces the fresh cell the constructor made. A default-constructed source has no cell,
        // so the new handle then keeps its own at 0.
        element.timeout_ = timeout_;
    }
    return element;
}

double AXUIElement::messagingTimeout() const {
    return timeout_ ? timeout_->load() : 0.0;
}

double AXUIElement::effectiveMessagingTimeout() const {
    const double seconds = messagingTimeout();
    // A stored 0 gives 6.0 seconds, while a stored 2.5 is used as it is.
    return seconds > 0 ? seconds : kDefaultMessagingTimeout;
}

void AXUIElement::storeMessagingTimeout(double seconds) const {
    if (timeout_) {
        timeout_->store(seconds);
    }
}

bool operator==(const AXUIElement& a, const AXUIElement& b) {
    return a.kind_ == b.kind_ && a.processIdentifier_ == b.processIdentifier_ && a.id_ == b.id_ &&
           a.detail_ == b.detail_;
}

} // namespace marvolan
