#pragma once

#include "ax/AXTrafficLightButton.h"
#include "core/WindowState.h"
#include "platform/AXPlatform.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace marvolan {

// The window whose title-bar button lies under the pointer, and that button's
// frame (top-left-origin space): the button element's own frame or the
// estimated one, never the grown frame that was tested.
struct AXHoverTarget {
    WindowKey key;
    Rect buttonFrame;
};

namespace AXHoverDetector {

// The kind's button of a window that is not in full screen, when the point is
// on it or a few points off it; nothing otherwise, and at once for kind none.
QCoro::Task<std::optional<AXHoverTarget>>
trafficLightButton(std::shared_ptr<AXPlatform> platform, Point point, AXTrafficLightButton kind);
QCoro::Task<std::optional<AXHoverTarget>> minimizeButton(std::shared_ptr<AXPlatform> platform,
                                                         Point point);

// The blocking hit test itself, as the worker thread runs it.
std::optional<AXHoverTarget> hitTest(AXPlatform& platform, Point point, AXTrafficLightButton kind);

} // namespace AXHoverDetector

namespace AXWindowLocator {

// The key of the window under the point, or nothing.
QCoro::Task<std::optional<WindowKey>> window(std::shared_ptr<AXPlatform> platform, Point point);

} // namespace AXWindowLocator

// Walks up from an element through "AXParent" to the element whose role is
// "AXWindow", examining at most `limit` elements (the start included).
std::optional<AXUIElement> parentWindow(AXPlatform& platform, const AXUIElement& element,
                                        int limit);

} // namespace marvolan
