#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <string_view>
#include <vector>

class QPainter;

namespace marvolan {

// The symbols the panels show, drawn by the program itself so that they look
// the same on every desktop and need no icon theme. Named by their published
// symbol names.
namespace Symbols {

// Every name drawSymbol knows.
const std::vector<std::string_view>& names();
bool isKnown(std::string_view name);

// Draws the symbol centred in the box, stroked in the colour with a line
// width that grows with the box (weight 1 regular, above 1 bolder). False,
// and nothing drawn, for an unknown name.
bool draw(QPainter& painter, std::string_view name, const QRectF& box, const QColor& colour,
          double weight = 1);

// The symbol as an icon of the given logical size, sharp at the device pixel
// ratio; an empty icon for an unknown name.
QIcon icon(std::string_view name, const QColor& colour, int size, double devicePixelRatio = 1);

} // namespace Symbols

} // namespace marvolan
