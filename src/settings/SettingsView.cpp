/*
 * Draws the settings window as a sidebar of rows beside one scrolling detail column, and keeps
 * both in step with the model. Clicks and search text only change the controller's state and queue
 * a refresh; the refresh then settles the selection, highlights the page rows, syncs the ratio
 * rows and picks the detail page. All of these share one display lookup per refresh. Pages are
 * made when first needed and replaced on a change of tab, except the ratio page, which is hidden
 * and used again.
 */
#include "settings/SettingsView.h"

#include "model/AppModel.h"
#include "settings/AddAspectRatioSheet.h"
#include "settings/AppRulesSettingsView.h"
#include "settings/AspectRatioPage.h"
#include "settings/AspectRatioSettingsView.h"
#include "settings/DiagnosticsView.h"
#include "settings/DisplaySilhouette.h"
#include "settings/GeneralSettingsView.h"
#include "settings/LayoutLibrarySettingsView.h"
#include "settings/LayoutSettingsView.h"
#include "settings/ScrollingWheel.h"
#include "settings/SettingsText.h"
#include "settings/ShortcutSettingsView.h"
#include "widgets/SettingsStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace marvolan {

namespace {

namespace style = SettingsStyle;

constexpr int kDetailPadding = 28;
constexpr int kDetailMaximumWidth = 920;

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label =
        style::secondaryLabel(text, style::withWeight(style::caption(), QFont::DemiBold), parent);
    label->setContentsMargins(8, 10, 0, 2);
    return label;
}

// Children of a row are drawn but never take the row's clicks.
template <class W> W* passive(W* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

} // namespace

// A row of the page list: the whole row is the button; it paints only its
// highlight, its children the rest. A row that opens a page is a page tab
// for assistive technology, selected while its page shows; the row that
// adds a ratio stays a plain button.
class SettingsView::SidebarRow : public QPushButton {
public:
    enum class Kind { page, action };

    // The text is set only once the row is whole: an accessibility event
    // during the button's own construction would fix its interface as a
    // plain button's.
    SidebarRow(const QString& accessibleText, Kind kind, QWidget* parent)
        : QPushButton(parent)
        , kind_(kind) {
        // Escaped so that an ampersand in the text is not read as the mark of a shortcut key.
        setText(style::escapedMnemonics(accessibleText));
        setFlat(true);
        // Inside a dialog, an auto-default button with the focus would also answer the Return key.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(accessibleText);
    }

