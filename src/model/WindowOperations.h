#pragma once

// The window work the model asks of the accessibility layer. The real one
// goes through src/ax; tests hand in a scripted fake.

#include "ax/AXFocusedWindowSnapshot.h"
#include "ax/AXWindowInventory.h"
#include "ax/EnhancedUIMode.h"
#include "core/Geometry.h"
#include "core/WindowState.h"
#include "platform/AXPlatform.h"
#include "platform/KeptReadings.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// The left-half command's outcome: the verified write, or the error's sentence.
struct LeftHalfOutcome {
    std::optional<AXFrameMutation> mutation;
    std::string errorDescription;
};

class WindowOperations {
public:
    virtual ~WindowOperations() = default;
    // The on-screen, unminimized windows of the applications, front to back.
    virtual QCoro::Task<std::vector<WindowState>>
    visibleWindows(std::vector<AXApplicationDescriptor> applications) = 0;
    // The Dock's frame in accessibility coordinates; a short call on the main
    // thread.
    virtual std::optional<Rect> dockFrame() = 0;
    // The same read off the calling thread where the layer can, so that it
    // runs beside other reads.
    virtual QCoro::Task<std::optional<Rect>> dockFrameAside() { co_return dockFrame(); }
    // Every window, minimized ones included.
    virtual QCoro::Task<std::vector<WindowState>>
    allWindows(std::vector<AXApplicationDescriptor> applications) = 0;
    // visibleWindows() with what the layer's listing of them is known by, for
    // the batch planned from them alone (applyPlannedFrom); the default names
    // no listing.
    virtual QCoro::Task<AXWindowListing>
    visibleWindowListing(std::vector<AXApplicationDescriptor> applications) {
        AXWindowListing listing;
        listing.windows = co_await visibleWindows(std::move(applications));
        co_return listing;
    }
    // One answer per request; across processes in the order they finished.
    virtual QCoro::Task<std::vector<AXMutationResult>>
    apply(std::vector<AXMutationRequest> requests, EnhancedUIMode enhancedUIMode) = 0;
    // apply() of requests planned from that listing and nothing newer: the
    // batch may start from what it read of the windows.
    virtual QCoro::Task<std::vector<AXMutationResult>>
    applyPlannedFrom(std::vector<AXMutationRequest> requests, EnhancedUIMode enhancedUIMode,
                     ListingToken listing) {
        (void)listing;
        co_return co_await apply(std::move(requests), enhancedUIMode);
    }
    virtual QCoro::Task<bool> toggleFullScreen(WindowKey key) = 0;
    // Nothing when there is no focused window or it cannot be read.
    virtual QCoro::Task<std::optional<AXFocusedWindowSnapshot>> focusedWindowSnapshot() = 0;
    virtual QCoro::Task<std::optional<WindowKey>> focusedWindowKey() = 0;
    virtual QCoro::Task<LeftHalfOutcome>
    moveFocusedWindowToLeftHalf(std::vector<Rect> displayVisibleFrames,
                                EnhancedUIMode enhancedUIMode) = 0;
};

// Over the accessibility layer; without a platform (no display) every answer
// is empty.
class AXWindowOperations final : public WindowOperations {
public:
    explicit AXWindowOperations(std::shared_ptr<AXPlatform> platform);
    // From here on the Dock's frame is read again only once the count
    // reports a change since the last reading (or cannot tell): it must
    // count every change of what the Dock is read from.
    void keepDockFrameWhile(std::shared_ptr<ChangeCount> changes);
    QCoro::Task<std::vector<WindowState>>
    visibleWindows(std::vector<AXApplicationDescriptor> applications) override;
    std::optional<Rect> dockFrame() override;
    QCoro::Task<std::optional<Rect>> dockFrameAside() override;
    QCoro::Task<std::vector<WindowState>>
    allWindows(std::vector<AXApplicationDescriptor> applications) override;
    QCoro::Task<AXWindowListing>
    visibleWindowListing(std::vector<AXApplicationDescriptor> applications) override;
    QCoro::Task<std::vector<AXMutationResult>> apply(std::vector<AXMutationRequest> requests,
                                                     EnhancedUIMode enhancedUIMode) override;
    QCoro::Task<std::vector<AXMutationResult>>
    applyPlannedFrom(std::vector<AXMutationRequest> requests, EnhancedUIMode enhancedUIMode,
                     ListingToken listing) override;
    QCoro::Task<bool> toggleFullScreen(WindowKey key) override;
    QCoro::Task<std::optional<AXFocusedWindowSnapshot>> focusedWindowSnapshot() override;
    QCoro::Task<std::optional<WindowKey>> focusedWindowKey() override;
    QCoro::Task<LeftHalfOutcome>
    moveFocusedWindowToLeftHalf(std::vector<Rect> displayVisibleFrames,
                                EnhancedUIMode enhancedUIMode) override;

private:
    // The Dock's frame as last read, with the count it holds for; shared
    // with the readings under way, which may outlive this.
    struct KeptDockFrame {
        std::shared_ptr<ChangeCount> changes;
        KeptReading<std::optional<Rect>> kept;
        // The kept frame when the count vouches for it.
        std::optional<std::optional<Rect>> current() const;
        // A frame read after the count answered `at`.
        void keep(std::optional<std::uint64_t> at, std::optional<Rect> frame) const;
    };
    std::shared_ptr<AXPlatform> platform_;
    std::shared_ptr<KeptDockFrame> dock_ = std::make_shared<KeptDockFrame>();
};

} // namespace marvolan
