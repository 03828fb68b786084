/*
 * Shows a search field above three stacked pages: a progress bar while commands load, the matching
 * commands, and a text for no match. setCommands ends the loading state. From then on each change
 * of the search text runs refresh, which rebuilds the rows from the filter. A row stores its
 * command's index in the filter's full list, and rowClicked uses that index to find the command
 * and pass it to onPerform. Escape is caught both in the field and in the widget itself and goes
 * to onEscape.
 */
#include "overlays/CommandBarView.h"

#include "widgets/PanelStyle.h"
#include "widgets/Symbols.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace marvolan {

namespace {

// The command's index in the filter's whole command list, not its row number.
constexpr int kCommandIndexRole = Qt::UserRole;
constexpr int kParentPathRole = Qt::UserRole + 1;
constexpr int kSymbolSize = 20;

// The values are page indices of the stacked widget, so their order must match the order in which
// the constructor adds the pages.
enum Page { loadingPage, listPage, emptyPage };

QString parentPath(const AXMenuCommand& command) {
    QStringList parents;
    // Leaves out the last component, which is the command itself: File, Export, PDF gives "File ›
    // Export". Writing i + 1 < size instead of i < size - 1 keeps an empty path from wrapping the
    // unsigned size around.
    for (std::size_t i = 0; i + 1 < command.path.size(); ++i) {
        parents << QString::fromStdString(command.path[i]);
    }
    return parents.join(QStringLiteral(" \u203A "));
}

// The text whole when its true width fits, else shortened with an ellipsis.
// Measured in fractions of a pixel: a width rounded down to whole pixels
// would shorten texts that fit.
QString fitted(const QFontMetricsF& metrics, const QString& text, Qt::TextElideMode mode,
               qreal width) {
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
}

// A row: the title at the left, the path above it in the menus at the right
// in a smaller, secondary text on one line. Both drawn as plain text.
class CommandRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        // The style then draws only the row's background and states; with the text left in, it
        // would appear beneath the two texts painted below.
        panel.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

        const QRectF area = QRectF(option.rect).adjusted(10, 0, -10, 0);
        const bool enabled = option.state & QStyle::State_Enabled;
        // Rows of disabled commands lack the enabled flag and take their colours from the
        // palette's disabled group.
        const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
        QFont caption = option.font;
        caption.setPointSizeF(option.font.pointSizeF() * 0.85);
        const QFontMetricsF captionMetrics(caption);
        const QString parents = index.data(kParentPathRole).toString();
        // Rounded up so that the reserved width is not smaller than the text, and limited to half
        // the row so that a deep path cannot push the title out. In an area 400 wide a long path
        // gets 200 and the title 400 - 200 - 12 = 188.
        const qreal parentsWidth =
            std::min(std::ceil(captionMetrics.horizontalAdvance(parents)), area.width() / 2);
        painter->save();
        painter->setFont(caption);
        painter->setPen(option.palette.color(group, QPalette::PlaceholderText));
        // Shortened at the left, which keeps the menus closest to the command readable.
        painter->drawText(
            QRectF(area.right() - parentsWidth, area.top(), parentsWidth, area.height()),
            Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
            fitted(captionMetrics, parents, Qt::ElideLeft, parentsWidth));
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, QPalette::Text));
        // The gap of 12 is taken only when there is a path to keep clear of. The lower bound of 0
        // covers rows too narrow for both.
        const qreal titleWidth =
            std::max(0.0, area.width() - parentsWidth - (parentsWidth > 0 ? 12 : 0));
        painter->drawText(QRectF(area.left(), area.top(), titleWidth, area.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          fitted(QFontMetricsF(option.font), index.data(Qt::DisplayRole).toString(),
                                 Qt::ElideRight, titleWidth));
        painter->restore();
    }

    // No width of its own: the list stretches each row to its viewport, so
    // no row reaches under the scroll bar.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height depends on the font alone, which fits the list's uniform item sizes.
        return QSize(0, option.fontMetrics.height() + 12);
    }
};

// Equal stretches above and below hold the child in the middle at its own size. The layout makes
// the page the child's parent, so the child is deleted with it.
QWidget* centred(QWidget* child) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace

