/*
 * Checks the parts that panels and menus are drawn from: symbols and their icons, names shown as
 * plain text, palette colours, the window flags of TranslucentPanel, and the step from a captured
 * screen image to a QImage. Drawings go into small transparent images and are judged by their
 * inked pixels. The panel is constructed but not shown, so its flags and attributes are read as
 * the constructor left them.
 */
#include "widgets/GuiEnvironment.h"
#include "widgets/Ink.h"
#include "widgets/PanelStyle.h"
#include "widgets/Symbols.h"
#include "widgets/TranslucentPanel.h"

#include <QLabel>
#include <QPainter>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::inkedPixels;

TEST(Symbols, EveryPanelAndMenuSymbolIsDrawnAndDistinct) {
    const char* needed[] = {"arrow.up.left.and.arrow.down.right",
                            "arrow.triangle.2.circlepath",
                            "chevron.left",
                            "display",
                            "info.circle",
                            "keyboard.badge.ellipsis",
                            "magnifyingglass",
                            "rectangle.on.rectangle",
                            "square.grid.2x2",
                            "xmark"};
    // Holds the symbols drawn so far; each new one must differ from all of them, so an alias for
    // an existing drawing fails here.
    std::vector<QImage> images;
    for (const char* name : needed) {
        SCOPED_TRACE(name);
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ASSERT_TRUE(Symbols::draw(painter, name, QRectF(0, 0, 48, 48), Qt::black));
        painter.end();
        // Visible, yet a line drawing rather than a filled block.
        EXPECT_GT(inkedPixels(image), 40);
        // Less than half the canvas: 1152 of 2304 pixels.
        EXPECT_LT(inkedPixels(image), 48 * 48 / 2);
        for (const QImage& other : images) {
            EXPECT_NE(image, other);
        }
        images.push_back(image);
    }
}

// An unknown name is reported by the return value and leaves the target untouched; icon() answers
// it with a null icon that callers can test for.
TEST(Symbols, UnknownNameDrawsNothing) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_FALSE(Symbols::draw(painter, "gearshape.fill.unknown", QRectF(0, 0, 16, 16), Qt::red));
    painter.end();
    EXPECT_EQ(inkedPixels(image), 0);
    EXPECT_TRUE(Symbols::icon("nope", Qt::red, 16).isNull());
}

TEST(Symbols, IconIsSharpAtTheDevicePixelRatio) {
    const QIcon icon = Symbols::icon("xmark", Qt::black, 16, 2);
    ASSERT_FALSE(icon.isNull());
    const QPixmap pixmap = icon.pixmap(QSize(16, 16), 2.0);
    // QPixmap::size() counts device pixels: 16 units at ratio 2 are 32.
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
}

// The name holds a tag, a bare & and an image, each of which a label left to detect rich text
// could swallow or render.
TEST(PlainText, NamesThatLookLikeMarkupStayLiteral) {
    const QString name = QStringLiteral("<b>Report</b> & <img src=x> draft");
    std::unique_ptr<QLabel> label(plainTextLabel(name));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), name);

    // The tooltip shows exactly the name: rendered as rich text, its plain
    // text is the original.
    QTextDocument document;
    // Tooltips are parsed here as HTML, so a < or & left unescaped would be lost and the round
    // trip would not give the name back.
    document.setHtml(plainToolTip(name));
    EXPECT_EQ(document.toPlainText(), name);
    // An empty name must stay an empty string, which Qt takes as no tooltip; wrapping it in markup
    // would break that.
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

TEST(PanelStyle, AccentIsTheHighlight) {
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(10, 20, 30));
    EXPECT_EQ(PanelStyle::accent(palette), QColor(10, 20, 30));
    // Below 255, so that what lies behind the panel shows through.
    EXPECT_LT(PanelStyle::panelFill(palette).alpha(), 255);
}

TEST(TranslucentPanel, NeverTakesFocusAndStaysOutOfTheWindowManager) {
    TranslucentPanel panel(PanelRole::dropdownMenu, nullptr, nullptr);
    const Qt::WindowFlags flags = panel.windowFlags();
    for (const Qt::WindowType flag :
         {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
          Qt::X11BypassWindowManagerHint}) {
        EXPECT_TRUE(flags.testFlag(flag));
    }
    // The window type shares its bits with other types, so it is compared as a whole instead of
    // with testFlag().
    EXPECT_EQ(panel.windowType(), Qt::Tool);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_AlwaysShowToolTips));
}

TEST(CapturedImage, BecomesAnImageOfThePixelRatio) {
    FakeScreenCapture capture;
    capture.colour = 0xff102030;
    const auto captured = capture.capture(Rect(0, 0, 4, 2));
    ASSERT_TRUE(captured.has_value());
    const QImage image = toImage(*captured, 2);
    // The ratio leaves the pixels alone and changes only the size in units: 4 x 2 pixels at ratio
    // 2 cover 2 x 1 units.
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    // The last pixel of the last row, which a wrong row length would be likely to miss.
    EXPECT_EQ(QColor(image.pixel(3, 1)), QColor(0x10, 0x20, 0x30));
    EXPECT_TRUE(toImage(CapturedImage{4, 2, 16, {}}, 1).isNull()); // too few bytes
}

} // namespace
} // namespace marvolan
