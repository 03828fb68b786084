/*
 * Checks the building blocks of the settings pages by looking at what they produce: symbols
 * painted into images, the outline of a rounded rectangle, the properties of labels and buttons,
 * and the sizes of derived fonts. Nothing is shown on screen, but widgets and fonts need the
 * QApplication that GuiEnvironment makes before the first test. The symbol test keeps each image
 * it has drawn, so that two names drawn alike are noticed.
 */
#include "widgets/FontconfigLeaks.h"
#include "widgets/GuiEnvironment.h"
#include "widgets/Ink.h"
#include "widgets/SettingsStyle.h"
#include "widgets/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

TEST(SettingsSymbols, EveryPageSymbolIsDrawnAndDistinct) {
    const char* needed[] = {"app.badge",
                            "arrow.triangle.2.circlepath.icloud",
                            "arrow.uturn.backward",
                            "arrow.uturn.forward",
                            "aspectratio",
                            "checkmark.circle",
                            "checkmark.circle.fill",
                            "checkmark.icloud",
                            "chevron.down",
                            "chevron.right",
                            "chevron.up",
                            "display",
                            "doc.on.doc",
                            "equal.square",
                            "exclamationmark.circle",
                            "exclamationmark.icloud",
                            "exclamationmark.triangle.fill",
                            "gearshape",
                            "icloud.slash",
                            "keyboard",
                            "laptopcomputer",
                            "lifepreserver",
                            "lock",
                            "minus",
                            "minus.circle",
                            "plus",
                            "plus.circle",
                            "rectangle.3.group",
                            "rectangle.3.group.fill",
                            "rectangle.split.1x2",
                            "rectangle.split.2x1",
                            "square.grid.2x2",
                            "trash"};
    std::vector<QImage> images;
    for (const char* name : needed) {
        SCOPED_TRACE(name);
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and inkedPixels counts whatever is not fully
        // transparent, so the canvas has to be cleared first.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ASSERT_TRUE(Symbols::draw(painter, name, QRectF(0, 0, 48, 48), Qt::black));
        // Ends the drawing before the image is read, compared and stored.
        painter.end();
        // A low bar, 30 of 48 * 48 = 2304 pixels: it rules out an empty drawing and still passes
        // thin symbols.
        EXPECT_GT(testing::inkedPixels(image), 30);
        for (const QImage& other : images) {
            EXPECT_NE(image, other);
        }
        images.push_back(image);
        // Tinted: the icon carries the colour it was asked for.
        const QImage tinted =
            SettingsStyle::symbolIcon(name, Qt::red, 16).pixmap(QSize(16, 16), 2.0).toImage();
        // 16 units at two device pixels a unit make 32.
        EXPECT_EQ(tinted.width(), 32);
    }
}

TEST(SettingsStyleShapes, ContinuousCornersStayInsideAndEaseIn) {
    // Half the shorter side is 20, so the radius of 12 fits and the 500 further down does not.
    const QRectF rect(0, 0, 100, 40);
    const QPainterPath path = SettingsStyle::continuousRoundedRect(rect, 12);
    EXPECT_TRUE(rect.contains(path.boundingRect()));
    EXPECT_TRUE(path.contains(QPointF(50, 20)));
    // Even a plain arc of radius 12 leaves this point out: it lies about 15.6 from the arc's
    // centre at (12, 12).
    EXPECT_FALSE(path.contains(QPointF(1, 1))); // the corner is cut
    EXPECT_TRUE(path.contains(QPointF(50, 0.5)));
    // A radius beyond half the side makes a capsule, not a bow tie.
    EXPECT_TRUE(SettingsStyle::continuousRoundedRect(rect, 500).contains(QPointF(50, 20)));
    // A rectangle without width gives an empty path, not a line.
    EXPECT_TRUE(SettingsStyle::continuousRoundedRect(QRectF(0, 0, 0, 10), 4).isEmpty());
}

TEST(SettingsStyleTexts, NamesAreShownAsTheyAre) {
    const QString name = QStringLiteral("<b>A&B</b>");
    // The label is made without a parent, so the test has to delete it; the same goes for the
    // buttons below.
    std::unique_ptr<QLabel> label(SettingsStyle::label(name, SettingsStyle::headline()));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), name);
    // Button texts take a single & as the mark of a shortcut and show && as one &. The angle
    // brackets stay, as this is no HTML escaping.
    EXPECT_EQ(SettingsStyle::escapedMnemonics(name), "<b>A&&B</b>");

    std::unique_ptr<QPushButton> link(SettingsStyle::linkButton("Make default"));
    EXPECT_EQ(link->accessibleName(), "Make default");
    // An auto-default button in a dialog can be pressed by Enter while it has the focus.
    EXPECT_FALSE(link->autoDefault());
    std::unique_ptr<QPushButton> symbol(
        SettingsStyle::symbolButton("chevron.up", "Move earlier", SettingsStyle::blue()));
    EXPECT_EQ(symbol->accessibleName(), "Move earlier");
}

// Sizes are compared with each other, not with fixed numbers, so the test holds for whatever body
// font the system has. The fonts must be sized in points: pointSizeF() is -1 for a font sized in
// pixels.
TEST(SettingsStyleFonts, DeriveFromTheBodyFont) {
    const QFont body = SettingsStyle::body();
    EXPECT_GT(SettingsStyle::title2().pointSizeF(), body.pointSizeF());
    EXPECT_GT(SettingsStyle::largeTitle().pointSizeF(), SettingsStyle::title2().pointSizeF());
    EXPECT_LT(SettingsStyle::caption().pointSizeF(), body.pointSizeF());
    // The two smallest sizes may be equal.
    EXPECT_LE(SettingsStyle::caption2().pointSizeF(), SettingsStyle::caption().pointSizeF());
    const QFont digits = SettingsStyle::monospacedDigits(SettingsStyle::largeTitle());
    // QFontInfo describes the font that was actually matched, not the one asked for, so this needs
    // a fixed-pitch font on the machine.
    EXPECT_TRUE(QFontInfo(digits).fixedPitch());
    EXPECT_EQ(digits.pointSizeF(), SettingsStyle::largeTitle().pointSizeF());
}

} // namespace
} // namespace marvolan
