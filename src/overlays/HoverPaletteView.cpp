/*
 * Builds and paints the palette's widgets from a PaletteContent. HoverPalettePanel::present()
 * makes a new PaletteDivisionsView for each opening and drops the previous one, so a view never
 * has to update its content. The view stacks two pages, the grids with their action rows and the
 * arrange list, and puts the close button over both. Switching pages happens directly inside the
 * click, while picks, commands and closing go through later(), which runs them from the event loop
 * after the click has been handled. presenter() wraps the panel in the two functions its user
 * calls.
 */
#include "overlays/HoverPaletteView.h"

#include "widgets/PanelStyle.h"
#include "widgets/Symbols.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace {

QString paletteText(const char* english) {
    return QCoreApplication::translate("HoverPalette", english);
}

// Each length is rounded on its own, halves away from zero: 14 points at scale 1.25 are 17.5 and
// become 18. Parts that are rounded one by one can therefore add up to slightly more or less than
// a rounded total.
int px(double points) {
    return static_cast<int>(std::lround(points));
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

QFont sizedFont(const QFont& base, double size, QFont::Weight weight) {
    QFont font = base;
    // Qt accepts only pixel sizes above zero, so a tiny scale is held at 1.
    font.setPixelSize(std::max(1, px(size)));
    font.setWeight(weight);
    return font;
}

// A hairline between blocks, with padding above and below.
QWidget* divider(double padding, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    // The whole divider is twice the padding plus the 1 pixel line. With padding 8 that is the 17
    // points HoverPaletteDesign::metrics() reserves for it.
    layout->setContentsMargins(0, px(padding), 0, px(padding));
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // The frame has no shape of its own, so the line is visible only as a background filled with
    // the Window colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, PanelStyle::panelEdge(parent->palette()));
    line->setPalette(palette);
    layout->addWidget(line);
    return holder;
}

// A scroll area that shows its content on the panel's own plate.
QScrollArea* transparentScroll(QWidget* content, bool indicators, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport's width, which lets the action rows inside it span
    // the page.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without the indicator only the bar is hidden; content that is too tall can still be scrolled
    // with the wheel.
    scroll->setVerticalScrollBarPolicy(indicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll area takes ownership here, so callers create the content without a parent. They
    // also give it its layout beforehand, as Qt requires.
    scroll->setWidget(content);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    return scroll;
}

PaletteActionRow::IconPainter symbolIcon(std::string symbol) {
    // The symbol's name is moved into the painter function, which outlives the PaletteAction it
    // came from.
    return
        [symbol = std::move(symbol)](QPainter& painter, const QRectF& box, const QColor& colour) {
            Symbols::draw(painter, symbol, box, colour);
        };
}

// A cross without a plate, sized by the same constants closeButtonLeft() reckons with; changing
// the size in one place only would break the clearance from the trigger.
class CloseButton final : public QAbstractButton {
public:
    CloseButton(double scale, QWidget* parent)
        : QAbstractButton(parent)
        , scale_(scale) {
        setFixedSize(px(HoverPaletteDesign::kCloseButtonSize * scale),
                     px(HoverPaletteDesign::kCloseButtonSize * scale));
        setToolTip(plainToolTip(paletteText("Close (Esc)")));
        setAccessibleName(paletteText("Close"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double size = 10 * scale_;
        // QRect::center() is rounded down to a whole pixel, and the 0.5 aims at the middle of that
        // pixel. A 22 pixel button has its centre at 10, so the 10 point cross runs from 5.5 to
        // 15.5.
        const QRectF box(rect().center().x() - size / 2 + 0.5, rect().center().y() - size / 2 + 0.5,
                         size, size);
        Symbols::draw(painter, "xmark", box, PanelStyle::secondaryText(palette()), 1.4);
    }

private:
    double scale_;
};

} // namespace

void paintGridThumbnail(QPainter& painter, const Grid& grid, const QRectF& frame,
                        const QColor& primary) {
    // The translation and the render hint must not leak out: PaletteActionRow draws its title with
    // the same painter right after its thumbnail.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.topLeft());
    const double w = frame.width();
    const double h = frame.height();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, w, h), 2.5, 2.5);
    painter.fillPath(outline, withAlpha(primary, 0.035));
    QPen outlinePen(withAlpha(primary, 0.74), 1.4);
    outlinePen.setMiterLimit(10);
    painter.strokePath(outline, outlinePen);
    QPen cellPen(withAlpha(primary, 0.52), 0.7);
    cellPen.setMiterLimit(10);
    // The grid is resolved at the thumbnail's own size, with the origin moved to the frame's
    // corner above.
    for (const ResolvedCell& cell : grid.cells(Rect(0, 0, w, h))) {
        // Each cell is drawn 1.75 in from all its sides so that neighbours stay apart: a cell 14
        // wide gives a box of 10.5. The lower limit of 2 keeps very small cells visible; a cell 5
        // wide would otherwise shrink to 1.5.
        const QRectF box(cell.frame.minX() + 1.75, cell.frame.minY() + 1.75,
                         std::max(cell.frame.width() - 3.5, 2.0),
                         std::max(cell.frame.height() - 3.5, 2.0));
        QPainterPath path;
        path.addRoundedRect(box, 1.0, 1.0);
        painter.fillPath(path, withAlpha(primary, 0.15));
        painter.strokePath(path, cellPen);
    }
    painter.restore();
}

// ---------------------------------------------------------------------------

PaletteDivisionButton::PaletteDivisionButton(PaletteGridChoice choice, double scale,
                                             QWidget* parent)
    : QAbstractButton(parent)
    , choice_(std::move(choice))
    , scale_(scale) {
    // metrics() counts on this size: four buttons of 44 across the panel's width and 38 for each
    // row.
    setFixedSize(px(44 * scale), px(38 * scale));
    // Makes Qt repaint on entering and leaving; paintEvent() only looks at underMouse() and would
    // otherwise keep a stale highlight.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // Reads the member, since the parameter has been moved from by now.
    setToolTip(plainToolTip(QString::fromStdString(HoverPaletteDesign::choiceToolTip(choice_))));
    setAccessibleName(QString::fromStdString(choice_.grid.name));
}

void PaletteDivisionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = PanelStyle::primaryText(palette());
    if (underMouse()) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 5 * scale_, 5 * scale_);
        painter.fillPath(background, withAlpha(primary, 0.08));
    }
    const QSizeF thumbnail(28 * scale_, 20 * scale_);
    // Centres the thumbnail; at scale 1 the 28 by 20 picture starts at (8, 9) in the 44 by 38
    // button.
    const QPointF origin((width() - thumbnail.width()) / 2, (height() - thumbnail.height()) / 2);
    paintGridThumbnail(painter, choice_.grid, QRectF(origin, thumbnail), primary);
}

