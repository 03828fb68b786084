/*
 * Draws an AspectRatioPage and sends button presses to AppModel. The constructor builds the fixed
 * widgets once, then setPage fills them, and later calls to setPage update the same widgets. Rows
 * for displays and grids are matched by identifier, so a row survives a refresh and is laid out
 * again only when places change. A press changes nothing here directly: it calls the model, and
 * the result shows when setPage is next given a page. The layouts rely on fixed leading items,
 * which the build methods add and the update methods leave in place.
 */
#include "settings/AspectRatioSettingsView.h"

#include "model/AppModel.h"
#include "settings/DisplaySilhouette.h"
#include "settings/GridPreview.h"
#include "settings/SettingsText.h"
#include "widgets/SettingsStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace marvolan {

namespace {

namespace style = SettingsStyle;

// A plain frame line is drawn in the palette's foreground colour, which is why a text colour is
// used to tint it.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    style::setTextColour(*line, style::tertiary(line->palette()));
    return line;
}

} // namespace

// One grid of the menu: preview, name, default mark or "Make default", and
// the arrow and remove buttons. Its buttons act on whatever grid and profile
// the row shows when pressed.
class AspectRatioSettingsView::MenuRow : public SettingsGroupBox {
public:
    // Builds the row without content; set() must follow before its buttons mean anything. The 16:9
    // shape is only a placeholder until then.
    MenuRow(AppModel& model, QWidget* parent)
        : SettingsGroupBox(0.028, 11, parent)
        , model_(model) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(14);
        preview_ = new GridPreview(std::nullopt, 16.0 / 9, QSize(126, 70), this);
        row->addWidget(preview_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addStretch(1);
        name_ = style::label({}, style::headline(), this);
        texts->addWidget(name_);
        defaultMark_ = new QWidget(this);
        auto* mark = new QHBoxLayout(defaultMark_);
        mark->setContentsMargins(0, 0, 0, 0);
        mark->setSpacing(4);
        // The symbol and its text are created with the row as parent, but adding them to this
        // layout moves them under defaultMark_. Hiding defaultMark_ therefore hides both.
        mark->addWidget(new SymbolView("checkmark.circle.fill", style::blue(), {12, 12}, this));
        auto* markText = style::label(settingsText("Default"), style::caption(), this);
        style::setTextColour(*markText, style::blue());
        mark->addWidget(markText);
        mark->addStretch(1);
        texts->addWidget(defaultMark_);
        makeDefault_ = style::linkButton(settingsText("Make default"), this);
        texts->addWidget(makeDefault_, 0, Qt::AlignLeft);
        texts->addStretch(1);
        row->addLayout(texts);
        row->addStretch(1);
        const QColor tint = style::primary(palette(), 0.7);
        earlier_ = style::symbolButton("chevron.up", settingsText("Move earlier"), tint, this);
        later_ = style::symbolButton("chevron.down", settingsText("Move later"), tint, this);
        remove_ = style::symbolButton("minus.circle", settingsText("Remove from this menu"),
                                      style::red(), this);
        for (QPushButton* button : {earlier_, later_, remove_}) {
            row->addWidget(button);
        }
        // Connected once for the life of the row. The handlers read gridID_ and profileID_ at the
        // moment of the press, so set() can change what the row stands for without connecting
        // again.
        connect(makeDefault_, &QPushButton::clicked, this,
                [this] { model_.setDefaultGrid(gridID_, profileID_); });
        connect(earlier_, &QPushButton::clicked, this,
                [this] { model_.movePaletteGrid(gridID_, -1, profileID_); });
        connect(later_, &QPushButton::clicked, this,
                [this] { model_.movePaletteGrid(gridID_, +1, profileID_); });
        connect(remove_, &QPushButton::clicked, this,
                [this] { model_.setPaletteGrid(gridID_, false, profileID_); });
    }