CommandBarView::CommandBarView(std::int32_t processIdentifier, QWidget* parent)
    : QWidget(parent)
    , processIdentifier_(processIdentifier) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 16, 16, 16);
    searchRow->setSpacing(10);
    // A search field's own symbol: Linux keyboards have no command key, so
    // its looped square would name nothing here.
    auto* symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("search-symbol"));
    // Rendered for the widget's device pixel ratio so that the symbol stays sharp on scaled
    // displays.
    symbol->setPixmap(Symbols::icon(kSearchSymbol, PanelStyle::secondaryText(palette()),
                                    kSymbolSize, devicePixelRatioF())
                          .pixmap(kSymbolSize, kSymbolSize));
    searchRow->addWidget(symbol);
    search_ = new QLineEdit;
    search_->setFrame(false);
    search_->setPlaceholderText(placeholderText());
    QFont title3 = search_->font();
    title3.setPointSizeF(title3.pointSizeF() * 1.5);
    search_->setFont(title3);
    searchRow->addWidget(search_, 1);
    layout->addLayout(searchRow);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    pages_ = new QStackedWidget;
    auto* progress = new QProgressBar;
    progress->setRange(0, 0); // indeterminate
    progress->setTextVisible(false);
    progress->setFixedWidth(120);
    // Pages are added in the order of the Page values: loading, list, empty.
    pages_->addWidget(centred(progress));
    list_ = new QListWidget;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new CommandRowDelegate(list_));
    // Rows are neither selected nor focused, so the keyboard stays with the search field while the
    // list is clicked or scrolled.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages_->addWidget(list_);
    auto* empty = new QLabel(emptyText());
    empty->setTextFormat(Qt::PlainText);
    QPalette secondary = empty->palette();
    secondary.setColor(QPalette::WindowText, PanelStyle::secondaryText(palette()));
    empty->setPalette(secondary);
    pages_->addWidget(centred(empty));
    layout->addWidget(pages_, 1);
    pages_->setCurrentIndex(loadingPage);

    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { rowClicked(item); });
    // The field gets key presses before this widget does, so Escape has to be intercepted there.
    search_->installEventFilter(this);
}

// Returns true for Escape even when no handler is set, so the key goes no further. The handler may
// close the bar, so nothing of the view is touched after it.
bool CommandBarView::escapePressed(QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
        return false;
    }
    if (onEscape) {
        onEscape();
    }
    return true;
}

// Covers Escape when the key press reaches the bar itself and not the search field.
void CommandBarView::keyPressEvent(QKeyEvent* event) {
    if (!escapePressed(event)) {
        QWidget::keyPressEvent(event);
    }
}

bool CommandBarView::eventFilter(QObject* watched, QEvent* event) {
    // Escape reaches the field first (it has the focus); the bar's exit
    // command takes it there.
    return (watched == search_ && escapePressed(event)) || QWidget::eventFilter(watched, event);
}

QString CommandBarView::placeholderText() {
    return QCoreApplication::translate("CommandBarView", "Search this app\u2019s menus");
}

QString CommandBarView::emptyText() {
    return QCoreApplication::translate("CommandBarView", "No matching menu command");
}

// The flag must be cleared before refresh, which does nothing while loading. Text typed during the
// loading is still in the field and filters the new commands straight away.
void CommandBarView::setCommands(std::vector<AXMenuCommand> commands) {
    filter_ = CommandFilter(std::move(commands));
    isLoading_ = false;
    refresh();
    search_->setFocus(Qt::OtherFocusReason);
}

QString CommandBarView::query() const {
    return search_->text();
}

void CommandBarView::setQuery(const QString& query) {
    // Setting a different text emits textChanged and so refreshes the list; setting the same text
    // changes nothing.
    search_->setText(query);
}

void CommandBarView::refresh() {
    // Typing while the commands load must not replace the progress bar with the text for no match.
    if (isLoading_) {
        return;
    }
    const auto matching = filter_.matching(search_->text());
    // Clearing deletes the old items, so item pointers do not survive a refresh.
    list_->clear();
    for (std::size_t index : matching) {
        const AXMenuCommand& command = filter_.commands()[index];
        // Passing the list to the constructor appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(QString::fromStdString(command.title), list_);
        item->setData(kCommandIndexRole, static_cast<qulonglong>(index));
        item->setData(kParentPathRole, parentPath(command));
        item->setToolTip(plainToolTip(QString::fromStdString(command.id())));
        if (!command.isEnabled) {
            // Disabled commands stay visible and searchable but are drawn greyed.
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
    }
    pages_->setCurrentIndex(matching.empty() ? emptyPage : listPage);
}

std::vector<AXMenuCommand> CommandBarView::listed() const {
    std::vector<AXMenuCommand> result;
    for (int row = 0; row < list_->count(); ++row) {
        // Reads the commands back from the rows, so the result follows what is displayed and not a
        // second run of the filter. It is empty while loading.
        const auto index = list_->item(row)->data(kCommandIndexRole).toULongLong();
        result.push_back(filter_.commands()[index]);
    }
    return result;
}

bool CommandBarView::showsEmptyText() const {
    return pages_->currentIndex() == emptyPage;
}

void CommandBarView::rowClicked(QListWidgetItem* item) {
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) {
        return;
    }
    const auto index = item->data(kCommandIndexRole).toULongLong();
    // The stored number is checked against the current list before it is used as an index.
    if (index >= filter_.commands().size()) {
        return;
    }
    const AXMenuCommand& command = filter_.commands()[index];
    if (command.isEnabled && onPerform) {
        // The reference points into the filter's list, so a handler that needs the command after
        // the call has to copy it.
        onPerform(command);
    }
}

} // namespace marvolan