    // A refresh calls this on its rows whether or not anything changed, so repaint and event are
    // kept to real changes. The event's state marks which flag changed, not its new value; the
    // reader then asks state() for that, so highlighted_ must be set first.
    void setHighlighted(bool highlighted) {
        if (highlighted != highlighted_) {
            highlighted_ = highlighted;
            update();
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    bool isHighlighted() const { return highlighted_; }
    Kind kind() const { return kind_; }
    // Sized to the children's layout, which QPushButton would measure by
    // its text alone.
    QSize sizeHint() const override {
        return layout() != nullptr ? layout()->sizeHint() : QPushButton::sizeHint();
    }

protected:
    // The base class is not called, so the button's own frame and text are never painted. The text
    // set on the button serves other readers than the eye, and the visible title is a child label.
    void paintEvent(QPaintEvent*) override {
        if (!highlighted_ && !hasFocus()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = style::continuousRoundedRect(QRectF(rect()), 6);
        if (highlighted_) {
            painter.fillPath(shape, style::accent(palette(), 0.16));
        }
        if (hasFocus()) {
            painter.strokePath(shape, QPen(style::accent(palette(), 0.6), 1));
        }
    }

private:
    Kind kind_;
    bool highlighted_ = false;
};

namespace {

// A page row as assistive technology reads it: a selectable page tab that
// can be pressed.
class SidebarRowAccessible : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(SettingsView::SidebarRow* row)
        : QAccessibleWidget(row, QAccessible::PageTab) {}

    // Selection is read from the row at each call rather than stored here, so it cannot fall
    // behind the highlight.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isHighlighted();
        return state;
    }
    // Press is put first and the inherited actions follow.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // Goes through click(), so a press from assistive technology runs the same clicked
            // handler as the mouse.
            row()->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        return action == pressAction() ? QStringList()
                                       : QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    // The cast holds because the factory below makes this interface for a SidebarRow only.
    SettingsView::SidebarRow* row() const {
        return static_cast<SettingsView::SidebarRow*>(widget());
    }
};

// Qt asks this for objects of all kinds. A null answer lets it go on to its other factories, which
// is how the add-ratio row stays a plain button. The cast is a dynamic_cast because SidebarRow has
// no Q_OBJECT for qobject_cast to go by.
QAccessibleInterface* sidebarRowAccessible(const QString&, QObject* object) {
    auto* row = dynamic_cast<SettingsView::SidebarRow*>(object);
    if (row == nullptr || row->kind() != SettingsView::SidebarRow::Kind::page) {
        return nullptr;
    }
    return new SidebarRowAccessible(row);
}

} // namespace

// A screen-ratio row: silhouette, ratio, connection count and, for the
// display under the pointer, a green dot.
class SettingsView::RatioRow : public SidebarRow {
public:
    // Starts without text or name, with 16:9 as a stand-by shape; set() gives the row its profile
    // before it is shown.
    explicit RatioRow(QWidget* parent)
        : SidebarRow({}, Kind::page, parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(9);
        silhouette_ = new DisplaySilhouette(16.0 / 9, QSize(28, 20), this);
        row->addWidget(silhouette_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        ratio_ = passive(style::label({}, style::monospacedDigits(style::body()), this));
        connection_ = passive(style::secondaryLabel({}, style::caption2(), this));
        texts->addWidget(ratio_);
        texts->addWidget(connection_);
        row->addLayout(texts, 1);
        dot_ = new Dot(this);
        row->addWidget(dot_);
    }

    // Brings the whole row up to date and may be called as often as wanted. Name and description
    // are compared first, so an unchanged row does not announce itself to assistive technology
    // again.
    void set(const AspectRatioProfile& profile, std::size_t displays, bool active,
             bool highlighted) {
        const QString ratio = QString::fromStdString(profile.aspectRatio.id());
        setText(style::escapedMnemonics(ratio));
        if (accessibleName() != ratio) {
            setAccessibleName(ratio);
        }
        // Both units become doubles before the division, as whole numbers would turn 16 / 9 into
        // 1.
        silhouette_->setAspectRatio(static_cast<double>(profile.aspectRatio.widthUnits()) /
                                    static_cast<double>(profile.aspectRatio.heightUnits()));
        ratio_->setText(ratio);
        connection_->setText(connectionText(displays));
        if (accessibleDescription() != connection_->text()) {
            setAccessibleDescription(connection_->text());
        }
        dot_->setVisible(active);
        setHighlighted(highlighted);
    }

private:
    class Dot : public QWidget {
    public:
        explicit Dot(QWidget* parent)
            : QWidget(parent) {
            setFixedSize(7, 7);
            setToolTip(settingsText("Used for the display under the pointer"));
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(style::green());
            painter.drawEllipse(QRectF(rect()));
        }
    };

    DisplaySilhouette* silhouette_;
    QLabel* ratio_;
    QLabel* connection_;
    Dot* dot_;
};

namespace {

// A page row's label: symbol and title.
void fillPageRow(QPushButton& row, const std::string& symbol, const QString& title) {
    // The layout is set on the row itself, and SidebarRow::sizeHint() takes its size from it.
    auto* line = new QHBoxLayout(&row);
    line->setContentsMargins(8, 5, 8, 5);
    line->setSpacing(8);
    line->addWidget(new SymbolView(symbol, style::blue(), {16, 16}, &row));
    line->addWidget(passive(style::label(title, style::body(), &row)), 1);
}

// The page of a tab whose settings come in a later version.
QWidget* placeholderPage(QWidget* parent = nullptr) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        style::secondaryLabel(settingsText("Nothing to set here yet."), style::body(), page));
    return page;
}

} // namespace

