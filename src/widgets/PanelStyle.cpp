/*
 * Derives the panels' colours from the palette passed in and prepares foreign text so that Qt
 * shows it literally. No colour is kept between calls, so a caller gets a new theme's colours by
 * passing the new palette.
 */
#include "widgets/PanelStyle.h"

#include <QLabel>

namespace marvolan {

namespace PanelStyle {

namespace {

bool isDark(const QPalette& palette) {
    // Lightness runs from 0 to 255, so the split is at the middle.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

QColor primaryText(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondaryText(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    // This replaces the palette colour's own alpha rather than multiplying it.
    colour.setAlphaF(0.6f);
    return colour;
}

QColor panelFill(const QPalette& palette) {
    QColor colour = palette.color(QPalette::Window);
    colour.setAlphaF(isDark(palette) ? 0.86f : 0.9f);
    return colour;
}

QColor panelEdge(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40);
}

} // namespace PanelStyle

QLabel* plainTextLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // A label guesses the format by default, so plain text is set before the text arrives.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text) {
    // An empty tooltip shows nothing; wrapped in markup it would no longer be empty.
    if (text.isEmpty()) {
        return text;
    }
    // Escaped inside an explicit rich-text wrapper: nothing in the name can
    // start markup, and line breaks stay as they were.
    return QStringLiteral("<qt><p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p></qt>");
}

} // namespace marvolan
