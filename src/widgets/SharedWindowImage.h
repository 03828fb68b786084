#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>

class QWidget;

namespace marvolan {

// A premultiplied ARGB image in memory that the X server shares (MIT-SHM),
// made for one 32-bit deep window of Qt's own X connection: the server
// copies parts of it into the window on request, without the pixels passing
// through the connection and without the client painting them again. Its
// pixels must not change once a part has been put.
class SharedWindowImage final {
public:
    // A copy of the pixels of `source`; null where the window cannot take
    // one: not X11, a server without MIT-SHM or on another machine, a native
    // window of another depth or pixel layout, an empty image.
    static std::unique_ptr<SharedWindowImage> create(QWidget& window, const QImage& source);
    ~SharedWindowImage();
    SharedWindowImage(const SharedWindowImage&) = delete;
    SharedWindowImage& operator=(const SharedWindowImage&) = delete;

    // The pixels; the memory stays with every copy of the image.
    const QImage& image() const { return image_; }
    // The native window it was made for.
    std::uint32_t window() const { return window_; }
    // Queues a copy of the area (pixels of the image) to the same place in
    // the window, after every request Qt has made before.
    void put(const QRect& area) const;
    // Sends the queued requests to the server.
    static void send();

private:
    SharedWindowImage() = default;

    QImage image_;
    std::uint32_t window_ = 0;
    std::uint32_t segment_ = 0;
    std::uint32_t gc_ = 0;
};

} // namespace marvolan
