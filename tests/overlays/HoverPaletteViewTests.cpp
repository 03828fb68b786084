/*
 * Builds the palette content with the production design helpers, hands it to a real
 * PaletteDivisionsView or HoverPalettePanel, and checks the resulting geometry, tool tips, page
 * changes and callbacks. Expected sizes are literal numbers, so a changed metric shows up here as
 * a failed comparison. Page switches are checked straight after the click, whereas picks, commands
 * and closing are queued and need a turn of the event loop. The last test leaves widgets out and
 * reads the pixels of a painted thumbnail.
 */
#include "overlays/HoverPaletteView.h"

#include "widgets/GuiEnvironment.h"
#include "widgets/PanelStyle.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

// Gives each column the weight 1.0, so all are equally wide. The count must not be negative, since
// the cast to size_t would turn it into a huge vector length.
Grid columns(const std::string& name, int count) {
    return Grid::columns(name, std::vector<double>(static_cast<std::size_t>(count), 1.0), {}, 1,
                         GridGaps{});
}

// Assembles content in dependency order: choices, then sections, then the number of choices per
// section, from which the metrics are worked out. The grid list must not be empty, because its
// front element is read. The scale goes into both the metrics and the content, and the two must
// agree.
PaletteContent contentOf(std::vector<Grid> grids, bool withActions, double scale) {
    PaletteContent content;
    const auto choices = HoverPaletteDesign::choices(grids.front(), grids);
    content.sections = PaletteSection::make(choices);
    content.actions = HoverPaletteDesign::actions(
        withActions, "A rather long application name that overflows", {}, Rect(0, 0, 10, 10));
    content.arrangeChoices = HoverPaletteDesign::arrangeChoices(choices);
    std::vector<std::int64_t> counts;
    for (const auto& section : content.sections) {
        counts.push_back(static_cast<std::int64_t>(section.choices.size()));
    }
    content.metrics =
        HoverPaletteDesign::metrics(counts, static_cast<int>(content.actions.size()), scale);
    content.scale = scale;
    return content;
}

// The widgets of one class, in creation order (the classes carry no meta
// object of their own, so findChildren alone cannot tell them apart).
template <class T> std::vector<T*> children(QWidget& root) {
    std::vector<T*> result;
    // The search is recursive and includes hidden widgets, so a caller interested only in the page
    // on show must filter by isVisible.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(widget)) {
            result.push_back(typed);
        }
    }
    return result;
}

TEST(PaletteViews, GridPageLaysOutFourChoicesARow) {
    std::vector<Grid> grids;
    for (int i = 0; i < 5; ++i) {
        grids.push_back(columns("Three " + std::to_string(i), 3));
    }
    PaletteContent content = contentOf(grids, false, 1);
    PaletteDivisionsView view(content);
    view.show();
    // Lets pending show and layout events run before any geometry is read.
    QCoreApplication::processEvents();
    // Four buttons of 44 at a pitch of 54 span 3 × 54 + 44 = 206, which leaves 20 of the 226 for
    // the two sides.
    EXPECT_EQ(view.size(), QSize(226, 125));
    const auto buttons = children<PaletteDivisionButton>(view);
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[0]->size(), QSize(44, 38));
    // 4 + 1: the fifth starts the second row at the leading edge.
    EXPECT_EQ(buttons[1]->x() - buttons[0]->x(), 54);
    EXPECT_EQ(buttons[4]->x(), buttons[0]->x());
    EXPECT_EQ(buttons[4]->y() - buttons[0]->y(), 46);
    EXPECT_EQ(buttons[0]->toolTip(), plainToolTip("Choose a position in Three 0"));
    EXPECT_EQ(view.gridScroll()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    ASSERT_NE(view.closeButton(), nullptr);
    EXPECT_EQ(view.closeButton()->toolTip(), plainToolTip("Close (Esc)"));
    EXPECT_EQ(view.closeButton()->size(), QSize(22, 22));
    // QRect's right edge is left + width - 1, hence the extra 1: a 22 wide button ending 4 short
    // of 226 covers x 200 to 221.
    EXPECT_EQ(view.closeButton()->geometry().topRight(), QPoint(226 - 4 - 1, 4));

    // Moved before a trigger that stands over the corner.
    content.closeButtonLeft = 150;
    // The position is checked without showing this view, so the constructor itself must place the
    // button.
    PaletteDivisionsView shifted(content);
    EXPECT_EQ(shifted.closeButton()->geometry().topLeft(), QPoint(150, 4));
}

TEST(PaletteViews, ScaleMultipliesEverySize) {
    PaletteContent content = contentOf({columns("Whole", 1), columns("Thirds", 3)}, true, 1.5);
    PaletteDivisionsView view(content);
    view.show();
    QCoreApplication::processEvents();
    // 226 × 1.5 = 339. Likewise the 44 × 38 buttons become 66 × 57.
    EXPECT_EQ(view.width(), 339);
    const auto buttons = children<PaletteDivisionButton>(view);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->size(), QSize(66, 57));
    EXPECT_EQ(buttons[0]->toolTip(), plainToolTip("Whole"));
    for (PaletteActionRow* row : children<PaletteActionRow>(view)) {
        EXPECT_EQ(row->height(), 36);
    }
}

