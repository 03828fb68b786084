/*
 * Finds the focused window and reads, moves or queries it away from the calling thread. Each
 * public coroutine wraps a blocking body in a std::function and awaits it on a worker thread,
 * sharing ownership of the platform. The bodies check trust first, then go from the system-wide
 * element to the focused application and on to its window, throwing AXWindowError at the first
 * missing link. The full-screen query turns such errors into false, and the enhanced-UI switch-off
 * logs them.
 */
#include "ax/AXFocusedWindowSnapshot.h"

#include "ax/AXMessagingTimeout.h"
#include "ax/AXTargeting.h"
#include "ax/AXWindowController.h"
#include "ax/AXWindowError.h"
#include "ax/AXWorkerFallback.h"
#include "core/MarvolanLog.h"

namespace marvolan::AXWindowController {

namespace {

constexpr const char* kFindDisplay = "find the window's display";

// The application is kept beside its window because setFrame takes both.
struct Focused {
    AXUIElement application;
    AXUIElement window;
};

// Runs before any element is created, so missing trust is reported as such and not as a missing
// focused application.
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

// Focus can change between the two reads, but the window is asked of the application just found,
// so the pair belongs together.
Focused focusedWindow(AXPlatform& platform, const AXUIElement& systemWide) {
    AXUIElement application = focusedApplication(platform, systemWide);
    const auto window = copyElement(platform, AXName::focusedWindow, application);
    if (!window) {
        throw AXWindowError::noFocusedWindow();
    }
    return {std::move(application), *window};
}

// The two reads are constructor arguments, and C++ does not fix which of them runs first.
Rect windowFrame(AXPlatform& platform, const AXUIElement& window) {
    return Rect(copyPoint(platform, AXName::position, window),
                copySize(platform, AXName::size, window));
}

// Runs the body with the system-wide element bound by the worker time-out,
// set back to 0 on every way out.
template <class T>
T fromSystemWide(AXPlatform& platform, const std::function<T(const AXUIElement&)>& body) {
    const AXUIElement systemWide = platform.createSystemWide();
    // Declared after the element, so it is destroyed first, while the element it resets still
    // exists.
    ScopedMessagingTimeout timeout(platform, systemWide, kWorkerMessagingTimeout);
    return body(systemWide);
}

AXFocusedWindowSnapshot snapshot(AXPlatform& platform) {
    requireTrust(platform);
    return fromSystemWide<AXFocusedWindowSnapshot>(platform, [&](const AXUIElement& systemWide) {
        const Focused focused = focusedWindow(platform, systemWide);
        std::uint32_t number = 0;
        std::int32_t pid = 0;
        // The key needs both numbers, so failing to get either counts as having no focused window.
        if (platform.getWindow(focused.window, number) != AXError::success ||
            platform.getPid(focused.window, pid) != AXError::success) {
            throw AXWindowError::noFocusedWindow();
        }
        return AXFocusedWindowSnapshot{{pid, number}, windowFrame(platform, focused.window)};
    });
}

bool isFullScreenNow(AXPlatform& platform) {
    if (!platform.isProcessTrusted(false)) {
        return false;
    }
    return fromSystemWide<bool>(platform, [&](const AXUIElement& systemWide) {
        try {
            const Focused focused = focusedWindow(platform, systemWide);
            const auto button = copyElement(platform, AXName::fullScreenButton, focused.window);
            // Full screen is inferred from the button's subrole: the window counts as such when
            // its full-screen button reports the zoom button's subrole. A missing button gives
            // false before it is dereferenced.
            return button && copyString(platform, AXName::subrole, *button) == AXName::zoomButton;
        } catch (const AXWindowError&) {
            return false;
        }
    });
}

AXFrameMutation moveToLeftHalf(AXPlatform& platform, const std::vector<Rect>& displays,
                               EnhancedUIMode mode) {
    requireTrust(platform);
    return fromSystemWide<AXFrameMutation>(platform, [&](const AXUIElement& systemWide) {
        const Focused focused = focusedWindow(platform, systemWide);
        const Rect current = windowFrame(platform, focused.window);
        // Chosen from the frame the window has now, so the window stays on its display and takes
        // that display's left half.
        const auto display = AXTargeting::containingDisplay(current, displays);
        if (!display) {
            throw AXWindowError::cannotComplete(kFindDisplay);
        }
        const Rect target = AXTargeting::leftHalf(*display);
        // The comparison is true when the window moves left or keeps its left edge. For a target
        // starting at x = 0, a window at x = 300 gives true and one at x = -50 gives false.
        return setFrame(platform, target, focused.window, focused.application, current,
                        current.minX() >= target.minX(), mode);
    });
}

// Used both when the write fails on the worker and when the fallback runs in its place; in either
// case the error goes no further than the log.
void logDisableFailure(const AXWindowError& error) {
    MarvolanLog::error("Could not disable AXEnhancedUserInterface after app switch: " +
                           error.localizedDescription(),
                       MarvolanLogCategory::ax);
}

// Without trust it returns silently, leaving no log entry.
void disableEnhancedUINow(AXPlatform& platform) {
    if (!platform.isProcessTrusted(false)) {
        return;
    }
    fromSystemWide<bool>(platform, [&](const AXUIElement& systemWide) {
        try {
            const AXUIElement application = focusedApplication(platform, systemWide);
            setBoolean(platform, false, AXName::enhancedUserInterface, application);
            // Reached only when neither the lookup nor the write has thrown.
            MarvolanLog::info("Disabled AXEnhancedUserInterface after the frontmost app changed",
                              MarvolanLogCategory::ax);
        } catch (const AXWindowError& error) {
            logDisableFailure(error);
        }
        return true;
    });
}

} // namespace

QCoro::Task<AXFocusedWindowSnapshot> focusedWindowSnapshot(std::shared_ptr<AXPlatform> platform) {
    std::function<AXFocusedWindowSnapshot(AXPlatform&)> body = snapshot;
    co_return co_await runOnWorkerThread(std::move(platform), std::move(body));
}

QCoro::Task<WindowKey> focusedWindowKey(std::shared_ptr<AXPlatform> platform) {
    // Takes the whole snapshot and keeps only the key, so an error from reading the frame reaches
    // the caller here too.
    const AXFocusedWindowSnapshot found = co_await focusedWindowSnapshot(std::move(platform));
    co_return found.key;
}

QCoro::Task<bool> focusedWindowIsFullScreen(std::shared_ptr<AXPlatform> platform) {
    std::function<bool(AXPlatform&)> body = isFullScreenNow;
    // The fallback answers as the body does for an untrusted process or an unreadable window.
    co_return co_await runOnWorkerThreadOr<bool>(std::move(platform), std::move(body),
                                                 [] { return false; });
}

QCoro::Task<AXFrameMutation> moveFocusedWindowToLeftHalf(std::shared_ptr<AXPlatform> platform,
                                                         std::vector<Rect> displayVisibleFrames,
                                                         EnhancedUIMode enhancedUIMode) {
    // The display list is moved into the closure, so the body running on the worker does not refer
    // to this coroutine's parameters.
    std::function<AXFrameMutation(AXPlatform&)> body = [displays = std::move(displayVisibleFrames),
                                                        enhancedUIMode](AXPlatform& p) {
        return moveToLeftHalf(p, displays, enhancedUIMode);
    };
    co_return co_await runOnWorkerThread(std::move(platform), std::move(body));
}

QCoro::Task<void> disableEnhancedUIForFocusedApplication(std::shared_ptr<AXPlatform> platform) {
    std::function<bool(AXPlatform&)> body = [](AXPlatform& p) {
        disableEnhancedUINow(p);
        return true;
    };
    // Logs in place of throwing, so the awaiting caller sees no error. The booleans from the body
    // and from this fallback are both dropped by the await below.
    std::function<bool()> noThread = [] {
        logDisableFailure(AXWindowError::cannotComplete(kWorkerThreadOperation));
        return false;
    };
    co_await runOnWorkerThreadOr(std::move(platform), std::move(body), std::move(noThread));
}

} // namespace marvolan::AXWindowController
