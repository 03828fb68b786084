/*
 * Shows, raises and moves windows. belowTitleBars is plain arithmetic on rectangles, and
 * moveBelowTitleBars feeds it the window's present frame and the primary screen's available area.
 * Without a primary screen the moving functions leave the window where it is.
 */
#include "shell/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace marvolan {

void bringForward(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

void centreOnPrimaryScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

QPoint belowTitleBars(const QRect& outer, const std::vector<QRect>& contents,
                      const QRect& available, int gap) {
    if (contents.empty()) {
        return outer.topLeft();
    }
    int lowest = contents.front().top();
    for (const QRect& content : contents) {
        lowest = std::max(lowest, content.top());
    }
    // QRect::bottom() is the last row inside, hence the + 1. With the lowest top at 700, a gap of
    // 10, a frame 400 high and an area ending at 1000, min(710, 600) gives 600.
    const int top = std::min(lowest + gap, available.bottom() + 1 - outer.height());
    // The upper limit is applied last and wins: a frame taller than the area starts at the area's
    // top.
    return QPoint(outer.left(), std::max(top, available.top()));
}

void moveBelowTitleBars(QWidget& window, const std::vector<QRect>& contents, int gap) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.move(
            belowTitleBars(window.frameGeometry(), contents, screen->availableGeometry(), gap));
    }
}

} // namespace marvolan