TEST(PaletteViews, PagesAndPicksReachTheCallbacksAfterTheClick) {
    PaletteContent content = contentOf({columns("Whole", 1), columns("Thirds", 3)}, true, 1);
    std::vector<std::string> calls;
    // The callbacks are in place before the view is built from the content. They only record, so
    // the order of calls can be compared as strings.
    content.pick = [&](const PaletteGridChoice& c) { calls.push_back("pick " + c.grid.name); };
    content.close = [&] { calls.push_back("close"); };
    content.command = [&](const HoverPaletteCommand& command) {
        const auto* arrange =
            std::get_if<HoverPaletteCommand::ArrangeApplicationWindows>(&command.value);
        calls.push_back(arrange
                            ? "arrange " + std::to_string(static_cast<int>(arrange->layout.kind))
                            : "command");
    };
    PaletteDivisionsView view(content);
    view.show();
    const auto rows = children<PaletteActionRow>(view);
    PaletteActionRow* arrangeRow = nullptr;
    for (PaletteActionRow* row : rows) {
        if (row->title().startsWith("Arrange ")) {
            arrangeRow = row;
        }
    }
    ASSERT_NE(arrangeRow, nullptr);
    children<PaletteDivisionButton>(view)[0]->click();
    EXPECT_TRUE(calls.empty()); // queued: the click finishes first
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"pick Whole"}));

    // No events are processed before the title is checked: changing the page takes effect within
    // the click, unlike the queued callbacks.
    arrangeRow->click();
    ASSERT_TRUE(view.arrangeTitle().has_value());
    EXPECT_EQ(view.arrangeTitle()->toStdString(),
              "Arrange A rather long application name that overflows Windows");
    // The arrange page: back, then automatic, side by side, stacked, Thirds.
    std::vector<PaletteActionRow*> arrangeRows;
    for (PaletteActionRow* row : children<PaletteActionRow>(view)) {
        // The grid page's rows still exist as hidden children, and counting them would shift the
        // indexes used below.
        if (row->isVisible()) {
            arrangeRows.push_back(row);
        }
    }
    ASSERT_EQ(arrangeRows.size(), 5u);
    arrangeRows[2]->click(); // side by side
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.back(),
              "arrange " + std::to_string(static_cast<int>(AppWindowLayout::Kind::columns)));
    // Going back is also immediate, and an empty title means that the grid page is showing again.
    arrangeRows[0]->click(); // back
    EXPECT_FALSE(view.arrangeTitle().has_value());
    view.closeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.back(), "close");
}

TEST(PaletteViews, EveryOpeningStartsOnTheGridPage) {
    auto capture = std::make_shared<FakeScreenCapture>();
    HoverPalettePanel panel(capture, capture);
    // Maps points with a bottom-left origin on a screen 600 high, at one pixel a point.
    const ScreenMapper mapper(CoordinateSpace{{0, 0}, 600, 1});
    PaletteContent content = contentOf({columns("Whole", 1), columns("Thirds", 3)}, true, 1);
    const Rect frame(100, 300, content.metrics.panelWidth, content.metrics.panelHeight);
    ASSERT_EQ(panel.present(content, frame, mapper), frame);
    // The vertical axis is flipped: a frame whose bottom is at 300 has its top at 300 + height,
    // which is 600 - 300 - height from the top of the screen.
    EXPECT_EQ(panel.geometry(), QRect(100, 600 - 300 - static_cast<int>(frame.height()), 226,
                                      static_cast<int>(frame.height())));
    // Leaves the panel on the other page before hiding it, so that the second present has
    // something to reset.
    panel.view()->showArrangePage("Arrange Whole Windows");
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
    ASSERT_TRUE(panel.present(content, frame, mapper));
    EXPECT_FALSE(panel.view()->arrangeTitle().has_value());
    EXPECT_TRUE(panel.isVisible());
}

TEST(PaletteViews, ThumbnailDrawsEveryCellAtLeastTwoByTwo) {
    // Eight columns of 3 pt: without the minimum, each cell would be drawn
    // 0.5 pt narrower than nothing.
    const Grid grid = columns("Eight", 8);
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the alpha checks below need a transparent
    // start.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read. At ten pixels a point, the
        // 24 × 20 thumbnail fills the image exactly.
        QPainter painter(&image);
        painter.scale(10, 10);
        paintGridThumbnail(painter, grid, QRectF(0, 0, 24, 20), Qt::black);
    }
    for (const ResolvedCell& cell : grid.cells(Rect(0, 0, 24, 20))) {
        // The middle of the 2 × 2 box at (minX + 1.75, 1.75), and of the
        // box's inside further down.
        const int x = static_cast<int>((cell.frame.minX() + 2.75) * 10);
        EXPECT_GT(qAlpha(image.pixel(x, 18)), 60) << cell.frame.minX(); // the cell's top edge
        EXPECT_GT(qAlpha(image.pixel(x, 100)), 30) << cell.frame.minX();
    }
    // Between two boxes only the outline's faint fill.
    EXPECT_LT(qAlpha(image.pixel(static_cast<int>(4.25 * 10), 100)), 20);
}

} // namespace
} // namespace marvolan
