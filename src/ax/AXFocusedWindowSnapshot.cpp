#include "ax/AXFocusedWindowSnapshot.h"

#include "ax/AXMessagingTimeout.h"
#include "ax/AXTargeting.h"
#include "ax/AXWindowController.h"
#include "ax/AXWindowError.h"
#include "ax/AXWorkerThread.h"
#include "core/MarvolanLog.h"

namespace marvolan::AXWindowController {

namespace {

constexpr const char* kFindDisplay = "find the window's display";

struct Focused {
    AXUIElement application;
    AXUIElement window;
};

void requireTrust(AXPlatform& platform) {
    if (!platform.isProcessTrusted(false)) {
        throw AXWindowError::permissionDenied();
    }
}

AXUIElement focusedApplication(AXPlatform& platform, const AXUIElement& systemWide) {
    const auto application = copyElement(platform, AXName::focusedApplication, systemWide);
    if (!application) {
        throw AXWindowError::noFocusedApplication();
    }
    return *application;
}

Focused focusedWindow(AXPlatform& platform, const AXUIElement& systemWide) {
    AXUIElement application = focusedApplication(platform, systemWide);
    const auto window = copyElement(platform, AXName::focusedWindow, application);
    if (!window) {
        throw AXWindowError::noFocusedWindow();
    }
    return {std::move(application), *window};
}

Rect windowFrame(AXPlatform& platform, const AXUIElement& window) {
    return Rect(copyPoint(platform, AXName::position, window),
                copySize(platform, AXName::size, window));
}

// Runs the body with the system-wide element bound by the worker time-out,
// set back to 0 on every way out.
template <class T> T fromSystemWide(AXPlatform& platform, const std::function<T(const AXUIElement&)>& body) {
    const AXUIElement systemWide = platform.createSystemWide();
    ScopedMessagingTimeout timeout(platform, systemWide, kWorkerMessagingTimeout);
    return body(systemWide);
}

AXFocusedWindowSnapshot snapshot(AXPlatform& platform) {
    requireTrust(platform);
    return fromSystemWide<AXFocusedWindowSnapshot>(platform, [&](const AXUIElement& systemWide) {
        const Focused focused = focusedWindow(platform, systemWide);
        std::uint32_t number = 0;
        std::int32_t pid = 0;
        if (platform.getWindow(focused.window, number) != AXError::success ||
            platform.getPid(focused.window, pid) != AXError::success) {
            throw AXWindowError::noFocusedWindow();
        }
        return AXFocusedWindowSnapshot{{pid, number}, windowFrame(platform, focused.window)};
    });
}

} // namespace

QCoro::Task<AXFocusedWindowSnapshot> focusedWindowSnapshot(std::shared_ptr<AXPlatform> platform) {
    co_return co_await runOnWorkerThread<AXFocusedWindowSnapshot>(std::move(platform), snapshot);
}

QCoro::Task<WindowKey> focusedWindowKey(std::shared_ptr<AXPlatform> platform) {
    co_return (co_await focusedWindowSnapshot(std::move(platform))).key;
}

QCoro::Task<bool> focusedWindowIsFullScreen(std::shared_ptr<AXPlatform> platform) {
    try {
        co_return co_await runOnWorkerThread<bool>(std::move(platform), [](AXPlatform& p) {
            if (!p.isProcessTrusted(false)) {
                return false;
            }
            return fromSystemWide<bool>(p, [&](const AXUIElement& systemWide) {
                try {
                    const Focused focused = focusedWindow(p, systemWide);
                    const auto button = copyElement(p, AXName::fullScreenButton, focused.window);
                    return button && copyString(p, AXName::subrole, *button) == AXName::zoomButton;
                } catch (const AXWindowError&) {
                    return false;
                }
            });
        });
    } catch (const AXWindowError&) {
        co_return false;
    }
}

QCoro::Task<AXFrameMutation> moveFocusedWindowToLeftHalf(std::shared_ptr<AXPlatform> platform,
                                                         std::vector<Rect> displayVisibleFrames,
                                                         EnhancedUIMode enhancedUIMode) {
    co_return co_await runOnWorkerThread<AXFrameMutation>(
        std::move(platform), [displays = std::move(displayVisibleFrames), enhancedUIMode](AXPlatform& p) {
            requireTrust(p);
            return fromSystemWide<AXFrameMutation>(p, [&](const AXUIElement& systemWide) {
                const Focused focused = focusedWindow(p, systemWide);
                const Rect current = windowFrame(p, focused.window);
                const auto display = AXTargeting::containingDisplay(current, displays);
                if (!display) {
                    throw AXWindowError::cannotComplete(kFindDisplay);
                }
                const Rect target = AXTargeting::leftHalf(*display);
                return setFrame(p, target, focused.window, focused.application, current,
                                current.minX() >= target.minX(), enhancedUIMode);
            });
        });
}

QCoro::Task<void> disableEnhancedUIForFocusedApplication(std::shared_ptr<AXPlatform> platform) {
    try {
        co_await runOnWorkerThread<bool>(std::move(platform), [](AXPlatform& p) {
            if (!p.isProcessTrusted(false)) {
                return false;
            }
            return fromSystemWide<bool>(p, [&](const AXUIElement& systemWide) {
                try {
                    const AXUIElement application = focusedApplication(p, systemWide);
                    setBoolean(p, false, AXName::enhancedUserInterface, application);
                    MarvolanLog::info("Disabled AXEnhancedUserInterface after the frontmost app changed",
                                      MarvolanLogCategory::ax);
                } catch (const AXWindowError& error) {
                    MarvolanLog::error("Could not disable AXEnhancedUserInterface after app switch: " +
                                           error.localizedDescription(),
                                       MarvolanLogCategory::ax);
                }
                return true;
            });
        });
    } catch (const AXWindowError& error) {
        MarvolanLog::error("Could not disable AXEnhancedUserInterface after app switch: " +
                               error.localizedDescription(),
                           MarvolanLogCategory::ax);
    }
}

} // namespace marvolan::AXWindowController
