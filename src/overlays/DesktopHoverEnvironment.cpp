#include "overlays/DesktopHoverEnvironment.h"

#include "ax/AXDockFrameReader.h"
#include "platform/ExpiringValue.h"
#include "platform/x11/X11DesktopWatcher.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11ScreenCapture.h"

#include <chrono>

namespace marvolan {

namespace {

// The screens of the watcher, for the pointer's conversion into screen space:
// read from its cache, so a pointer query costs one round trip.
class WatchedDisplays final : public DisplayService {
public:
    explicit WatchedDisplays(std::shared_ptr<X11DesktopWatcher> watcher)
        : watcher_(std::move(watcher)) {}
    std::vector<ScreenInfo> screens() const override { return watcher_->screens(); }
    CoordinateSpace coordinateSpace() const override { return watcher_->coordinateSpace(); }

private:
    std::shared_ptr<X11DesktopWatcher> watcher_;
};

} // namespace

std::function<void(Point, AXTrafficLightButton, HoverEnvironment::Answer)>
accessibilityHitTest(std::shared_ptr<AXPlatform> platform) {
    return [platform](Point query, AXTrafficLightButton kind, HoverEnvironment::Answer answer) {
        AXHoverDetector::trafficLightButton(platform, query, kind)
            .then([answer = std::move(answer)](std::optional<AXHoverTarget> target) {
                answer(target);
            });
    };
}

std::optional<DesktopHoverEnvironment>
DesktopHoverEnvironment::make(std::shared_ptr<X11AXPlatform> platform, double scale,
                              std::shared_ptr<Workspace> workspace,
                              std::shared_ptr<XcbConnection> mainThread) {
    XcbConnection& connection = platform->desktop().connection();
    const auto own = [&] { return mainThread ? mainThread : connection.openAnother(); };
    auto watcherConnection = own();
    auto eventsConnection = own();
    auto captureConnection = own();
    if (!watcherConnection || !eventsConnection || !captureConnection) {
        return std::nullopt;
    }
    // The watcher reads through the platform's desktop, on its workers'
    // connection; its events come on the main thread's.
    auto watcher = std::make_shared<X11DesktopWatcher>(
        std::move(watcherConnection), std::shared_ptr<X11Desktop>(platform, &platform->desktop()),
        scale);
    // The pointer reads on the raw events' connection: a reading after a
    // selection is answered after it, so it sees every move the selection
    // misses.
    auto pointerConnection = eventsConnection;
    std::shared_ptr<X11GlobalEventMonitor> events =
        X11GlobalEventMonitor::over(std::move(eventsConnection));
    DesktopHoverEnvironment result;
    result.watcher = watcher;
    result.events = events;
    result.displays = std::make_shared<WatchedDisplays>(watcher);
    result.capture = std::make_shared<X11ScreenCapture>(std::move(captureConnection));
    HoverEnvironment& env = result.environment;
    env.pointer =
        std::make_shared<X11PointerService>(std::move(pointerConnection), result.displays);
    env.workspace = std::move(workspace);
    env.desktop = watcher;
    env.hitTest = accessibilityHitTest(platform);
    // The layout is read from the window manager's configuration file:
    // a few seconds old is new enough.
    auto layout = std::make_shared<ExpiringValue<TitleButtonLayout>>(std::chrono::seconds(5));
    env.titleButtonLayout = [layout, platform] {
        return layout->get([&] { return platform->desktop().titleButtonLayout(); });
    };
    env.globalEvents = events; // without XInput 2 the poll never parks
    env.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    return result;
}

ScreenMapper DesktopHoverEnvironment::mapper() const {
    return ScreenMapper(displays->coordinateSpace());
}

PlacementOverlayEnvironment
DesktopHoverEnvironment::placementEnvironment(std::shared_ptr<AXPlatform> platform) const {
    PlacementOverlayEnvironment result;
    result.displays = displays;
    result.dockFrame = [platform] { return AXDockFrameReader::frame(*platform); };
    result.compositor = capture;
    result.capture = capture;
    return result;
}

} // namespace marvolan
