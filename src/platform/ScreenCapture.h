#pragma once

#include "core/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace marvolan {

// Pixels of the screen as they are shown, 32 bits each in the byte order
// B, G, R, x (the alpha byte carries nothing), rows top to bottom.
struct CapturedImage {
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    std::vector<std::uint8_t> pixels;
};

// Reads what the screen shows, for panels that must paint the desktop under
// themselves because no compositor blends them.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // An area in root pixels; nothing when it lies off the root or the window
    // system refuses. Parts outside the root are left out (the result is the
    // intersection).
    virtual std::optional<CapturedImage> capture(const Rect& rootPixels) = 0;
};

// Whether a compositing manager blends translucent windows, so that a panel
// may be drawn with alpha instead of over a captured background.
class CompositorCheck {
public:
    virtual ~CompositorCheck() = default;
    virtual bool isCompositing() = 0;
};

// Fixed answers for tests: a solid colour and a settable compositor state.
class FakeScreenCapture final : public ScreenCapture, public CompositorCheck {
public:
    std::optional<CapturedImage> capture(const Rect& rootPixels) override;
    bool isCompositing() override { return compositing; }

    bool compositing = false;
    std::uint32_t colour = 0xff336699; // 0xAARRGGBB, alpha ignored
    std::vector<Rect> captured;
};

} // namespace marvolan
