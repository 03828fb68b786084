#pragma once

class QWidget;

namespace marvolan {

// Shows the window, raises it and gives it the focus.
void bringForward(QWidget& window);
// Moves the window, at its present size, to the middle of the primary
// screen's available area; nothing without a screen.
void centreOnPrimaryScreen(QWidget& window);

} // namespace marvolan
