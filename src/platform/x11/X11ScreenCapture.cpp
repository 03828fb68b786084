#include "platform/x11/X11ScreenCapture.h"

#include <xcb/shm.h>

#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace marvolan {

namespace {

constexpr std::uint32_t kAllPlanes = ~0u;

// Whether the root's ZPixmap images are 32 bits a pixel in B, G, R, x order
// (a 24- or 32-deep true-colour visual on a little-endian server).
bool isReadableRoot(xcb_connection_t* c, const xcb_screen_t* screen) {
    if (screen->root_depth != 24 && screen->root_depth != 32) {
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth) {
            return it.data->bits_per_pixel == 32;
        }
    }
    return false;
}

int screenNumberOf(xcb_connection_t* c, xcb_window_t root) {
    int number = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root) {
            return number;
        }
        ++number;
    }
    return 0;
}

CapturedImage imageOf(const std::uint8_t* data, int width, int height) {
    CapturedImage image;
    image.width = width;
    image.height = height;
    image.bytesPerLine = width * 4;
    image.pixels.assign(data, data + static_cast<std::size_t>(image.bytesPerLine) * height);
    return image;
}

} // namespace

X11ScreenCapture::X11ScreenCapture(std::shared_ptr<XcbConnection> connection, bool useSharedMemory)
    : connection_(std::move(connection)) {
    xcb_connection_t* c = connection_->raw();
    screenNumber_ = screenNumberOf(c, connection_->root());
    if (useSharedMemory) {
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
        sharedMemoryAvailable_ = shm && shm->present;
    }
}

X11ScreenCapture::~X11ScreenCapture() {
    releaseSegment();
}

bool X11ScreenCapture::isCompositing() {
    xcb_connection_t* c = connection_->raw();
    const xcb_atom_t selection = connection_->atom("_NET_WM_CM_S" + std::to_string(screenNumber_));
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11ScreenCapture::ensureSegment(std::size_t size) {
    if (segment_ && segment_->size >= size) {
        return true;
    }
    releaseSegment();
    segment_ = attachSharedSegment(connection_->raw(), size, false);
    return segment_.has_value();
}

void X11ScreenCapture::releaseSegment() {
    if (!segment_) {
        return;
    }
    xcb_shm_detach(connection_->raw(), segment_->id);
    connection_->flush();
    shmdt(segment_->address);
    segment_.reset();
}

std::optional<CapturedImage> X11ScreenCapture::viaSharedMemory(int x, int y, int width,
                                                               int height) {
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    if (!ensureSegment(size)) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, connection_->root(), static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          segment_->id, 0),
        nullptr));
    if (!reply || reply->size < size) {
        return std::nullopt;
    }
    return imageOf(segment_->address, width, height);
}

std::optional<CapturedImage> X11ScreenCapture::viaGetImage(int x, int y, int width, int height) {
    xcb_connection_t* c = connection_->raw();
    ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(),
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                      kAllPlanes),
        nullptr));
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < size) {
        return std::nullopt;
    }
    return imageOf(xcb_get_image_data(reply.get()), width, height);
}

std::optional<CapturedImage> X11ScreenCapture::capture(const Rect& rootPixels) {
    if (rootPixels.isNull() || !std::isfinite(rootPixels.minX()) ||
        !std::isfinite(rootPixels.minY()) || !std::isfinite(rootPixels.width()) ||
        !std::isfinite(rootPixels.height())) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = connection_->screen();
    if (!isReadableRoot(connection_->raw(), screen)) {
        return std::nullopt;
    }
    // Whole pixels, within the root.
    const double left = std::max(0.0, std::floor(rootPixels.minX()));
    const double top = std::max(0.0, std::floor(rootPixels.minY()));
    const double right = std::min<double>(screen->width_in_pixels, std::ceil(rootPixels.maxX()));
    const double bottom = std::min<double>(screen->height_in_pixels, std::ceil(rootPixels.maxY()));
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    const int x = static_cast<int>(left);
    const int y = static_cast<int>(top);
    const int width = static_cast<int>(right - left);
    const int height = static_cast<int>(bottom - top);
    std::lock_guard guard(lock_);
    if (sharedMemoryAvailable_) {
        if (auto image = viaSharedMemory(x, y, width, height)) {
            return image;
        }
        // A server that refuses the segment (another host, another user)
        // keeps refusing: no second try.
        sharedMemoryAvailable_ = segment_.has_value();
    }
    return viaGetImage(x, y, width, height);
}

} // namespace marvolan
