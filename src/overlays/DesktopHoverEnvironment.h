#pragma once

#include "overlays/HoverPaletteController.h"
#include "platform/x11/X11AXPlatform.h"

#include <memory>

namespace marvolan {

class X11DesktopWatcher;
class X11GlobalEventMonitor;

// The hover palette's environment on the X11 desktop: the pointer, the
// watched window list and screens, the title-button layout and raw events on
// connections of their own, and the accessibility layer's hit test on its
// worker threads. Nothing when the display cannot be reached.
struct DesktopHoverEnvironment {
    HoverEnvironment environment;
    std::shared_ptr<X11DesktopWatcher> watcher;
    std::shared_ptr<X11GlobalEventMonitor> events;

    // `scale`: the session's points-to-pixels factor (Qt's primary device
    // pixel ratio).
    static std::optional<DesktopHoverEnvironment> make(std::shared_ptr<X11AXPlatform> platform,
                                                       double scale);
};

// A hit test that hands the accessibility layer's answer to a callback on
// the main thread.
std::function<void(Point, AXTrafficLightButton, HoverEnvironment::Answer)>
accessibilityHitTest(std::shared_ptr<AXPlatform> platform);

} // namespace marvolan