PaletteActionRow::PaletteActionRow(const QString& title, double scale, IconPainter icon,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , title_(title)
    , scale_(scale)
    , icon_(std::move(icon)) {
    // The height is fixed at the 24 points metrics() adds for each action, while the width follows
    // the page.
    setFixedHeight(px(24 * scale));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
}

void PaletteActionRow::setTitle(const QString& title) {
    title_ = title;
    setAccessibleName(title);
    // The title is painted from title_ and not from the button's own text, so nothing else would
    // trigger a repaint here.
    update();
}

void PaletteActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse();
    if (hovered) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 5 * scale_, 5 * scale_);
        painter.fillPath(background, PanelStyle::accent(palette()));
    }
    // The highlighted row is filled with the accent colour, so both icon and title switch to
    // white. The icon painter gets the colour passed in for that reason.
    const QColor colour = hovered ? QColor(Qt::white) : PanelStyle::primaryText(palette());
    const double padding = 6 * scale_;
    const double iconWidth = 18 * scale_;
    const QRectF iconBox(padding, 0, iconWidth, height());
    // An empty painter function would throw when called. Without an icon its space stays blank and
    // the titles still line up.
    if (icon_) {
        // Square symbols at the row's text size; thumbnails bring their own frame.
        icon_(painter, iconBox, colour);
    }
    // At scale 1 the text starts at 6 + 18 + 6 = 30. In a row 206 wide that leaves 170 for the
    // title.
    const double textLeft = padding + iconWidth + 6 * scale_;
    const QRectF textBox(textLeft, 0, std::max(0.0, width() - textLeft - padding), height());
    const QFont font = sizedFont(this->font(), 13 * scale_, QFont::Normal);
    painter.setFont(font);
    painter.setPen(colour);
    // Measured with the very font that draws it. Cutting in the middle keeps both ends of a long
    // name readable, and the limit of 0 above covers rows too narrow for text.
    const QString shown = QFontMetricsF(font).elidedText(title_, Qt::ElideMiddle, textBox.width(),
                                                         Qt::TextSingleLine);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// ---------------------------------------------------------------------------

