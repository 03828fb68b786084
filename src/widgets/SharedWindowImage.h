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
// through the connection and without the client painting them again.
class SharedWindowImage final {
public:
    // A clear image of the size, handed out through `image`, which is its
    // only owner then: it may be painted before the first put, and not after
    // it. The client's mapping goes with the image's last copy. Null, and
    // `image` left as it is, where the window cannot take one: not X11, a
    // server without MIT-SHM or on another machine, a native window of
    // another depth or pixel layout, an empty size.
    static std::unique_ptr<SharedWindowImage> create(QWidget& window, QSize pixels, QImage& image);
    ~SharedWindowImage();
    SharedWindowImage(const SharedWindowImage&) = delete;
    SharedWindowImage& operator=(const SharedWindowImage&) = delete;

    // The native window it was made for.
    std::uint32_t window() const { return window_; }
    // Queues a copy of the area (pixels of the image) to the same place in
    // the window, after every request Qt has made before.
    void put(const QRect& area) const;
    // Sends the queued requests to the server.
    static void send();

private:
    SharedWindowImage() = default;

    QSize size_;
    std::uint32_t window_ = 0;
    std::uint32_t segment_ = 0;
    std::uint32_t gc_ = 0;
};

} // namespace marvolan
