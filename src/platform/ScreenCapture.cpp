/*
 * Answers a capture with a solid block of one colour instead of screen content, and keeps each
 * requested area in order, those answered with nothing too.
 */
#include "platform/ScreenCapture.h"

#include <cmath>

namespace marvolan {

std::optional<CapturedImage> FakeScreenCapture::capture(const Rect& rootPixels) {
    captured.push_back(rootPixels);
    if (rootPixels.isNull() || rootPixels.isEmpty()) {
        return std::nullopt;
    }
    CapturedImage image;
    image.width = static_cast<int>(std::lround(rootPixels.width()));
    image.height = static_cast<int>(std::lround(rootPixels.height()));
    image.bytesPerLine = image.width * 4;
    image.pixels.resize(static_cast<std::size_t>(image.bytesPerLine) * image.height);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // Lowest byte first gives B, G, R: 0xff336699 is written as 0x99, 0x66, 0x33, then a fixed
        // 0xff.
        image.pixels[i] = colour & 0xff;
        image.pixels[i + 1] = (colour >> 8) & 0xff;
        image.pixels[i + 2] = (colour >> 16) & 0xff;
        image.pixels[i + 3] = 0xff;
    }
    return image;
}

} // namespace marvolan