PaletteDivisionsView::PaletteDivisionsView(const PaletteContent& content, QWidget* parent)
    : QWidget(parent)
    , scale_(content.scale) {
    setFixedSize(px(content.metrics.panelWidth), px(content.metrics.panelHeight));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(px(10 * scale_), px(10 * scale_), px(10 * scale_), px(10 * scale_));
    root->setSpacing(0);
    pages_ = new QStackedLayout;
    // The order fixes the page numbers: showGridPage() selects 0 and showArrangePage() selects 1.
    pages_->addWidget(gridPage(content));
    pages_->addWidget(arrangePage(content));
    root->addLayout(pages_);
    // Overlaid at the top-trailing corner, over the pages.
    close_ = new CloseButton(scale_, this);
    const int inset = px(HoverPaletteDesign::kCloseButtonInset * scale_);
    // The given left edge already includes the scale and is only rounded. Without one the button
    // goes to the top-trailing corner, at 226 - 22 - 4 = 200 for scale 1.
    close_->move(content.closeButtonLeft ? px(*content.closeButtonLeft)
                                         : width() - close_->width() - inset,
                 inset);
    close_->raise();
    connect(close_, &QAbstractButton::clicked, this, [close = content.close] { later(close); });
    showGridPage();
}

// Posts the call to the application object and not to the view, so it still runs when the view is
// gone by then, and no pick can tear down the view inside its own click signal. An empty function
// is ignored, which covers `close`; `pick` and `command` arrive wrapped in a lambda that is never
// empty, so those two must be set.
void PaletteDivisionsView::later(std::function<void()> call) {
    if (call) {
        QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
    }
}

QWidget* PaletteDivisionsView::gridPage(const PaletteContent& content) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Only the sections scroll. The action rows are added to the page below the scroll area and
    // stay in view.
    auto* sections = new QWidget;
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const double s = scale_;
    for (std::size_t i = 0; i < content.sections.size(); ++i) {
        const PaletteSection& section = content.sections[i];
        if (i > 0) {
            column->addWidget(divider(8 * s, sections));
        }
        QLabel* title = plainTextLabel(QString::fromStdString(section.title), sections);
        title->setFont(sizedFont(font(), 11 * s, QFont::Medium));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, PanelStyle::secondaryText(this->palette()));
        title->setPalette(palette);
        // Title height and the spacing below make up the 21 points per section in metrics().
        title->setFixedHeight(px(14 * s));
        column->addWidget(title);
        column->addSpacing(px(7 * s));
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(px(10 * s));
        grid->setVerticalSpacing(px(8 * s));
        grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        for (std::size_t c = 0; c < section.choices.size(); ++c) {
            auto* button = new PaletteDivisionButton(section.choices[c], s, sections);
            // The callback and the choice are copied, since `content` is only borrowed while the
            // view is being built.
            connect(button, &QAbstractButton::clicked, this,
                    [pick = content.pick, choice = section.choices[c]] {
                        later([pick, choice] { pick(choice); });
                    });
            // Fills row by row: the choice at index 5 lands in row 1, column 1.
            grid->addWidget(button, static_cast<int>(c / HoverPaletteDesign::kColumns),
                            static_cast<int>(c % HoverPaletteDesign::kColumns));
        }
        column->addLayout(grid);
    }
    // Takes up spare height, so the sections stay at the top instead of spreading out.
    column->addStretch(1);
    gridScroll_ = transparentScroll(sections, content.metrics.showsScrollIndicator, page);
    layout->addWidget(gridScroll_, 1);

    if (!content.actions.empty()) {
        layout->addWidget(divider(8 * s, page));
        for (const PaletteAction& action : content.actions) {
            auto* row = new PaletteActionRow(QString::fromStdString(action.title), s,
                                             symbolIcon(action.symbol), page);
            // Opening the arrange page stays within this view and deletes nothing, so it needs no
            // detour through later(). The row's title goes along and becomes the page's header.
            // The other kind of action carries a command to send out.
            if (std::holds_alternative<PaletteAction::ChooseArrangement>(action.kind)) {
                connect(row, &QAbstractButton::clicked, this,
                        [this, title = row->title()] { showArrangePage(title); });
            } else {
                connect(row, &QAbstractButton::clicked, this,
                        [command = content.command,
                         value = std::get<HoverPaletteCommand>(action.kind)] {
                            later([command, value] { command(value); });
                        });
            }
            layout->addWidget(row);
        }
    }
    return page;
}

