/*
 * Builds the Layouts page's widgets and redraws them from the controller's state. A user action
 * calls a controller method and then asks for a refresh; a model change asks for the same refresh,
 * and requests that pile up are served by one queued pass over the list, the form and the detail
 * page. The new-layout form is also refreshed at once while its name or counts are edited. The
 * controller's first selection waits until the page is first shown. The two text fields send their
 * key and focus events through the page's event filter, which decides between saving, creating and
 * undoing.
 */
#include "settings/LayoutLibrarySettingsView.h"

#include "model/AppModel.h"
#include "settings/CountStepper.h"
#include "settings/GridPreview.h"
#include "settings/LayoutEditorArea.h"
#include "settings/SettingsText.h"
#include "widgets/SettingsStyle.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace marvolan {

namespace {

// Each list item carries its grid's id as text and its cell count under these roles; the delegate
// and refreshRows() rely on the same two numbers.
constexpr int kIdRole = Qt::UserRole;
constexpr int kCountRole = Qt::UserRole + 1;
// The values double as indexes into the stacked widget, so the pages have to be inserted in this
// order.
enum DetailPage { emptyPage, customPage, builtInPage };

QString idText(const Uuid& id) {
    return QString::fromStdString(id.string());
}

// A library row: the name on one line, elided, and the cell count at the
// trailing edge in small fixed-pitch digits.
class LibraryRowDelegate : public QStyledItemDelegate {
public:
    explicit LibraryRowDelegate(QObject* parent)
        : QStyledItemDelegate(parent)
        , countFont_(SettingsStyle::monospacedDigits(SettingsStyle::caption())) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // With the text removed, the style draws just the row's background, selection and focus;
        // the name and the count are painted on top below.
        base.text.clear();
        QStyle* style = base.widget ? base.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QRect area = option.rect.adjusted(8, 0, -8, 0);
        const QString count = QString::number(index.data(kCountRole).toLongLong());
        const QFont& countFont = countFont_;
        const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
        painter->save();
        painter->setFont(countFont);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : SettingsStyle::secondary(option.palette));
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, count);
        painter->setFont(option.font);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The name gets what the count leaves, less a gap of 8. In a row 250 wide the area is 234,
        // so a count 14 wide leaves 212 for the name before it is elided.
        const QRect nameArea = area.adjusted(0, 0, -(countWidth + 8), 0);
        const QString name = QFontMetrics(option.font)
                                 .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             nameArea.width());
        painter->drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 26 high, and higher when the font needs it.
        size.setHeight(std::max(size.height(), 26));
        return size;
    }

private:
    QFont countFont_; // looked up once, not for every row drawn
};

// The "Built-in" badge: caption semibold on a faint capsule.
class Badge : public QLabel {
public:
    Badge(const QString& text, QWidget* parent)
        : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setFont(SettingsStyle::withWeight(SettingsStyle::caption(), QFont::DemiBold));
        setContentsMargins(8, 3, 8, 3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = SettingsStyle::secondary(palette());
        // Scales the colour's own alpha instead of replacing it, so a secondary colour that is
        // already half transparent ends at 0.06.
        fill.setAlphaF(fill.alphaF() * 0.12);
        const QRectF bounds = QRectF(rect());
        // A radius of half the height turns the short ends into semicircles, whatever the font
        // size.
        painter.fillPath(SettingsStyle::continuousRoundedRect(bounds, bounds.height() / 2), fill);
        // The label opens its own painter on this widget next, and two painters cannot be active
        // on one widget at a time. The text is drawn after the fill, so it lies over it.
        painter.end();
        QLabel::paintEvent(event);
    }
};

struct DetailParts {
    QWidget* page;
    QVBoxLayout* stack;
    QHBoxLayout* header; // added to the stack by the caller
};

// A detail page: its items 14 apart, the header row's 10 apart.
DetailParts detailPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    // The header has no parent until the caller adds it to the stack, which lets the caller fill
    // it first and choose its place.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    return {page, stack, header};
}