// The sidebar is built before the detail column, and both before the first refresh, which uses the
// rows, layouts and header they create.
SettingsView::SettingsView(AppModel& model, SettingsTab initialTab, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , controller_(initialTab) {
    // A static local runs its initializer once per process, so further settings views do not
    // install the factory again. It must run before the sidebar is built, or rows could be given a
    // plain button's interface first.
    static const bool accessibleRows = [] {
        QAccessible::installFactory(sidebarRowAccessible);
        return true;
    }();
    (void)accessibleRows;
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(buildSidebar());
    split->addWidget(buildDetail());
    // Extra width goes to the detail column; the sidebar also stays between its own 220 and 300
    // pixels.
    split->setStretchFactor(1, 1);
    split->setSizes({250, 830});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // Follows the model while shown; a closed window costs the model nothing.
    new ShownRefresh(*this, model_.changed, [this] { refresh(); });
    new ScrollingWheel(*this);
    refresh(); // the first profile is selected on appearance, whatever the tab
}

// The sheet is made with the window, not this view, and its callback captures this. Deleting it
// here keeps it from calling into a view that is gone.
SettingsView::~SettingsView() {
    if (sheet_) {
        delete sheet_.data();
    }
}

// Builds the rows that do not change once and leaves an empty layout for the ratio rows, which
// updateRatioRows fills at each refresh.
QWidget* SettingsView::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setMinimumWidth(220);
    sidebar->setMaximumWidth(300);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 13, 14, 13);
    header->setSpacing(8);
    header->addWidget(new SymbolView("rectangle.3.group.fill", style::blue(), {18, 18}, sidebar));
    header->addWidget(style::label(settingsText("Marvolan"), style::headline(), sidebar));
    header->addStretch(1);
    column->addLayout(header);

    search_ = new QLineEdit(sidebar);
    search_->setPlaceholderText(settingsText("Search settings"));
    search_->setAccessibleName(settingsText("Search settings"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 8);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    // The filter is not applied here but on the next turn, so several changes to the text within
    // one turn cost one refresh.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        controller_.search = text.toStdString();
        scheduleRefresh();
    });

    // Made without a parent; the scroll area takes ownership in setWidget below.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 0, 8, 8);
    rows->setSpacing(1);
    // The click handler copies the tab, as it outlives this function, while the helper itself
    // borrows locals and is used only during the build.
    const auto addPageRow = [&](SettingsTab tab) {
        const SettingsPageInfo info = pageInfo(tab);
        auto* row = new SidebarRow(info.title, SidebarRow::Kind::page, list);
        fillPageRow(*row, info.symbol, info.title);
        connect(row, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        pageRows_.emplace(tab, row);
        rows->addWidget(row);
    };
    // Rows are added in the order they appear. The displays tab gets none, so pageRow() returns
    // null for it and the ratio rows stand in its place.
    addPageRow(SettingsTab::general);
    addPageRow(SettingsTab::grids);

    auto* ratiosHeader = new QHBoxLayout;
    ratiosHeader->addWidget(sectionHeader(pageInfo(SettingsTab::displays).section, list));
    ratiosHeader->addStretch(1);
    addHeader_ = style::symbolButton("plus",
                                     settingsText("Add an aspect ratio, even without a "
                                                  "connected display"),
                                     style::primary(palette(), 0.7), list);
    addHeader_->setAccessibleName(settingsText("Add aspect ratio"));
    connect(addHeader_, &QPushButton::clicked, this, &SettingsView::showAddAspectRatio);
    ratiosHeader->addWidget(addHeader_, 0, Qt::AlignBottom);
    rows->addLayout(ratiosHeader);
    ratioRows_ = new QVBoxLayout;
    ratioRows_->setSpacing(1);
    rows->addLayout(ratioRows_);
    // Kept as a member because new ratio rows take its parent and are stacked just before it.
    addRow_ = new SidebarRow(settingsText("Add aspect ratio…"), SidebarRow::Kind::action, list);
    fillPageRow(*addRow_, "plus.circle", settingsText("Add aspect ratio…"));
    connect(addRow_, &QPushButton::clicked, this, &SettingsView::showAddAspectRatio);
    rows->addWidget(addRow_);

    rows->addWidget(sectionHeader(pageInfo(SettingsTab::layouts).section, list));
    addPageRow(SettingsTab::layouts);
    addPageRow(SettingsTab::shortcuts);
    addPageRow(SettingsTab::apps);
    rows->addWidget(sectionHeader(pageInfo(SettingsTab::diagnostics).section, list));
    addPageRow(SettingsTab::diagnostics);
    rows->addStretch(1);

    auto* scroll = new QScrollArea(sidebar);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return sidebar;
}