    // Replaces everything the row shows and the identifiers its buttons send, so the two cannot
    // disagree. The default mark and the "Make default" button share one place: exactly one of
    // them is made visible.
    void set(const AspectRatioPage::MenuRow& row, const AspectRatioPage& page) {
        gridID_ = row.grid.id;
        profileID_ = page.profile().id;
        preview_->set(row.grid, page.aspectRatio());
        name_->setText(QString::fromStdString(row.grid.name));
        defaultMark_->setVisible(row.isDefault);
        makeDefault_->setVisible(!row.isDefault);
        earlier_->setEnabled(row.canMoveEarlier);
        later_->setEnabled(row.canMoveLater);
        remove_->setEnabled(row.canRemove);
    }

private:
    AppModel& model_;
    Uuid gridID_;
    Uuid profileID_;
    GridPreview* preview_;
    QLabel* name_;
    QWidget* defaultMark_;
    QPushButton* makeDefault_;
    QPushButton* earlier_;
    QPushButton* later_;
    QPushButton* remove_;
};

// One connected display: its symbol, name and sizes.
class AspectRatioSettingsView::DisplayRow : public QWidget {
public:
    explicit DisplayRow(QWidget* parent)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 7, 0, 7);
        row->setSpacing(12);
        symbol_ = new SymbolView("display", style::blue(), {24, 20}, this);
        row->addWidget(symbol_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        name_ = style::label({}, style::body(), this);
        sizes_ = style::secondaryLabel({}, style::monospacedDigits(style::caption()), this);
        texts->addWidget(name_);
        texts->addWidget(sizes_);
        row->addLayout(texts, 1);
    }

    // The symbol is set on each call as well as the texts, because the constructor starts with the
    // plain display symbol whatever the display is.
    void set(const ConnectedDisplayInfo& display) {
        symbol_->setSymbol(display.isBuiltIn ? "laptopcomputer" : "display", style::blue());
        name_->setText(QString::fromStdString(display.name));
        sizes_->setText(AspectRatioPage::sizeText(display));
    }

private:
    SymbolView* symbol_;
    QLabel* name_;
    QLabel* sizes_;
};

