// The fit check itself: each kind of fault it must find, and the layouts it
// must let pass (scrolled content, a label wider than its text).
#include "FitCheck.h"
#include "widgets/GuiEnvironment.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace marvolan {
namespace {

using testing::fitFaults;
using testing::FitOptions;
using testing::fits;

// Builds small windows, mostly with geometry set by hand, shows them and asks fitFaults() or
// fits() whether something is cut, shortened, covered or outside. Layouts that must fail stand
// beside similar ones that must pass, so a check that is too strict breaks tests as surely as one
// that is too lax. Several tests look for a word in the fault's text, so rewording those messages
// affects them. The widgets are judged as they stand after showing, so a later change needs its
// events processed before the next question.
const QString kSentence =
    QStringLiteral("Arrange a few windows, enter a name above, then save them.");

// The window has no parent and belongs to the caller. Widgets created inside it with plain new are
// freed with it, so tests must not delete them.
std::unique_ptr<QWidget> window(QSize size) {
    auto result = std::make_unique<QWidget>();
    result->resize(size);
    return result;
}

// Showing alone leaves events queued; processing them lets layouts settle and widgets paint before
// they are judged.
void showAndSettle(QWidget& widget) {
    widget.show();
    QCoreApplication::processEvents();
}

TEST(FitCheck, ALaidOutWindowFits) {
    auto root = window({400, 200});
    auto* column = new QVBoxLayout(root.get());
    column->addWidget(new QLabel(QStringLiteral("Layouts")));
    auto* wrapped = new QLabel(kSentence);
    // Wrapping lets the sentence take the column's width and grow in height instead of demanding
    // one long line.
    wrapped->setWordWrap(true);
    column->addWidget(wrapped);
    column->addWidget(new QPushButton(QStringLiteral("Save current windows")));
    column->addStretch();
    showAndSettle(*root);
    EXPECT_TRUE(fits(*root));
}

TEST(FitCheck, ALabelNarrowerThanItsTextIsCut) {
    auto root = window({400, 100});
    auto* label = new QLabel(kSentence, root.get());
    // No layout manages this label, so it stays 80 pixels wide, far less than the sentence needs
    // on one line.
    label->setGeometry(10, 10, 80, 30);
    showAndSettle(*root);
    const QStringList faults = fitFaults(*root);
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
    EXPECT_TRUE(faults[0].contains(QStringLiteral("cuts"))) << faults[0].toStdString();
}

TEST(FitCheck, AWrappedLabelCutToItsFirstLineIsCut) {
    auto root = window({400, 100});
    auto* label = new QLabel(kSentence, root.get());
    label->setWordWrap(true);
    // The height comes from the label's own font, so exactly one line fits whatever font the
    // machine has, while the sentence needs several at this width.
    const int lineHeight = QFontMetrics(label->font()).height();
    label->setGeometry(10, 10, 160, lineHeight);
    showAndSettle(*root);
    EXPECT_FALSE(fits(*root));
}

// Draws its title shortened to its width, as a row painter does.
class ElidingTitle final : public QWidget {
public:
    ElidingTitle(const QString& title, QWidget* parent)
        : QWidget(parent) {
        // The accessible name keeps the whole title; only the painted text is shortened.
        setAccessibleName(title);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(accessibleName(), Qt::ElideMiddle, width()));
    }
};

TEST(FitCheck, AnElidedTextIsFoundUnlessTruncationIsAskedFor) {
    auto root = window({400, 100});
    auto* title = new ElidingTitle(QStringLiteral("Arrange Mousepad Windows"), root.get());
    title->setGeometry(10, 10, 90, 30);
    // A title that ends in an ellipsis of its own is whole.
    auto* button = new QPushButton(QStringLiteral("Export…"), root.get());
    button->setGeometry(10, 50, 120, 30);
    showAndSettle(*root);
    const QStringList faults = fitFaults(*root);
    // Exactly one fault: the title is reported and the button, whose ellipsis is its own, is not.
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
    EXPECT_TRUE(faults[0].contains(QStringLiteral("shortens"))) << faults[0].toStdString();
    // The same window passes once the title is listed as a widget that may shorten its text.
    EXPECT_TRUE(fits(*root, FitOptions{{title}, {}}));
}