// Sets up a column with the header at index 0 and a stretch at the end. Pages are inserted at
// index 1, so that order must hold.
QWidget* SettingsView::buildDetail() {
    detail_ = new QScrollArea(this);
    detail_->setWidgetResizable(true);
    detail_->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always there keeps the column's width the same for short and long
    // pages.
    detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detail_->setBackgroundRole(QPalette::Window);
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* framed = new QWidget(content);
    // The limit is for the content, so the padding is added on both sides: 920 + 2 * 28 = 976.
    framed->setMaximumWidth(kDetailMaximumWidth + 2 * kDetailPadding);
    detailColumn_ = new QVBoxLayout(framed);
    detailColumn_->setContentsMargins(kDetailPadding, kDetailPadding, kDetailPadding,
                                      kDetailPadding);
    detailColumn_->setSpacing(2 * kDetailPadding); // the header's padding and the page's
    header_ = new SettingsPageHeader({}, {}, {}, framed);
    detailColumn_->addWidget(header_);
    detailColumn_->addStretch(1);
    outer->addWidget(framed, 1, Qt::AlignTop);
    outer->addStretch(0);
    detail_->setWidget(content);
    return detail_;
}

QPushButton* SettingsView::pageRow(SettingsTab tab) const {
    const auto found = pageRows_.find(tab);
    return found == pageRows_.end() ? nullptr : found->second;
}

QPushButton* SettingsView::ratioRow(const Uuid& profileID) const {
    return ratioRowByID_.find(profileID);
}

AddAspectRatioSheet* SettingsView::sheet() const {
    return sheet_.data();
}

// Only the state changes here; highlight and page follow on the next turn, after the clicked row's
// signal has returned.
void SettingsView::selectTab(SettingsTab tab) {
    controller_.selectedTab = tab;
    scheduleRefresh();
}

void SettingsView::openProfile(const Uuid& profileID) {
    controller_.openProfile(profileID);
    scheduleRefresh();
}

// At most one sheet exists at a time, and a second request while it is there makes no other.
void SettingsView::showAddAspectRatio() {
    controller_.showingAddAspectRatio = true;
    if (sheet_) {
        return;
    }
    sheet_ = new AddAspectRatioSheet(
        model_, [this](const Uuid& id) { openProfile(id); }, window());
    // finished comes for an accepted and a cancelled sheet alike, so the flag is cleared either
    // way.
    connect(sheet_, &QDialog::finished, this, [this] {
        controller_.showingAddAspectRatio = false;
        if (sheet_) {
            sheet_->deleteLater(); // after its own signal has returned
        }
    });
    // open() returns at once, unlike exec(), so no nested event loop runs inside the click
    // handler.
    sheet_->open();
}

void SettingsView::scheduleRefresh() {
    if (refreshQueued_) {
        return;
    }
    // Set until refresh() clears it, so any number of requests in one turn share one timer.
    refreshQueued_ = true;
    // With this view as the timer's context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

// The order counts: the flag is cleared first so that a change raised during the work can queue
// another refresh, and the selection is settled before the highlights and the detail column read
// it.
void SettingsView::refresh() {
    refreshQueued_ = false;
    ++refreshes_;
    const std::vector<AspectRatioProfile>& profiles = *model_.aspectRatioProfiles;
    controller_.selectFirstAspectRatioIfNeeded(profiles);
    // Lives for this refresh only, so the next one sees displays plugged in or out since. The
    // counter rises only when the model is really asked, not when a kept answer is used.
    DisplayUsage usage([this](const Uuid& id) {
        ++displayQueries_;
        return model_.connectedDisplays(id);
    });
    for (const auto& [tab, row] : pageRows_) {
        row->setHighlighted(controller_.isHighlighted(tab));
    }
    // The sidebar gets the filtered profiles but the detail column all of them, so a search that
    // hides the selected ratio's row does not close its page.
    updateRatioRows(controller_.filtered(profiles, usage), usage);
    updateDetail(profiles, usage);
    if (sheet_) {
        sheet_->refresh();
    }
}

void SettingsView::updateRatioRows(const std::vector<AspectRatioProfile>& shown,
                                   DisplayUsage& usage) {
    std::vector<Uuid> ids;
    for (const AspectRatioProfile& profile : shown) {
        ids.push_back(profile.id);
    }
    const auto synced = ratioRowByID_.sync(ids, [this](const Uuid& id) {
        auto* row = new RatioRow(addRow_->parentWidget());
        // The id is copied into the handler, so a row belongs to one profile for as long as it
        // exists, and set() must be given that same profile.
        connect(row, &QPushButton::clicked, this, [this, id] { openProfile(id); });
        return row;
    });
    const std::vector<RatioRow*>& rows = synced.rows;
    // The layout is rebuilt only when the rows or their order change, and
    // the rows then follow the same order among the sidebar's children,
    // which is the order assistive technology reads them in.
    const bool reordered = synced.reordered;
    if (reordered) {
        takeFrom(*ratioRows_, 0);
    }
    // Row i belongs to shown[i], since the ids were passed to sync in that order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AspectRatioProfile& profile = shown[i];
        const QSignalBlocker quiet(rows[i]);
        rows[i]->set(profile, usage.displays(profile.id).size(),
                     model_.activeAspectRatioProfileID.value() == profile.id,
                     controller_.isHighlighted(profile.id));
        if (reordered) {
            ratioRows_->addWidget(rows[i]);
            // Each row goes directly before the add row, behind those placed earlier: A, then B,
            // gives A, B, add row.
            rows[i]->stackUnder(addRow_);
            // A child made after its parent was shown starts out hidden.
            rows[i]->show();
        }
    }
}

