/*
 * Gives a window a QImage whose pixels lie in memory shared with the X server, so that painted
 * areas reach the screen without passing through the connection. create() checks that the window's
 * format matches the image, attaches the segment and hands out the image; the caller paints into
 * it, queues areas with put() and pushes them out with send(). The object owns the server's
 * attachment and the graphics context, while the image owns this process's mapping. The server
 * reads the pixels when it handles a request, not when put() returns.
 */
#include "widgets/SharedWindowImage.h"

#include "platform/x11/XcbSharedMemory.h"

#include <QGuiApplication>
#include <QSysInfo>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/shm.h>

#include <cstdlib>

namespace marvolan {

namespace {

// Null without an application object or when Qt runs on another platform, such as Wayland. Callers
// test for it each time.
xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb allocates replies with malloc, so they must go to free, not delete.
template <typename Reply> struct Freed {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using Owned = std::unique_ptr<Reply, Freed<Reply>>;

// Whether a 32-deep window of the visual takes QImage's premultiplied ARGB
// as it lies in memory: 32 bits a pixel, little-endian, red, green and blue
// in the low three bytes in that order from the top, alpha above them.
bool takesPremultipliedArgb(xcb_connection_t* c, xcb_visualid_t visual, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (depth != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        return false;
    }
    bool thirtyTwoBits = false;
    // Depth counts a pixel's meaningful bits; how many it occupies in memory is listed separately,
    // so it is looked up here.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            thirtyTwoBits = it.data->bits_per_pixel == 32;
        }
    }
    if (!thirtyTwoBits) {
        return false;
    }
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth) {
                continue;
            }
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    // The masks cover the low 24 bits, which leaves the top byte for alpha:
                    // 0x80400000 is alpha 0x80 and red 0x40.
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                           v.data->blue_mask == 0xff;
                }
            }
        }
    }
    return false;
}

} // namespace

std::unique_ptr<SharedWindowImage> SharedWindowImage::create(QWidget& window, QSize pixels,
                                                             QImage& image) {
    xcb_connection_t* c = qtConnection();
    // internalWinId() is zero until the native window exists and, unlike winId(), does not create
    // it. On every null return the caller's image is left untouched.
    if (!c || pixels.isEmpty() || !window.internalWinId()) {
        return nullptr;
    }
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    const auto geometryCookie = xcb_get_geometry(c, id);
    const auto attributesCookie = xcb_get_window_attributes(c, id);
    const Owned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const Owned<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    if (!geometry || !attributes ||
        !takesPremultipliedArgb(c, attributes->visual, geometry->depth)) {
        return nullptr;
    }
    // Widened before multiplying, so the size is not computed in int. 300 by 200 pixels give 1200
    // bytes a line and 240000 in all.
    const std::size_t bytesPerLine = static_cast<std::size_t>(pixels.width()) * 4;
    const auto segment =
        attachSharedSegment(c, bytesPerLine * static_cast<std::size_t>(pixels.height()), true);
    if (!segment) {
        return nullptr;
    }
    std::unique_ptr<SharedWindowImage> shared(new SharedWindowImage);
    // Only the server's segment ID is kept here. The address goes to the image, whose cleanup
    // function unmaps it once the last QImage sharing the pixels is gone.
    shared->segment_ = segment->id;
    shared->size_ = pixels;
    shared->window_ = id;
    shared->gc_ = xcb_generate_id(c);
    // A graphics context reports exposures by default; nothing here handles those events.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, shared->gc_, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    // A new segment holds zeros: transparent pixels.
    image = QImage(
        segment->address, pixels.width(), pixels.height(), static_cast<qsizetype>(bytesPerLine),
        QImage::Format_ARGB32_Premultiplied, [](void* memory) { shmdt(memory); }, segment->address);
    return shared;
}

SharedWindowImage::~SharedWindowImage() {
    xcb_connection_t* c = qtConnection();
    if (!c) {
        return;
    }
    if (gc_) {
        xcb_free_gc(c, gc_);
    }
    if (segment_) {
        // After every put queued before it.
        xcb_shm_detach(c, segment_);
    }
    xcb_flush(c);
}

void SharedWindowImage::put(const QRect& area) const {
    xcb_connection_t* c = qtConnection();
    // Clipping keeps the unsigned casts below in range: an area starting at x -10 and 50 wide
    // becomes 40 wide from 0. An area wholly outside sends nothing.
    const QRect part = area & QRect(QPoint(0, 0), size_);
    if (!c || part.isEmpty()) {
        return;
    }
    // The full image size tells the server how the rows lie in the segment. Source and target
    // offsets are equal, so a pixel keeps its position in the window. The server is not asked for
    // a completion event.
    xcb_shm_put_image(
        c, window_, gc_, static_cast<std::uint16_t>(size_.width()),
        static_cast<std::uint16_t>(size_.height()), static_cast<std::uint16_t>(part.x()),
        static_cast<std::uint16_t>(part.y()), static_cast<std::uint16_t>(part.width()),
        static_cast<std::uint16_t>(part.height()), static_cast<std::int16_t>(part.x()),
        static_cast<std::int16_t>(part.y()), 32, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
}

// put() only fills xcb's output buffer, so several areas can go out together in one flush.
void SharedWindowImage::send() {
    if (xcb_connection_t* c = qtConnection()) {
        xcb_flush(c);
    }
}

} // namespace marvolan