TEST(FitCheck, AButtonTooNarrowForItsTitleIsCut) {
    auto root = window({400, 100});
    auto* button = new QPushButton(QStringLiteral("Customize a copy"), root.get());
    button->setGeometry(10, 10, 40, 30);
    showAndSettle(*root);
    EXPECT_FALSE(fits(*root));
}

TEST(FitCheck, ControlsCoveringEachOtherAreFound) {
    auto root = window({400, 100});
    auto* first = new QPushButton(QStringLiteral("−"), root.get());
    first->setGeometry(10, 10, 60, 30);
    auto* second = new QPushButton(QStringLiteral("+"), root.get());
    // The first button covers x 10 to 69 and this one starts at 50, so they share 20 columns. The
    // pair must be reported once, not once for each button.
    second->setGeometry(50, 10, 60, 30);
    showAndSettle(*root);
    const QStringList faults = fitFaults(*root);
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
    EXPECT_TRUE(faults[0].contains(QStringLiteral("overlaps"))) << faults[0].toStdString();
}

TEST(FitCheck, AWideLabelCoversOnlyWhereItsTextIs) {
    auto root = window({400, 100});
    auto* title = new QLabel(QStringLiteral("Recent"), root.get());
    title->setGeometry(10, 10, 380, 20);
    auto* close = new QPushButton(QStringLiteral("x"), root.get());
    // The button, x 360 to 383, lies within the label's rectangle, x 10 to 389, but "Recent" is
    // drawn at the left and ends well before it. Comparing plain rectangles would report a fault
    // here.
    close->setGeometry(360, 8, 24, 24);
    showAndSettle(*root);
    EXPECT_TRUE(fits(*root));
}

TEST(FitCheck, AControlOutsideTheWindowIsFound) {
    auto root = window({300, 100});
    auto* button = new QPushButton(QStringLiteral("Delete"), root.get());
    // The right edge lies at 260 + 90 = 350, so 50 pixels fall outside the 300 wide window.
    button->setGeometry(260, 10, 90, 30);
    showAndSettle(*root);
    const QStringList faults = fitFaults(*root);
    // The number of faults is left open; one of them must name the container.
    ASSERT_FALSE(faults.isEmpty());
    EXPECT_TRUE(faults.join('\n').contains(QStringLiteral("is cut by its container")))
        << faults.join('\n').toStdString();
}

// A page taller than its scroll area scrolls: what lies below is not cut.
// A page wider than a vertically scrolling area is: its right side hides
// behind a horizontal scroll bar.
TEST(FitCheck, ScrolledRowsPassButContentWiderThanTheAreaIsCut) {
    auto root = window({300, 120});
    auto* scroll = new QScrollArea(root.get());
    scroll->setGeometry(root->rect());
    // The page follows the area's width but keeps the height its twelve rows need, so at first it
    // scrolls only vertically.
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    for (int i = 0; i < 12; ++i) {
        column->addWidget(new QPushButton(QStringLiteral("Row %1").arg(i)));
    }
    scroll->setWidget(page);
    showAndSettle(*root);
    EXPECT_TRUE(fits(*root));

    // A minimum width overrides the resizing: the page becomes 500 wide in an area of 300.
    page->setMinimumWidth(500);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fits(*root));
}

TEST(FitCheck, RowsOfAListMayScrollButTheirTextsMustNotBeShortened) {
    auto root = window({200, 80});
    auto* list = new QListWidget(root.get());
    list->setGeometry(root->rect());
    for (int i = 0; i < 20; ++i) {
        list->addItem(QStringLiteral("Row %1").arg(i));
    }
    showAndSettle(*root);
    EXPECT_TRUE(fits(*root));

    list->addItem(kSentence + kSentence);
    list->setTextElideMode(Qt::ElideRight);
    // A list paints only the rows in view, so the long last row must be scrolled to before its
    // shortened text is drawn.
    list->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fits(*root));
}

} // namespace
} // namespace marvolan
