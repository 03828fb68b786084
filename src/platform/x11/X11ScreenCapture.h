#pragma once

#include "platform/ScreenCapture.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbSharedMemory.h"

#include <memory>
#include <mutex>

namespace marvolan {

// Reads the root window's pixels. Through a shared-memory segment (MIT-SHM)
// that is kept from one capture to the next, so that a capture costs a copy
// rather than a trip of megabytes through the socket; with plain GetImage
// where the server offers no shared memory (a remote display) or
// `useSharedMemory` is off. Only 24- and 32-bit true-colour roots are read.
class X11ScreenCapture final : public ScreenCapture, public CompositorCheck {
public:
    explicit X11ScreenCapture(std::shared_ptr<XcbConnection> connection,
                              bool useSharedMemory = true);
    ~X11ScreenCapture() override;
    X11ScreenCapture(const X11ScreenCapture&) = delete;
    X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

    std::optional<CapturedImage> capture(const Rect& rootPixels) override;
    // Whether a compositing manager owns _NET_WM_CM_S<screen>; asked anew at
    // every call.
    bool isCompositing() override;
    bool usesSharedMemory() const { return segment_.has_value(); }

private:
    bool ensureSegment(std::size_t size);
    void releaseSegment();
    std::optional<CapturedImage> viaSharedMemory(int x, int y, int width, int height);
    std::optional<CapturedImage> viaGetImage(int x, int y, int width, int height);

    std::shared_ptr<XcbConnection> connection_;
    bool sharedMemoryAvailable_ = false;
    std::optional<XcbSharedSegment> segment_;
    int screenNumber_ = 0;
    std::mutex lock_;
};

} // namespace marvolan
