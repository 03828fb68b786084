#pragma once

#include "overlays/GridPlacementOverlay.h"
#include "overlays/HoverPaletteController.h"
#include "platform/x11/X11AXPlatform.h"
#include "widgets/ScreenMapper.h"

#include <memory>

namespace marvolan {

class X11DesktopWatcher;
class X11GlobalEventMonitor;
class X11ScreenCapture;

// The hover palette's environment on the X11 desktop: the pointer, the
// watched window list and screens, the title-button layout and raw events on
// the main thread's connection (or connections of their own), and the
// accessibility layer's hit test on its worker threads. Nothing when the
// display cannot be reached.
struct DesktopHoverEnvironment {
    HoverEnvironment environment;
    std::shared_ptr<X11DesktopWatcher> watcher;
    std::shared_ptr<X11GlobalEventMonitor> events;
    // The screens as the watcher keeps them, for the panels' placement.
    std::shared_ptr<DisplayService> displays;
    // The screen beneath a panel where no compositor blends it, on the main
    // thread's connection; also the compositor check.
    std::shared_ptr<X11ScreenCapture> capture;

    // `scale`: the session's points-to-pixels factor (Qt's primary device
    // pixel ratio). `workspace` names the hovered window's application in
    // the palette's arrange row (the shell's, with desktop-entry names).
    // `mainThread`: the connection the main thread's requests and readers of
    // events share; without it each part opens one of its own. The watcher
    // reads through the platform's desktop either way.
    static std::optional<DesktopHoverEnvironment>
    make(std::shared_ptr<X11AXPlatform> platform, double scale,
         std::shared_ptr<Workspace> workspace = {},
         std::shared_ptr<XcbConnection> mainThread = nullptr);

    // Maps screen-space frames onto Qt's screens as they stand now.
    ScreenMapper mapper() const;
    // The placement overlay on this desktop: the watched screens, the Dock
    // read through the accessibility layer, the capture.
    PlacementOverlayEnvironment placementEnvironment(std::shared_ptr<AXPlatform> platform) const;
};

// A hit test that hands the accessibility layer's answer to a callback on
// the main thread.
std::function<void(Point, AXTrafficLightButton, HoverEnvironment::Answer)>
accessibilityHitTest(std::shared_ptr<AXPlatform> platform);

} // namespace marvolan