// Chooses between the ratio page, the empty page and a tab's page. The ratio page gets new content
// at every refresh; the other two are made only when the kind or tab differs from last time, so an
// ordinary model change does not throw away what the user is doing in them.
void SettingsView::updateDetail(const std::vector<AspectRatioProfile>& profiles,
                                DisplayUsage& usage) {
    using Detail = SettingsController::Detail;
    const Detail kind = controller_.detail(profiles);
    header_->setVisible(kind == Detail::page);
    if (kind == Detail::aspectRatio) {
        // Always holds a value here, because detail() answers aspectRatio only when
        // selectedProfile() finds one in the same list.
        const AspectRatioProfile profile = *controller_.selectedProfile(profiles);
        const AspectRatioPage content(profile, model_.configuration.grids,
                                      usage.displays(profile.id));
        // One ratio page serves every profile; it has no state of its own, so
        // it is kept (hidden) while another page shows, and brought up to
        // date before it shows again.
        if (ratioPage_ == nullptr) {
            ratioPage_ = new AspectRatioSettingsView(model_, content);
            detailColumn_->insertWidget(1, ratioPage_);
        } else {
            ratioPage_->setPage(content);
        }
        setPage(ratioPage_);
    } else if (kind == Detail::emptyAspectRatios) {
        if (pageKind_ != Detail::emptyAspectRatios || page_ == nullptr) {
            setPage(new EmptyAspectRatiosView([this] { showAddAspectRatio(); }));
        }
    } else if (pageKind_ != Detail::page || pageTab_ != controller_.selectedTab ||
               page_ == nullptr) {
        // Going from General to a ratio and back makes a new General page, since pageKind_ has
        // changed in between.
        const SettingsPageInfo info = pageInfo(controller_.selectedTab);
        header_->set(info.title, info.subtitle, info.symbol);
        setPage(makePage(controller_.selectedTab));
    }
    // Recorded last, as the branches above compare against the previous refresh.
    pageKind_ = kind;
    pageTab_ = controller_.selectedTab;
}

// Pages are made without a parent; inserting them into the column in setPage gives them one.
QWidget* SettingsView::makePage(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return new GeneralSettingsView(model_);
    case SettingsTab::grids:
        return new LayoutLibrarySettingsView(model_);
    case SettingsTab::layouts:
        return new LayoutSettingsView(model_);
    case SettingsTab::shortcuts:
        return new ShortcutSettingsView(model_);
    case SettingsTab::apps:
        return new AppRulesSettingsView(model_);
    case SettingsTab::diagnostics:
        return new DiagnosticsView(model_);
    default:
        return placeholderPage();
    }
}

// Swaps the page below the header. Needs a page that is not null, and does nothing when it already
// shows.
void SettingsView::setPage(QWidget* page) {
    if (page == page_) {
        return;
    }
    // Both pointers are null before the first page, hence the second test. The ratio page is only
    // hidden and keeps its place in the column, while another page is taken out and retired.
    if (page_ == ratioPage_ && page_ != nullptr) {
        page_->hide();
    } else if (page_ != nullptr) {
        detailColumn_->removeWidget(page_);
        retire(page_);
    }
    page_ = page;
    // The ratio page was already inserted by updateDetail when it was made.
    if (page_ != ratioPage_) {
        // Below the header, above the closing stretch.
        detailColumn_->insertWidget(1, page_);
    }
    page_->show();
}

} // namespace marvolan