// A grid preview as wide as its place, as high as the ratio asks.
class WidePreview : public GridPreview {
public:
    explicit WidePreview(QWidget* parent)
        : GridPreview(std::nullopt, 16.0 / 9.0, QSize(100, 56), parent) {
        // Lifts any size limits set through the base constructor, so the layout can stretch the
        // preview to the page's full width.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void show(const std::optional<Grid>& grid, double ratio) {
        set(grid, ratio);
        if (ratio != ratio_) {
            ratio_ = ratio; // the height follows the ratio
            // The layout asks heightForWidth() again only after this call, so without it a new
            // ratio would be drawn in a place of the old height.
            updateGeometry();
        }
    }
    bool hasHeightForWidth() const override { return true; }
    // The fraction is cut off: a width of 400 at a ratio of 1.5 gives a height of 266.
    int heightForWidth(int width) const override { return static_cast<int>(width / ratio_); }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

private:
    double ratio_ = 16.0 / 9.0;
};

} // namespace

LayoutLibrarySettingsView::LayoutLibrarySettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , controller_(model) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(24);
    // The library column keeps its own width and sits at the top; the detail page, added with a
    // stretch of 1, takes the remaining width.
    row->addWidget(buildLibraryColumn(), 0, Qt::AlignTop);

    detail_ = new QStackedWidget(this);
    auto* empty = new EmptyStateView("rectangle.3.group", settingsText("Choose a layout"), {});
    // insertWidget() appends when the index is past the end, so inserting in ascending order is
    // what makes each page land on its enum value.
    detail_->insertWidget(emptyPage, empty);
    detail_->insertWidget(customPage, buildCustomDetail());
    detail_->insertWidget(builtInPage, buildBuiltInDetail());
    row->addWidget(detail_, 1);

    // Wherever the focus is in the window while the page shows: the canvas
    // takes no focus, so a click on it leaves the focus with the scroll area
    // around the page, and arriving through the sidebar leaves it there.
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    undoKey->setContext(Qt::WindowShortcut);
    connect(undoKey, &QShortcut::activated, this, [this] { undoLastChange(); });

    // A notice only schedules a refresh, so a model operation that announces several changes in a
    // row does not rebuild the page for each one.
    modelChanges_ = model_.changed.subscribe([this] { scheduleRefresh(); });
}

LayoutLibrarySettingsView::~LayoutLibrarySettingsView() = default;

