#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

namespace marvolan {

// Colours of the panels, taken from the application's palette so that they
// follow the desktop's theme.
namespace PanelStyle {

// The accent colour: the palette's highlight (the accent role of newer Qt
// versions follows it by default).
QColor accent(const QPalette& palette);
QColor primaryText(const QPalette& palette);
QColor secondaryText(const QPalette& palette);
// The panel's translucent body and its hairline edge.
QColor panelFill(const QPalette& palette);
QColor panelEdge(const QPalette& palette);

} // namespace PanelStyle

// Names that come from other programs, screens or documents are shown as
// they are: Qt would take a name that looks like markup for rich text.
QLabel* plainTextLabel(const QString& text, QWidget* parent = nullptr);
// A tooltip that shows the text literally (Qt guesses rich text in tooltips
// too, and has no per-tooltip switch).
QString plainToolTip(const QString& text);

} // namespace marvolan
