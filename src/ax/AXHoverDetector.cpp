/*
 * Finds what lies under a screen point: a window's title-bar button with its frame, or just the
 * window. Both searches put a time-out on the system-wide element, take the element at the point
 * and climb its parents to a window. The button search then drops full-screen windows and tries
 * three sources for a frame in turn: the hit element, the button the window names in its
 * attributes, and a position estimated from the window's corner. The coroutines wrap these
 * blocking steps in a body for a worker thread, and a search that finds nothing answers an empty
 * optional.
 */
#include "ax/AXHoverDetector.h"

#include "ax/AXAttributeReads.h"
#include "ax/AXMessagingTimeout.h"
#include "ax/AXWorkerFallback.h"

#include <algorithm>
#include <vector>

namespace marvolan {

namespace {

// The limits count the hit element itself, so 8 reaches a window at most seven parents up and 12
// one at most eleven up.
constexpr int kHoverAncestorLimit = 8;
constexpr int kLocatorAncestorLimit = 12;
// Slack widens a frame on each side before the point is tested: a button spanning x 20 to 34 is
// tested as 14 to 40.
constexpr double kButtonSlack = 6;
constexpr double kEstimateSlack = 7;
constexpr double kEstimateInset = 7;
constexpr double kEstimateSize = 14;

struct KindTraits {
    std::vector<std::string_view> subroles;   // that a hit element may have
    std::vector<std::string_view> attributes; // of the window, in reading order
    double offset = 0;                        // of the estimated frame
};

// For zoom the full-screen names stand before the zoom names, and buttonElement takes the first
// attribute that yields an element, so their order is a preference. Kind none has no traits, which
// makes hitTest stop before it calls the platform.
std::optional<KindTraits> traits(AXTrafficLightButton kind) {
    switch (kind) {
    case AXTrafficLightButton::minimize:
        return KindTraits{{AXName::minimizeButton}, {AXName::minimizeButton}, 20};
    case AXTrafficLightButton::zoom:
        return KindTraits{{AXName::fullScreenButton, AXName::zoomButton},
                          {AXName::fullScreenButton, AXName::zoomButton},
                          40};
    case AXTrafficLightButton::close:
        return KindTraits{{AXName::closeButton}, {AXName::closeButton}, 0};
    case AXTrafficLightButton::none:
        break;
    }
    return std::nullopt;
}

// Judged by the button behind the full-screen attribute: a zoom-button subrole there means full
// screen. When the button or its subrole cannot be read the answer is false and the hover test
// goes on.
bool isFullScreen(AXPlatform& platform, const AXUIElement& window) {
    const auto button = AXAttributeReads::element(platform, AXName::fullScreenButton, window);
    return button &&
           AXAttributeReads::string(platform, AXName::subrole, *button) == AXName::zoomButton;
}

bool matches(AXPlatform& platform, const AXUIElement& element, const KindTraits& kind) {
    const auto subrole = AXAttributeReads::string(platform, AXName::subrole, element);
    return subrole &&
           std::find(kind.subroles.begin(), kind.subroles.end(), *subrole) != kind.subroles.end();
}

// The window's button of the kind, read from its attributes in order.
// `described` tells whether the window speaks of such buttons at all: an
// attribute that it has, even without an element in it, means the window has
// no such button (a window without a title bar), and then none is estimated.
// Only a window that exposes no button attributes leaves the estimate.
struct ButtonLookup {
    std::optional<AXUIElement> element;
    bool described = false;
};

ButtonLookup buttonElement(AXPlatform& platform, const AXUIElement& window,
                           const KindTraits& kind) {
    ButtonLookup lookup;
    for (const std::string_view attribute : kind.attributes) {
        AXAttributeValue value;
        const AXError code = platform.copyAttributeValue(window, attribute, value);
        // An absent value still shows that the window knows the attribute, and the flag stays set
        // over later attributes. For zoom, a full-screen attribute without a value followed by a
        // zoom attribute that fails in another way leaves described true and element empty.
        lookup.described = lookup.described || code == AXError::success || code == AXError::noValue;
        if (code == AXError::success && value.element()) {
            lookup.element = *value.element();
            return lookup;
        }
    }
    return lookup;
}

std::optional<Rect> inferredButtonFrame(AXPlatform& platform, const AXUIElement& window,
                                        const KindTraits& kind) {
    const auto frame = AXAttributeReads::frame(platform, window);
    if (!frame) {
        return std::nullopt;
    }
    // For a window at (100, 50) the minimize estimate, with offset 20, runs from (127, 57) to
    // (141, 71). Grown by its slack it covers x 120 to 148, which overlaps the 100 to 128 of
    // close, but one hit test looks at a single kind.
    return Rect(frame->minX() + kEstimateInset + kind.offset, frame->minY() + kEstimateInset,
                kEstimateSize, kEstimateSize);
}

bool holds(const Rect& frame, double slack, Point point) {
    return frame.insetBy(-slack, -slack).contains(point);
}

std::optional<Rect> buttonFrame(AXPlatform& platform, const AXUIElement& hit,
                                const AXUIElement& window, const KindTraits& kind, Point point) {
    // The platform already placed the point on this element, so its frame is returned without a
    // check against the point. If the frame cannot be read, the window's attributes get their
    // turn.
    if (matches(platform, hit, kind)) {
        if (auto frame = AXAttributeReads::frame(platform, hit)) {
            return frame;
        }
    }
    const ButtonLookup button = buttonElement(platform, window, kind);
    if (button.element) {
        const auto frame = AXAttributeReads::frame(platform, *button.element);
        if (frame && holds(*frame, kButtonSlack, point)) {
            return frame;
        }
    }
    // Stops before the estimate when the window speaks of the button but gave no element. A button
    // that was found but whose frame is unreadable or misses the point does not stop here.
    if (button.described && !button.element) {
        return std::nullopt;
    }
    const auto estimate = inferredButtonFrame(platform, window, kind);
    if (estimate && holds(*estimate, kEstimateSlack, point)) {
        return estimate;
    }
    return std::nullopt;
}

std::optional<AXUIElement> elementAt(AXPlatform& platform, const AXUIElement& systemWide,
                                     Point point) {
    AXUIElement hit;
    // Success alone is not enough: a handle that is not valid also counts as no hit.
    if (platform.copyElementAtPosition(systemWide, static_cast<float>(point.x),
                                       static_cast<float>(point.y), hit) != AXError::success ||
        !hit.isValid()) {
        return std::nullopt;
    }
    return hit;
}

std::optional<WindowKey> keyOf(AXPlatform& platform, const AXUIElement& window) {
    std::uint32_t number = 0;
    std::int32_t pid = 0;
    if (platform.getWindow(window, number) != AXError::success ||
        platform.getPid(window, pid) != AXError::success) {
        return std::nullopt;
    }
    return WindowKey{pid, number};
}

// Runs a hit-test body that cannot fail on a worker thread of its own; no
// thread at all also answers nothing.
template <class T>
QCoro::Task<std::optional<T>> onWorker(std::shared_ptr<AXPlatform> platform,
                                       std::function<std::optional<T>(AXPlatform&)> body) {
    co_return co_await runOnWorkerThreadOr<std::optional<T>>(std::move(platform), std::move(body),
                                                             [] { return std::optional<T>{}; });
}

} // namespace

std::optional<AXUIElement> parentWindow(AXPlatform& platform, const AXUIElement& element,
                                        int limit) {
    AXUIElement examined = element;
    // The role is tested before the parent is read, so a window passed in is returned as it is. An
    // unreadable role counts as not a window and the climb goes on, while the limit ends a chain
    // of parents that loops.
    for (int i = 0; i < limit; ++i) {
        if (AXAttributeReads::string(platform, AXName::role, examined) == AXName::windowRole) {
            return examined;
        }
        const auto parent = AXAttributeReads::element(platform, AXName::parent, examined);
        if (!parent) {
            return std::nullopt;
        }
        examined = *parent;
    }
    return std::nullopt;
}

namespace AXHoverDetector {

std::optional<AXHoverTarget> hitTest(AXPlatform& platform, Point point, AXTrafficLightButton kind) {
    const auto kindTraits = traits(kind);
    if (!kindTraits) {
        return std::nullopt;
    }
    const AXUIElement systemWide = platform.createSystemWide();
    // A named guard, so the time-out stays set for the whole search and each return below sets it
    // back.
    ScopedMessagingTimeout timeout(platform, systemWide, kWorkerMessagingTimeout);
    const auto hit = elementAt(platform, systemWide, point);
    const auto window = hit ? parentWindow(platform, *hit, kHoverAncestorLimit) : std::nullopt;
    if (!window || isFullScreen(platform, *window)) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    // The number is read before the button search, so a window without one costs no further
    // attribute reads.
    if (platform.getWindow(*window, number) != AXError::success) {
        return std::nullopt;
    }
    const auto frame = buttonFrame(platform, *hit, *window, *kindTraits, point);
    std::int32_t pid = 0;
    if (!frame || platform.getPid(*window, pid) != AXError::success) {
        return std::nullopt;
    }
    return AXHoverTarget{{pid, number}, *frame};
}

QCoro::Task<std::optional<AXHoverTarget>>
trafficLightButton(std::shared_ptr<AXPlatform> platform, Point point, AXTrafficLightButton kind) {
    if (kind == AXTrafficLightButton::none) {
        co_return std::nullopt;
    }
    // Point and kind are captured by copy, so the body refers to nothing in this coroutine's frame
    // while the worker runs it.
    std::function<std::optional<AXHoverTarget>(AXPlatform&)> body = [point, kind](AXPlatform& p) {
        return hitTest(p, point, kind);
    };
    co_return co_await onWorker<AXHoverTarget>(std::move(platform), std::move(body));
}

QCoro::Task<std::optional<AXHoverTarget>> minimizeButton(std::shared_ptr<AXPlatform> platform,
                                                         Point point) {
    co_return co_await trafficLightButton(std::move(platform), point,
                                          AXTrafficLightButton::minimize);
}

} // namespace AXHoverDetector

namespace AXWindowLocator {

QCoro::Task<std::optional<WindowKey>> window(std::shared_ptr<AXPlatform> platform, Point point) {
    // Unlike the hover test, this search keeps full-screen windows and climbs further.
    std::function<std::optional<WindowKey>(AXPlatform&)> body = [point](AXPlatform& p) {
        const AXUIElement systemWide = p.createSystemWide();
        ScopedMessagingTimeout timeout(p, systemWide, kWorkerMessagingTimeout);
        const auto hit = elementAt(p, systemWide, point);
        const auto found = hit ? parentWindow(p, *hit, kLocatorAncestorLimit) : std::nullopt;
        return found ? keyOf(p, *found) : std::nullopt;
    };
    co_return co_await onWorker<WindowKey>(std::move(platform), std::move(body));
}

} // namespace AXWindowLocator

} // namespace marvolan