QWidget* LayoutLibrarySettingsView::buildLibraryColumn() {
    auto* column = new QWidget(this);
    column->setFixedWidth(250);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(
        SettingsStyle::label(settingsText("Layout library"), SettingsStyle::headline()));
    auto* caption = SettingsStyle::secondaryLabel(
        settingsText("Layouts live here once and can be linked to any screen ratio."),
        SettingsStyle::caption());
    caption->setWordWrap(true);
    stack->addWidget(caption);

    list_ = new QListWidget(column);
    list_->setMinimumHeight(240);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not take ownership of its delegate, so the list is given as its parent to have
    // it deleted along with the list.
    list_->setItemDelegate(new LibraryRowDelegate(list_));
    // Lets the view measure one row and use that size for all of them; it relies on the delegate
    // giving every row the same height.
    list_->setUniformItemSizes(true);
    list_->setAccessibleName(settingsText("Layout library"));
    // Reacts to a row the user moves to. refreshRows() changes the current row with the list's
    // signals blocked, so its own updates do not come back here as selections. A missing item
    // leaves the controller's selection as it is, and the row of the grid already selected does
    // nothing, which keeps that grid's edit history from being cleared.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item) {
            return;
        }
        const auto id = Uuid::parse(item->data(kIdRole).toString().toStdString());
        if (id && id != controller_.selectedGridID()) {
            controller_.select(id);
            scheduleRefresh();
        }
    });
    stack->addWidget(list_, 1);

    auto* line = new QFrame(column);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    stack->addWidget(line);

    auto* form = new QVBoxLayout;
    form->setSpacing(10);
    form->addWidget(SettingsStyle::label(settingsText("New layout"), SettingsStyle::headline()));
    newName_ = new QLineEdit(QString::fromStdString(controller_.newName), column);
    newName_->setPlaceholderText(settingsText("Layout name"));
    newName_->setAccessibleName(settingsText("New layout name"));
    newName_->installEventFilter(this);
    // textEdited reports typing but not setText(), so writing the name back after a creation does
    // not run this handler.
    connect(newName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        controller_.newName = text.toStdString();
        refreshForm();
    });
    form->addWidget(newName_);
    // The title is passed untranslated and looked up here for both the visible label and the
    // accessible name. The steppers are created without a parent and get the column as theirs when
    // the form joins its layout.
    const auto stepperRow = [&](const char* title, CountStepper* stepper) {
        auto* pair = new QHBoxLayout;
        pair->addWidget(SettingsStyle::label(settingsText(title), SettingsStyle::body()));
        pair->addStretch(1);
        stepper->setAccessibleName(settingsText(title));
        pair->addWidget(stepper);
        form->addLayout(pair);
    };
    // The count goes to the controller first and returns through refreshForm(), so the stepper
    // shows the controller's value and the preview is rebuilt with it.
    newColumns_ = new CountStepper(controller_.newColumnsStepper(), [this](std::int64_t count) {
        controller_.newColumns = count;
        refreshForm();
    });
    newRows_ = new CountStepper(controller_.newRowsStepper(), [this](std::int64_t count) {
        controller_.newRows = count;
        refreshForm();
    });
    stepperRow("Columns", newColumns_);
    stepperRow("Rows", newRows_);
    newPreview_ = new GridPreview(std::nullopt, 16.0 / 9.0, QSize(250, 64), column);
    form->addWidget(newPreview_);
    create_ = SettingsStyle::prominentButton(settingsText("Create layout"), column);
    connect(create_, &QPushButton::clicked, this, [this] {
        controller_.create();
        // After a successful creation the controller has put the default name back and the field
        // shows it. If no layout was created, newName is unchanged and the typed name stays.
        // Setting the text also empties the field's own undo history.
        newName_->setText(QString::fromStdString(controller_.newName));
        scheduleRefresh();
    });
    form->addWidget(create_, 0, Qt::AlignLeft);
    stack->addLayout(form);
    return column;
}

QWidget* LayoutLibrarySettingsView::buildCustomDetail() {
    auto [page, stack, header] = detailPage(this);
    rename_ = new QLineEdit(page);
    rename_->setFrame(false);
    rename_->setFont(SettingsStyle::withWeight(SettingsStyle::title2(), QFont::Bold));
    rename_->setPlaceholderText(settingsText("Layout name"));
    rename_->setAccessibleName(settingsText("Layout name"));
    rename_->installEventFilter(this);
    // Since setText() does not emit textEdited, the text written by refreshDetail() is not
    // mistaken for a pending rename.
    connect(rename_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.editRenameText(text.toStdString()); });
    header->addWidget(rename_, 1);
    const QColor ink = palette().color(QPalette::ButtonText);
    undo_ = new QPushButton(SettingsStyle::symbolIcon("arrow.uturn.backward", ink),
                            settingsText("Undo"), page);
    // Inside a dialog an auto-default button can be pressed by Return from another widget; this
    // keeps Return in the name field from triggering an undo.
    undo_->setAutoDefault(false);
    undo_->setToolTip(settingsText("Undo the last change to this layout (Ctrl+Z)"));
    connect(undo_, &QPushButton::clicked, this, [this] { undoLastChange(); });
    header->addWidget(undo_);
    delete_ = SettingsStyle::symbolButton("trash", settingsText("Delete layout"),
                                          SettingsStyle::red(), page);
    connect(delete_, &QPushButton::clicked, this, [this] { confirmDelete(); });
    header->addWidget(delete_);
    stack->addLayout(header);

    area_ = new LayoutEditorArea(controller_.editor(), page);
    stack->addWidget(area_);
    stack->addStretch(1);
    return page;
}

