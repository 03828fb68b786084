#pragma once

#include <QPoint>
#include <QRect>

#include <vector>

class QWidget;

namespace marvolan {

// Shows the window, raises it and gives it the focus.
void bringForward(QWidget& window);
// Moves the window, at its present size, to the middle of the primary
// screen's available area; nothing without a screen.
void centreOnPrimaryScreen(QWidget& window);

// Where a window whose frame is `outer` stands so that it covers none of the
// title bars just above `contents`: its top `gap` below the lowest content's
// top, at its present x, but lifted as far as needed to end within
// `available`. Its present place without contents.
QPoint belowTitleBars(const QRect& outer, const std::vector<QRect>& contents,
                      const QRect& available, int gap);
// The same for a shown window, on the primary screen's available area.
void moveBelowTitleBars(QWidget& window, const std::vector<QRect>& contents, int gap);

} // namespace marvolan
