/*
 * Gives the model its window operations by forwarding them to the accessibility layer over one
 * shared platform. With a null platform each operation answers at once with an empty, false or
 * error result. The focused-window calls turn AXWindowError into a plain value, so callers need no
 * handler for it. The Dock frame is the one reading kept here: both ways of asking for it share a
 * KeptDockFrame, which reuses a frame while the change count given to keepDockFrameWhile() says it
 * still holds.
 */
#include "model/WindowOperations.h"

#include "ax/AXDockFrameReader.h"
#include "ax/AXWindowError.h"
#include "ax/AXWorkerFallback.h"

namespace marvolan {

AXWindowOperations::AXWindowOperations(std::shared_ptr<AXPlatform> platform)
    : platform_(std::move(platform)) {}

QCoro::Task<std::vector<WindowState>>
AXWindowOperations::visibleWindows(std::vector<AXApplicationDescriptor> applications) {
    if (!platform_) {
        co_return std::vector<WindowState>{};
    }
    co_return co_await AXWindowInventory::visibleWindows(platform_, std::move(applications));
}

void AXWindowOperations::keepDockFrameWhile(std::shared_ptr<ChangeCount> changes) {
    dock_->changes = std::move(changes);
    // A frame kept against the previous counter says nothing about the new one, so it goes with
    // the switch.
    dock_->kept.forget();
}

// The outer optional tells whether a reading is kept, the inner one what it found. An outer value
// holding an empty inner one is a kept answer of "no frame", which spares a new read just as a
// rectangle does.
std::optional<std::optional<Rect>> AXWindowOperations::KeptDockFrame::current() const {
    if (!changes) {
        return std::nullopt;
    }
    if (const std::optional<Rect>* frame = kept.current(*changes)) {
        return *frame;
    }
    return std::nullopt;
}

void AXWindowOperations::KeptDockFrame::keep(std::optional<std::uint64_t> at,
                                             std::optional<Rect> frame) const {
    // Without a count to file it under, the frame is not kept and the next call reads again.
    if (at) {
        kept.keep(*at, frame);
    }
}

std::optional<Rect> AXWindowOperations::dockFrame() {
    if (!platform_) {
        return std::nullopt;
    }
    if (auto kept = dock_->current()) {
        return *kept;
    }
    // The count is taken before the read, as the frame must be filed under the state of things
    // when reading began. Taken afterwards, it could pass off a frame from before a change as
    // current.
    const auto at = dock_->changes ? dock_->changes->beginReading() : std::nullopt;
    auto frame = AXDockFrameReader::frame(*platform_);
    dock_->keep(at, frame);
    return frame;
}

QCoro::Task<std::optional<Rect>> AXWindowOperations::dockFrameAside() {
    if (!platform_) {
        co_return std::nullopt;
    }
    // Kept, the Dock costs no request at all: nothing it is read from
    // changed since it was read.
    if (auto kept = dock_->current()) {
        co_return *kept;
    }
    // A copy of the shared pointer, because this object may be destroyed while the coroutine is
    // suspended; nothing after the await goes through `this`.
    const auto dock = dock_;
    const auto at = dock->changes ? dock->changes->beginReading() : std::nullopt;
    // This body reads through the platform it is handed, whereas the fallback below captures its
    // own shared reference to platform_.
    std::function<std::optional<Rect>(AXPlatform&)> body = [](AXPlatform& p) {
        return AXDockFrameReader::frame(p);
    };
    // Without a worker, or when it failed, the read runs here as dockFrame()'s.
    // Both are named: a capturing temporary in the awaited call would be
    // destroyed twice by this compiler.
    std::function<std::optional<Rect>()> here = [platform = platform_] {
        return AXDockFrameReader::frame(*platform);
    };
    auto frame = co_await runOnWorkerThreadOr(platform_, std::move(body), std::move(here));
    // Held for the count taken before the reading began: a change during it
    // counts after, and the next call reads again. Only the shared state is
    // used here, which lives as long as this call.
    dock->keep(at, frame);
    co_return frame;
}

QCoro::Task<std::vector<WindowState>>
AXWindowOperations::allWindows(std::vector<AXApplicationDescriptor> applications) {
    if (!platform_) {
        co_return std::vector<WindowState>{};
    }
    co_return co_await AXWindowInventory::allWindows(platform_, std::move(applications));
}

QCoro::Task<AXWindowListing>
AXWindowOperations::visibleWindowListing(std::vector<AXApplicationDescriptor> applications) {
    if (!platform_) {
        co_return AXWindowListing{};
    }
    co_return co_await AXWindowInventory::visibleWindowListing(platform_, std::move(applications));
}

QCoro::Task<std::vector<AXMutationResult>>
AXWindowOperations::apply(std::vector<AXMutationRequest> requests, EnhancedUIMode enhancedUIMode) {
    // The empty listing token stands for requests that were not planned from a listing.
    co_return co_await applyPlannedFrom(std::move(requests), enhancedUIMode, {});
}

QCoro::Task<std::vector<AXMutationResult>>
AXWindowOperations::applyPlannedFrom(std::vector<AXMutationRequest> requests,
                                     EnhancedUIMode enhancedUIMode, ListingToken listing) {
    if (!platform_) {
        co_return std::vector<AXMutationResult>{};
    }
    co_return co_await AXWindowInventory::apply(platform_, std::move(requests), enhancedUIMode,
                                                listing);
}

QCoro::Task<bool> AXWindowOperations::toggleFullScreen(WindowKey key) {
    if (!platform_) {
        co_return false;
    }
    co_return co_await AXWindowInventory::toggleFullScreen(platform_, key);
}

QCoro::Task<std::optional<AXFocusedWindowSnapshot>> AXWindowOperations::focusedWindowSnapshot() {
    std::optional<AXFocusedWindowSnapshot> snapshot;
    if (!platform_) {
        co_return snapshot;
    }
    try {
        // Only AXWindowError is swallowed; any other exception reaches the awaiting caller.
        snapshot = co_await AXWindowController::focusedWindowSnapshot(platform_);
    } catch (const AXWindowError&) {
        // Every failure reads as "no focused window" to the operations.
    }
    co_return snapshot;
}

QCoro::Task<std::optional<WindowKey>> AXWindowOperations::focusedWindowKey() {
    std::optional<WindowKey> key;
    if (!platform_) {
        co_return key;
    }
    try {
        // On failure the key stays empty, the same answer as without a platform.
        key = co_await AXWindowController::focusedWindowKey(platform_);
    } catch (const AXWindowError&) {
    }
    co_return key;
}

QCoro::Task<LeftHalfOutcome>
AXWindowOperations::moveFocusedWindowToLeftHalf(std::vector<Rect> displayVisibleFrames,
                                                EnhancedUIMode enhancedUIMode) {
    LeftHalfOutcome outcome;
    if (!platform_) {
        // A missing platform is reported in the words of a denied permission, so the caller has a
        // text to show here too.
        outcome.errorDescription = AXWindowError::permissionDenied().localizedDescription();
        co_return outcome;
    }
    try {
        // If this throws, the mutation keeps its default and the description is filled instead.
        outcome.mutation = co_await AXWindowController::moveFocusedWindowToLeftHalf(
            platform_, std::move(displayVisibleFrames), enhancedUIMode);
    } catch (const AXWindowError& error) {
        outcome.errorDescription = error.localizedDescription();
    }
    co_return outcome;
}

} // namespace marvolan