QWidget* LayoutLibrarySettingsView::buildBuiltInDetail() {
    auto [page, stack, header] = detailPage(this);
    // Starts empty; refreshDetail() fills in the name each time a built-in layout is shown.
    builtInName_ = SettingsStyle::label(
        {}, SettingsStyle::withWeight(SettingsStyle::title2(), QFont::Bold), page);
    header->addWidget(builtInName_);
    header->addWidget(new Badge(settingsText("Built-in"), page));
    header->addStretch(1);
    customize_ = SettingsStyle::prominentButton(settingsText("Customize a copy"), page);
    customize_->setIcon(SettingsStyle::symbolIcon("doc.on.doc", Qt::white));
    connect(customize_, &QPushButton::clicked, this, [this] {
        controller_.customizeCopy();
        scheduleRefresh();
    });
    header->addWidget(customize_);
    stack->addLayout(header);

    builtInPreview_ = new WidePreview(page);
    stack->addWidget(builtInPreview_);
    auto* note = new QHBoxLayout;
    note->setSpacing(6);
    note->addWidget(
        new SymbolView("lock", SettingsStyle::secondary(palette()), QSize(12, 12), page));
    auto* text = SettingsStyle::secondaryLabel(
        settingsText(
            "Built-in layouts are read-only. Make an editable copy to change its regions."),
        SettingsStyle::caption(), page);
    text->setWordWrap(true);
    note->addWidget(text, 1);
    stack->addLayout(note);
    stack->addStretch(1);
    return page;
}

// Prefers the screen the window is on, then the primary screen, and with neither lets
// previewAspectRatio() fall back to 16/9. It is read at each refresh, so a window moved to another
// screen gets the new ratio at the next one.
double LayoutLibrarySettingsView::aspectRatio() const {
    const QScreen* screen = window() ? window()->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return previewAspectRatio(std::nullopt);
    }
    const QRect frame = screen->geometry();
    return previewAspectRatio(Size{double(frame.width()), double(frame.height())});
}

void LayoutLibrarySettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at the first show only, so coming back to the page keeps the selection and the edit
    // history. The refresh is direct, not queued, so the page is already filled when it is first
    // painted.
    if (!appeared_) {
        appeared_ = true;
        controller_.appear();
        refreshNow();
    }
}

// Shared by the Undo button, the window shortcut and the text fields' key handling. The refresh is
// requested even when nothing was restored.
void LayoutLibrarySettingsView::undoLastChange() {
    controller_.undoLastChange();
    scheduleRefresh();
}

bool LayoutLibrarySettingsView::fieldHasOwnUndo(const QObject* field) const {
    // The name field's history starts afresh at each saved name (see
    // refreshDetail()), so it holds only typing not yet saved.
    return (field == rename_ && rename_->isUndoAvailable()) ||
           (field == newName_ && newName_->isUndoAvailable());
}

bool LayoutLibrarySettingsView::eventFilter(QObject* watched, QEvent* event) {
    // The event's type is tested before each cast, because only a key press may be treated as a
    // QKeyEvent. The keypad's Enter counts as Return.
    const bool isReturn = event->type() == QEvent::KeyPress &&
                          (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    // A text field takes Ctrl+Z for its own typing; with none to undo, the
    // page's last change goes back.
    if ((watched == rename_ || watched == newName_) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) && !fieldHasOwnUndo(watched)) {
        undoLastChange();
        // Returning true ends the event here, so the field does not handle the same key as well.
        return true;
    }
    if (watched == rename_) {
        if (isReturn) {
            // Handled here, so that no default button of the window takes it.
            controller_.submitName();
            scheduleRefresh();
            return true;
        }
        // Saves what was typed but does not consume the event: the field still needs its own
        // focus-out handling, such as hiding the cursor.
        if (event->type() == QEvent::FocusOut) {
            controller_.renameFocusLost();
            scheduleRefresh();
        }
    } else if (watched == newName_ && isReturn) {
        // Goes through the button, so Return takes the same path as a click and does nothing while
        // the button is disabled.
        create_->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Merges requests until the event loop runs again. Creating a layout, for example, can ask once
// through the model's notice and once through the button's handler, yet the page is refreshed
// once. The delay also keeps widgets from being rewritten in the middle of their own signals. With
// the view as the call's context, a queued refresh is dropped if the view is destroyed first.
void LayoutLibrarySettingsView::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refreshNow(); }, Qt::QueuedConnection);
}