AspectRatioSettingsView::AspectRatioSettingsView(AppModel& model, const AspectRatioPage& page,
                                                 QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , profile_(page.profile()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    // The build methods create the widgets that setPage writes to, so all three must run before
    // it. Their order is also the order of the blocks down the page.
    buildHeader(*column);
    buildDisplaysBox(*column);
    buildMenuBlock(*column);
    column->addStretch(1);
    setPage(page);
}

AspectRatioSettingsView::~AspectRatioSettingsView() = default;

void AspectRatioSettingsView::buildHeader(QVBoxLayout& page) {
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    // The ratio here is a placeholder, and the two labels start empty; setPage supplies the real
    // values before the constructor returns.
    silhouette_ = new DisplaySilhouette(16.0 / 9, QSize(122, 76), this);
    row->addWidget(silhouette_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    ratio_ = style::label(
        {}, style::monospacedDigits(style::withWeight(style::largeTitle(), QFont::Bold)), this);
    usage_ = style::secondaryLabel({}, style::body(), this);
    texts->addWidget(ratio_);
    texts->addWidget(usage_);
    row->addLayout(texts);
    row->addStretch(1);
    removeRatio_ = new QPushButton(settingsText("Remove ratio"), this);
    removeRatio_->setAutoDefault(false);
    style::setTextColour(*removeRatio_, style::red());
    style::nameForAccessibility(*removeRatio_);
    // Reads profile_ when pressed, so it removes the profile that the latest setPage call
    // delivered.
    connect(removeRatio_, &QPushButton::clicked, this,
            [this] { model_.removeAspectRatioProfile(profile_.id); });
    row->addWidget(removeRatio_);
    page.addLayout(row);
}

void AspectRatioSettingsView::buildDisplaysBox(QVBoxLayout& page) {
    auto* box = new SettingsGroupBox(0.035, 12, this);
    // The heading and noDisplays_ must stay the first two items of this layout. updateDisplays
    // keeps exactly two items when it lays out the rows again, so another fixed item here needs
    // that number changed too.
    displaysLayout_ = new QVBoxLayout(box);
    displaysLayout_->setContentsMargins(16, 16, 16, 16);
    displaysLayout_->setSpacing(10);
    displaysLayout_->addWidget(
        style::label(settingsText("Connected displays"), style::headline(), box));
    noDisplays_ = new QWidget(box);
    auto* line = new QHBoxLayout(noDisplays_);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(10);
    line->addWidget(new SymbolView("display", style::secondary(palette()), {18, 16}, noDisplays_));
    auto* ready = style::secondaryLabel(settingsText("This profile is ready and will be used "
                                                     "automatically when a matching display is "
                                                     "connected."),
                                        style::body(), noDisplays_);
    ready->setWordWrap(true);
    line->addWidget(ready, 1);
    displaysLayout_->addWidget(noDisplays_);
    page.addWidget(box);
}

void AspectRatioSettingsView::buildMenuBlock(QVBoxLayout& page) {
    // The heading line is the one fixed item of this layout, and updateMenuRows keeps one item
    // when it clears the rest.
    menuLayout_ = new QVBoxLayout;
    menuLayout_->setSpacing(14);
    auto* title = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(style::label(settingsText("Minimize-button menu"), style::headline(), this));
    texts->addWidget(style::secondaryLabel(
        settingsText("Every display with this ratio uses these layouts and section orders."),
        style::caption(), this));
    title->addLayout(texts);
    title->addStretch(1);
    addLayout_ = new QPushButton(style::symbolIcon("plus", style::primary(palette()), 14),
                                 settingsText("Add layout"), this);
    addLayout_->setAutoDefault(false);
    style::nameForAccessibility(*addLayout_);
    addMenu_ = new QMenu(this);
    // Opened without waiting for it to close: no nested event loop.
    connect(addLayout_, &QPushButton::clicked, this,
            [this] { addMenu_->popup(addLayout_->mapToGlobal(QPoint(0, addLayout_->height()))); });
    title->addWidget(addLayout_, 0, Qt::AlignTop);
    menuLayout_->addLayout(title);
    // The section titles are created here but not placed. updateMenuRows sets their text and puts
    // each above the first row of its section.
    for (auto*& sectionTitle : sectionTitles_) {
        sectionTitle =
            style::secondaryLabel({}, style::withWeight(style::caption(), QFont::DemiBold), this);
        sectionTitle->setContentsMargins(0, 4, 0, 0);
    }
    page.addLayout(menuLayout_);
}

QWidget* AspectRatioSettingsView::rowOf(const Uuid& gridID) const {
    return menuRows_.find(gridID);
}

// The single way new data reaches the widgets. It is safe to call with an unchanged page: texts
// are written again, while the add menu and the row layouts are compared first and left alone if
// they match.
void AspectRatioSettingsView::setPage(const AspectRatioPage& page) {
    profile_ = page.profile();
    silhouette_->setAspectRatio(page.aspectRatio());
    ratio_->setText(page.ratioText());
    usage_->setText(page.usageText());
    removeRatio_->setVisible(page.canRemoveProfile());
    updateDisplays(page);
    updateAddMenu(page);
    updateMenuRows(page);
}

void AspectRatioSettingsView::updateDisplays(const AspectRatioPage& page) {
    const auto& displays = page.displays();
    noDisplays_->setVisible(displays.empty());
    // The identifiers are collected in screen order because the rows that come back are paired
    // with the displays by position: rows[i] is filled from displays[i].
    std::vector<std::string> ids;
    for (const ConnectedDisplayInfo& display : displays) {
        ids.push_back(display.id);
    }
    const auto synced =
        displayRows_.sync(ids, [this](const std::string&) { return new DisplayRow(this); });
    const std::vector<DisplayRow*>& rows = synced.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Done on each refresh, before the layout test, since a display can change its name or
        // size while keeping its identifier and place.
        rows[i]->set(displays[i]);
    }
    // Laid out again only when the displays or their order change.
    if (!synced.reordered) {
        return;
    }
    // Dividers have no identifier to be matched by, so the old ones are all given up and new ones
    // made. Three displays need two dividers; one display needs none.
    for (QWidget* line : dividers_) {
        retire(line);
    }
    dividers_.clear();
    // Title and the empty line stay first; rows follow in screen order with a
    // divider between neighbours.
    takeFrom(*displaysLayout_, 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            dividers_.push_back(divider(this));
            displaysLayout_->addWidget(dividers_.back());
            dividers_.back()->show();
        }
        // Adding a row moves it from this view, its first parent, into the box that owns the
        // layout. A widget created while its parent is already on screen starts hidden, hence the
        // explicit show.
        displaysLayout_->addWidget(rows[i]);
        rows[i]->show();
    }
}

