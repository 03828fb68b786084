#pragma once

// The program's own icon: two white panes on a blue plate, the picture of a
// window split into cells. One drawing serves the tray, every window and the
// icon theme, whose files are written from it at build time (a scalable SVG
// and the common pixel sizes), so that the launcher, the task bar and the
// tray never show different pictures.

#include <QIcon>
#include <QImage>
#include <QRectF>

#include <array>
#include <string>

class QPainter;

namespace marvolan::AppIcon {

// The name the icon is installed under: the desktop entry's.
inline constexpr const char* kName = "app.marvolan.Marvolan";
// The pixel sizes installed in the icon theme and kept in the icon.
inline constexpr std::array<int, 8> kSizes{16, 22, 24, 32, 48, 64, 128, 256};

// Draws the icon into the square of `box` (centred when it is not square);
// `badged` adds a red dot at the top right, as desktops mark news.
void paint(QPainter& painter, const QRectF& box, bool badged = false);
// One pixel size, transparent around the drawing.
QImage image(int size, bool badged = false);
// Every pixel size.
QIcon icon(bool badged = false);
// The same drawing as an SVG document, for the theme's scalable folder.
std::string svg();

} // namespace marvolan::AppIcon
