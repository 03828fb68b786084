#pragma once

#include "core/Geometry.h"
#include "platform/DisplayService.h"

#include <QList>
#include <QRect>

#include <optional>

class QScreen;

namespace marvolan {

// A screen as Qt places it: its top-left corner in device pixels of the root
// (Qt keeps screen origins unscaled), its size in device pixels and its
// device pixel ratio.
struct QtScreenGeometry {
    QPoint nativeTopLeft;
    QSize nativeSize;
    double devicePixelRatio = 1;
};

// Where a rectangle lands on Qt's screens: the index of the screen that holds
// its centre (else the one it overlaps most, else the first) and the
// rectangle in that screen's logical coordinates, as QWidget::setGeometry
// takes it.
struct QtPlacement {
    int screen = 0;
    QRect logical;
    friend bool operator==(const QtPlacement&, const QtPlacement&) = default;
};

// Maps rectangles of the screen space (points, origin bottom-left of the
// primary screen) onto Qt's screens through root device pixels, so that it
// holds for per-screen scale factors and for a primary screen that does not
// sit at the root's origin.
class ScreenMapper {
public:
    explicit ScreenMapper(CoordinateSpace space)
        : space_(space) {}

    // Root device pixels, rounded outwards to whole pixels.
    QRect devicePixels(const Rect& screenSpace) const;
    std::optional<QtPlacement> place(const Rect& screenSpace,
                                     const QList<QtScreenGeometry>& screens) const;

    // The same on the application's screens.
    static QList<QtScreenGeometry> qtScreens();
    static QtScreenGeometry geometryOf(const QScreen& screen);
    // The scale of the session: Qt's device pixel ratio of the primary screen.
    static double sessionScale();

private:
    CoordinateSpace space_;
};

} // namespace marvolan