void LayoutLibrarySettingsView::refreshNow() {
    // Cleared before the work, so a request made during the refresh queues another pass instead of
    // being lost.
    refreshPending_ = false;
    refresh();
}

void LayoutLibrarySettingsView::refresh() {
    // Comes first because it brings an unedited name field up to the stored name, which
    // refreshDetail() then reads.
    controller_.modelChanged();
    refreshRows();
    refreshForm();
    refreshDetail();
}

// Brings the list in line with the rows without rebuilding it, so items that stay keep their
// identity. Each position is settled from the top: a wrong item is replaced by the right one,
// pulled up from further down or newly made. When B is deleted from A, B, C, position 1 wants C, C
// is moved up to give A, C, B, and the leftover B is removed at the end.
void LayoutLibrarySettingsView::refreshRows() {
    const auto rows = controller_.rows();
    // Moving or removing the current item changes the current row. Unblocked, that would reach the
    // currentItemChanged handler and select a different grid in the controller.
    const QSignalBlocker blocker(list_);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int at = static_cast<int>(i);
        const QString id = idText(rows[i].id);
        QListWidgetItem* item = list_->item(at);
        if (!item || item->data(kIdRole).toString() != id) {
            int found = -1;
            // Positions up to this one are already settled, so the search starts just after it.
            for (int later = at + 1; later < list_->count(); ++later) {
                if (list_->item(later)->data(kIdRole).toString() == id) {
                    found = later;
                    break;
                }
            }
            // takeItem() hands the item over to the caller and insertItem() gives it back to the
            // list, so a moved item is neither leaked nor deleted.
            item = found >= 0 ? list_->takeItem(found) : new QListWidgetItem;
            item->setData(kIdRole, id);
            list_->insertItem(at, item);
        }
        const QString name = QString::fromStdString(rows[i].name);
        if (item->text() != name) {
            item->setText(name);
            item->setToolTip(name);
        }
        const auto count = static_cast<qlonglong>(rows[i].cellCount);
        // A new item has no count yet and reads as 0; the delegate reads it the same way, so a
        // count of 0 needs no write.
        if (item->data(kCountRole).toLongLong() != count) {
            item->setData(kCountRole, count);
        }
    }
    while (list_->count() > static_cast<int>(rows.size())) {
        // takeItem() only detaches the item, so it has to be deleted here.
        delete list_->takeItem(list_->count() - 1);
    }
    const auto& selected = controller_.selectedGridID();
    QListWidgetItem* current = nullptr;
    for (std::size_t i = 0; selected && i < rows.size(); ++i) {
        if (rows[i].id == *selected) {
            current = list_->item(static_cast<int>(i));
        }
    }
    // An item that was taken out and put back can be current without being selected, so both are
    // checked. When nothing differs, the list is not scrolled, and a routine refresh leaves the
    // user's scroll position alone.
    if (current != list_->currentItem() || (current && !current->isSelected())) {
        if (current) {
            list_->setCurrentItem(current);
            list_->scrollToItem(current);
        } else {
            // Without a selected grid in the rows, both the highlight and the current row have to
            // go, as Qt tracks them separately.
            list_->clearSelection();
            list_->setCurrentItem(nullptr);
        }
    }
}