void AspectRatioSettingsView::updateAddMenu(const AspectRatioPage& page) {
    std::vector<Uuid> grids;
    for (const Grid& grid : page.availableToAdd()) {
        grids.push_back(grid.id);
    }
    // Rebuilt only when its contents change, and never while one of its
    // items is being handled: refreshes come on a later turn.
    if (grids == addMenuGrids_ && !addMenu_->actions().isEmpty()) {
        return;
    }
    addMenuGrids_ = grids;
    // Clearing deletes the actions the menu owns, and their connections go with them, so old
    // handlers do not pile up.
    addMenu_->clear();
    if (page.availableToAdd().empty()) {
        // A disabled item keeps the menu from opening empty and cannot be chosen.
        addMenu_->addAction(settingsText("All layouts are already included"))->setEnabled(false);
        return;
    }
    for (const Grid& grid : page.availableToAdd()) {
        // In menu text an ampersand marks a keyboard mnemonic, so a name that contains one has to
        // be escaped to appear as written.
        QAction* item =
            addMenu_->addAction(style::escapedMnemonics(QString::fromStdString(grid.name)));
        // The grid's identifier is copied because the loop variable refers into the page, which
        // need not outlive this call. The profile's identifier is read from profile_ when the item
        // is chosen.
        connect(item, &QAction::triggered, this,
                [this, id = grid.id] { model_.setPaletteGrid(id, true, profile_.id); });
    }
}

// Fills the rows in the order of page.rows(), and places rows and titles again only if needed.
void AspectRatioSettingsView::updateMenuRows(const AspectRatioPage& page) {
    std::vector<Uuid> ids;
    for (const auto& entry : page.rows()) {
        ids.push_back(entry.grid.id);
    }
    const auto synced =
        menuRows_.sync(ids, [this](const Uuid&) { return new MenuRow(model_, this); });
    const std::vector<MenuRow*>& rows = synced.rows;
    // The places of rows and section titles: laid out again only when they
    // change, so a refresh that changes no order moves nothing. The first
    // section's rows come first, so with the rows in the same order the
    // titles stand where they stood when that section keeps its size (an
    // edited grid can change sections without moving in the menu).
    const auto firstSection = static_cast<std::size_t>(
        std::count_if(page.rows().begin(), page.rows().end(), [](const auto& entry) {
            return entry.section == AspectRatioPage::Section::moveAndResize;
        }));
    // Example: rows A, B, C, D with A and B in the first section. If C is edited down to two
    // cells, the order stays the same but the count goes from 2 to 3, so the second title must
    // move from above C to above D.
    const bool relayout = synced.reordered || firstSection != shownFirstSection_;
    shownFirstSection_ = firstSection;
    if (relayout) {
        takeFrom(*menuLayout_, 1);
        // Both titles are hidden first and shown again only on meeting a row with index 0 of their
        // section. A section without rows has no such row, so its title stays hidden.
        for (QLabel* title : sectionTitles_) {
            title->hide();
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& entry = page.rows()[i];
        // The index restarts at 0 in each section, so this is true once per section that has rows,
        // just before its first row is added.
        if (relayout && entry.index == 0) {
            QLabel* title =
                sectionTitles_[entry.section == AspectRatioPage::Section::moveAndResize ? 0 : 1];
            title->setText(AspectRatioPage::sectionTitle(entry.section));
            menuLayout_->addWidget(title);
            title->show();
        }
        // Runs even when nothing is laid out again, because the default grid, the name or the
        // allowed actions can change while the order stays the same.
        rows[i]->set(entry, page);
        if (relayout) {
            menuLayout_->addWidget(rows[i]);
            rows[i]->show();
        }
    }
}

} // namespace marvolan