QWidget* PaletteDivisionsView::arrangePage(const PaletteContent& content) {
    const double s = scale_;
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header has no title yet; showArrangePage() fills it in from the row that was clicked.
    // Clicking it leads back to the grids.
    arrangeHeader_ = new PaletteActionRow(QString(), s, symbolIcon("chevron.left"), page);
    auto* header = new QHBoxLayout;
    // Keeps the header clear of the close button in the corner: at scale 1 the page ends at 216,
    // the header at 198 and the button starts at 200.
    header->setContentsMargins(0, 0, px(18 * s), 0);
    header->addWidget(arrangeHeader_);
    layout->addLayout(header);
    connect(arrangeHeader_, &QAbstractButton::clicked, this, [this] { showGridPage(); });
    layout->addWidget(divider(4 * s, page));

    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const PaletteArrangeChoice& choice : content.arrangeChoices) {
        auto thumbnail = [grid = choice.thumbnail, s](QPainter& painter, const QRectF& box,
                                                      const QColor& colour) {
            // Slightly wider than the 18 point icon box it is centred on: at scale 1 it covers 5
            // to 25, still short of the title at 30.
            const QSizeF size(20 * s, 14 * s);
            const QPointF origin(box.center().x() - size.width() / 2,
                                 box.center().y() - size.height() / 2);
            paintGridThumbnail(painter, grid, QRectF(origin, size), colour);
        };
        auto* row = new PaletteActionRow(QString::fromStdString(choice.title), s, thumbnail, rows);
        connect(row, &QAbstractButton::clicked, this,
                [command = content.command, layout = choice.layout] {
                    later([command, layout] {
                        command(HoverPaletteCommand{
                            HoverPaletteCommand::ArrangeApplicationWindows{layout}});
                    });
                });
        column->addWidget(row);
    }
    column->addStretch(1);
    // The panel's height is reckoned from the grid page alone, so this list may be longer than the
    // space it gets and shows its bar when needed.
    layout->addWidget(transparentScroll(rows, true, page), 1);
    return page;
}

void PaletteDivisionsView::showArrangePage(const QString& title) {
    // Holds a value only while the arrange page is showing; showGridPage() clears it.
    arrangeTitle_ = title;
    arrangeHeader_->setTitle(title);
    pages_->setCurrentIndex(1);
}

void PaletteDivisionsView::showGridPage() {
    arrangeTitle_.reset();
    pages_->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------

HoverPalettePanel::HoverPalettePanel(std::shared_ptr<CompositorCheck> compositor,
                                     std::shared_ptr<ScreenCapture> capture)
    : TranslucentPanel(PanelRole::dropdownMenu, std::move(compositor), std::move(capture)) {}

std::optional<Rect> HoverPalettePanel::present(const PaletteContent& content, const Rect& frame,
                                               const ScreenMapper& mapper) {
    if (view_) {
        // Not inside the view's own signals: picks reach the controller
        // queued, and a new palette opens only from the poll.
        view_->hide();
        // Deletion waits for the event loop, so the old view is hidden first; it would otherwise
        // share the panel with the new one until then.
        view_->deleteLater();
    }
    // paintBody() rounds the plate by this scale, so it has to be set before the panel is shown.
    scale_ = content.scale;
    view_ = new PaletteDivisionsView(content, this);
    view_->move(0, 0);
    // A child added to a panel that is already visible stays hidden until it is shown explicitly.
    view_->show();
    if (!showAt(frame, mapper)) {
        // The new view stays in place after a failed showing, and the next call replaces it.
        return std::nullopt;
    }
    setX11WindowRole(*this, HoverPaletteDesign::kPanelIdentifier);
    // Unmanaged windows stack in the order they were raised: at each showing
    // the palette goes above everything, the placement overlay included.
    raise();
    return frame;
}

void HoverPalettePanel::orderOut() {
    // The view is kept while hidden; the next present() disposes of it.
    hide();
}

PalettePresenter HoverPalettePanel::presenter(std::function<ScreenMapper()> mapper) {
    // The returned functions may outlive the panel. Once it is destroyed, `show` answers nothing
    // and `orderOut` does nothing.
    QPointer<HoverPalettePanel> self(this);
    PalettePresenter result;
    result.show = [self, mapper](const PaletteContent& content,
                                 const Rect& frame) -> std::optional<Rect> {
        // The mapper is asked anew at each showing rather than once when the presenter is made.
        return self ? self->present(content, frame, mapper()) : std::nullopt;
    };
    result.orderOut = [self] {
        if (self) {
            self->orderOut();
        }
    };
    return result;
}

void HoverPalettePanel::paintBody(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // Only the rounded plate is filled; the corners outside it are left unpainted here. The view
    // with its pages is a child widget and draws on top.
    plate.addRoundedRect(QRectF(rect()), 9 * scale_, 9 * scale_);
    painter.fillPath(plate, palette().color(QPalette::Window));
}

} // namespace marvolan
