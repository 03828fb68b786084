/*
 * Turns a rectangle in the program's screen space into a Qt screen index and a rectangle in Qt's
 * logical coordinates. place() goes through device pixels: space_ converts the rectangle,
 * chosenScreen picks a screen by its native area, and that screen's ratio scales the result. The
 * index refers to the list the caller passed, so it holds only for that list and order;
 * qtScreens() builds such a list in Qt's own order.
 */
#include "widgets/ScreenMapper.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace marvolan {

namespace {

QRect nativeRect(const QtScreenGeometry& screen) {
    return QRect(screen.nativeTopLeft, screen.nativeSize);
}

long long overlapArea(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    // The cast widens the first factor, so the product is computed in long long and cannot
    // overflow int.
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

// The first screen that holds the centre wins, even if another overlaps more. Otherwise the
// largest overlap decides, and ties keep the earlier screen. The list must not be empty, which
// place() checks.
int chosenScreen(const QRect& device, const QList<QtScreenGeometry>& screens) {
    const QPoint centre(device.x() + device.width() / 2, device.y() + device.height() / 2);
    for (int i = 0; i < screens.size(); ++i) {
        if (nativeRect(screens[i]).contains(centre)) {
            return i;
        }
    }
    int best = 0;
    // Starting below zero lets screen 0 be taken even when nothing overlaps.
    long long bestArea = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const long long area = overlapArea(device, nativeRect(screens[i]));
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

QRect ScreenMapper::devicePixels(const Rect& screenSpace) const {
    const Rect root = space_.accessibilityToRoot(space_.screenToAccessibility(screenSpace));
    // Rounds outwards so that partly covered pixels are included: 10.4 to 20.2 becomes 10 to 21, a
    // width of 11. floor also rounds negative coordinates outwards, where a plain cast would go
    // towards zero.
    const int left = static_cast<int>(std::floor(root.minX()));
    const int top = static_cast<int>(std::floor(root.minY()));
    const int right = static_cast<int>(std::ceil(root.maxX()));
    const int bottom = static_cast<int>(std::ceil(root.maxY()));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

std::optional<QtPlacement> ScreenMapper::place(const Rect& screenSpace,
                                               const QList<QtScreenGeometry>& screens) const {
    if (screens.isEmpty() || screenSpace.isNull()) {
        return std::nullopt;
    }
    const QRect device = devicePixels(screenSpace);
    const int index = chosenScreen(device, screens);
    const QtScreenGeometry& screen = screens[index];
    // A ratio of zero or less counts as 1, which keeps the divisions below valid.
    const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1;
    // Qt keeps a screen's origin in device pixels and scales what lies beyond it.
    const QPoint offset = device.topLeft() - screen.nativeTopLeft;
    // With a screen origin at x 1920 and ratio 2, device x 2120 lies 200 beyond the origin and
    // becomes 1920 + 100 = 2020. Dividing the whole coordinate would give 1060, off this screen.
    const QPoint topLeft =
        screen.nativeTopLeft + QPoint(static_cast<int>(std::lround(offset.x() / ratio)),
                                      static_cast<int>(std::lround(offset.y() / ratio)));
    const QSize size(static_cast<int>(std::lround(device.width() / ratio)),
                     static_cast<int>(std::lround(device.height() / ratio)));
    return QtPlacement{index, QRect(topLeft, size)};
}

// The inverse of the scaling in place(): the origin is taken as it is and only the size is
// multiplied. A logical width of 1280 at ratio 1.5 gives 1920; rounding absorbs the error of
// fractional ratios.
QtScreenGeometry ScreenMapper::geometryOf(const QScreen& screen) {
    const double ratio = screen.devicePixelRatio();
    const QRect logical = screen.geometry();
    return {logical.topLeft(),
            QSize(static_cast<int>(std::lround(logical.width() * ratio)),
                  static_cast<int>(std::lround(logical.height() * ratio))),
            ratio};
}

QList<QtScreenGeometry> ScreenMapper::qtScreens() {
    QList<QtScreenGeometry> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.push_back(geometryOf(*screen));
    }
    return result;
}

double ScreenMapper::sessionScale() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the scale is 1.
    return primary ? primary->devicePixelRatio() : 1;
}

} // namespace marvolan
