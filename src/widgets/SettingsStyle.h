#pragma once

// The settings window's style kit: metrics, fonts, colours, tinted symbols
// and the few composite pieces every page uses. Metrics are in points (Qt's
// logical pixels); fonts derive from the application's body font so that the
// window follows the desktop's font and size.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

class QAbstractButton;
class QBoxLayout;
class QLayout;
class QLabel;
class QPushButton;

namespace marvolan {

namespace SettingsStyle {

// ---- Colours -------------------------------------------------------------
// The kit's blue, the same in light and dark themes.
QColor blue(double alpha = 1);
QColor green(double alpha = 1);
QColor orange(double alpha = 1);
QColor red(double alpha = 1);
// The desktop's accent: the palette's highlight.
QColor accent(const QPalette& palette, double alpha = 1);
// Text colour at lower strength; primary(alpha) tints backgrounds.
QColor primary(const QPalette& palette, double alpha = 1);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);

// ---- Fonts ---------------------------------------------------------------
QFont body();
QFont headline();
QFont title2();
QFont largeTitle();
QFont caption();
QFont caption2();
// The same size and weight in the fixed-pitch font, so that digits line up
// (Qt has no switch for tabular digits in a proportional font).
QFont monospacedDigits(const QFont& font);
QFont withWeight(QFont font, QFont::Weight weight);

// ---- Shapes and symbols --------------------------------------------------
// A rounded rectangle whose corners ease into the sides, as a superellipse
// does, instead of meeting them at a kink. Radius clamped to half the side.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
// A drawn symbol tinted in the colour, sharp at scale 1 and 2.
QIcon symbolIcon(std::string_view name, const QColor& colour, int size = 16);

// ---- Labels and buttons --------------------------------------------------
// A label of the given font and colour. Texts of the program are rich-text
// free, and texts from documents or the X server are shown as they are: every
// label of the kit is plain text.
QLabel* label(const QString& text, const QFont& font, QWidget* parent = nullptr);
QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
void setTextColour(QWidget& widget, const QColor& colour);
// A button that looks like a link, in the kit's blue.
QPushButton* linkButton(const QString& text, QWidget* parent = nullptr);
// The filled, prominent button of a page or sheet.
QPushButton* prominentButton(const QString& text, QWidget* parent = nullptr);
// A borderless button showing only a symbol; the help text names it.
QPushButton* symbolButton(std::string_view symbol, const QString& help, const QColor& colour,
                          QWidget* parent = nullptr);
// The accessible name of a button: its text, else its help text.
void nameForAccessibility(QAbstractButton& button);
// Menus and buttons read "&" as a mnemonic marker; a text shown on them
// keeps its "&" (a name from a document, "Help & Diagnostics").
QString escapedMnemonics(const QString& text);

} // namespace SettingsStyle

// A symbol drawn at its widget's size.
class SymbolView : public QWidget {
public:
    SymbolView(std::string name, const QColor& colour, QSize size, QWidget* parent = nullptr);
    void setSymbol(std::string name, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    QColor colour_;
};

// A group of controls on a faint rounded plate.
class SettingsGroupBox : public QFrame {
public:
    // `opacity`: the strength of the text colour the plate is tinted with.
    SettingsGroupBox(double opacity, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_;
    double radius_;
};

// The title block above a settings page: a symbol tile, the title and the
// subtitle. The texts are shown as given.
class SettingsPageHeader : public QWidget {
public:
    SettingsPageHeader(const QString& title, const QString& subtitle, std::string symbol,
                       QWidget* parent = nullptr);
    void set(const QString& title, const QString& subtitle, std::string symbol);
    QString title() const;
    QString subtitle() const;

private:
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* tile_;
};

// A row of a leading part and a trailing part with flexible space between,
// which puts the trailing part on a line of its own, at the leading edge,
// when the row is too narrow for both: a narrow window never cuts it off.
class ReflowRow : public QWidget {
public:
    ReflowRow(QLayout* leading, QWidget* trailing, QWidget* parent = nullptr);
    bool isStacked() const;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int oneLineWidth() const;
    void reflow(int width);

    QBoxLayout* row_;
    QLayout* leading_;
    QWidget* trailing_;
};

// A page that has nothing to show yet: a symbol, a large label, a
// description and, optionally, one prominent action.
class EmptyStateView : public QWidget {
public:
    EmptyStateView(std::string symbol, const QString& title, const QString& description,
                   QWidget* parent = nullptr);
    // Adds the action button and returns it.
    QPushButton* addAction(const QString& text);
};

} // namespace marvolan