// Can run on every keystroke, because the controller keeps its preview grid until the name or a
// count changes. Counts that cannot make a grid pass an empty preview on.
void LayoutLibrarySettingsView::refreshForm() {
    newColumns_->set(controller_.newColumnsStepper());
    newRows_->set(controller_.newRowsStepper());
    newPreview_->set(controller_.newLayoutPreview(), aspectRatio());
}

void LayoutLibrarySettingsView::refreshDetail() {
    const auto detail = controller_.detail();
    const auto grid = controller_.selectedGrid();
    switch (detail) {
    case LayoutLibraryController::Detail::empty:
        detail_->setCurrentIndex(emptyPage);
        break;
    case LayoutLibraryController::Detail::custom: {
        detail_->setCurrentIndex(customPage);
        // A saved name is the field's new starting point: setting it clears
        // the field's own undo history, which would otherwise reach back
        // past the save and put an old name in the field for the next focus
        // change to save as a rename of its own.
        const QString text = QString::fromStdString(controller_.renameText());
        if (rename_->text() != text ||
            (!controller_.renameEdited() && rename_->isUndoAvailable())) {
            rename_->setText(text);
        }
        // Undo is disabled while a divider is held or when the history has nothing for this grid.
        // The button changes only at a refresh, so actions that affect the history need to lead to
        // one.
        undo_->setEnabled(controller_.canUndo());
        area_->refresh(aspectRatio());
        break;
    }
    case LayoutLibraryController::Detail::builtIn:
        detail_->setCurrentIndex(builtInPage);
        // The grid can be read without a check: detail() answers builtIn only when selectedGrid()
        // has a value, and both were asked just above.
        builtInName_->setText(QString::fromStdString(grid->name));
        // The cast holds because buildBuiltInDetail() stores a WidePreview in this member; show()
        // also updates the height when the ratio changes.
        static_cast<WidePreview*>(builtInPreview_)->show(grid, aspectRatio());
        break;
    }
}

void LayoutLibrarySettingsView::confirmDelete() {
    controller_.requestDelete();
    // One question at a time: a second request while the box is open leaves the first one in
    // place.
    if (confirmation_) {
        return;
    }
    confirmation_ =
        new QMessageBox(QMessageBox::Warning, settingsText("Delete this layout?"),
                        settingsText("Delete this layout?"), QMessageBox::NoButton, this);
    confirmation_->setInformativeText(
        settingsText("It will also be removed from every screen-ratio menu."));
    QPushButton* destroy =
        confirmation_->addButton(settingsText("Delete layout"), QMessageBox::DestructiveRole);
    // A deleted layout cannot be undone: Return and Escape cancel, and only
    // a click or a move of the focus to the destructive button deletes.
    QPushButton* cancel = confirmation_->addButton(QMessageBox::Cancel);
    confirmation_->setDefaultButton(cancel);
    confirmation_->setEscapeButton(cancel);
    // Blocks the page's window while the question is open, so the user cannot pick another row
    // meanwhile. That matters because the controller deletes whatever is selected when the answer
    // arrives, not a grid remembered from the request.
    confirmation_->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed, so the finished handler must drop the pointer to it.
    confirmation_->setAttribute(Qt::WA_DeleteOnClose);
    // Any way of closing the box other than the destructive button counts as a cancel. The clicked
    // button is read before the pointer is cleared, and clearing it is what allows the next
    // request to open a new box.
    connect(confirmation_, &QMessageBox::finished, this, [this, destroy] {
        const bool confirmed = confirmation_->clickedButton() == destroy;
        confirmation_ = nullptr;
        if (confirmed) {
            controller_.confirmDelete();
        } else {
            controller_.cancelDelete();
        }
        scheduleRefresh();
    });
    // Returns at once instead of waiting for an answer; the result comes through the finished
    // handler.
    confirmation_->open();
    // The default button covers Return; having the focus as well makes Space press Cancel too.
    cancel->setFocus();
}

} // namespace marvolan
