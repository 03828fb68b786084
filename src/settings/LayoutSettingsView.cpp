/*
 * Draws a page of saved window sets and recently detected arrangements from the model, and passes
 * clicks, switch changes and the typed name to a WindowSetsController. The constructor builds the
 * fixed widgets once; after that refresh() compares the model's lists with the copies last drawn
 * and redraws those that differ. Boxes and rows are matched to layouts by id and keep a copy of
 * their layout, which their handlers read at the moment of a click. Saved sets may be drawn over
 * several event-loop turns, so a refresh can end partway and schedule another to carry on.
 */
#include "settings/LayoutSettingsView.h"

#include "model/AppModel.h"
#include "settings/SettingsText.h"
#include "settings/ShownRefresh.h"
#include "widgets/SettingsStyle.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace marvolan {

namespace style = SettingsStyle;

namespace {

// More than a screenful; the rest follows on later turns.
constexpr std::size_t kBoxesPerTurn = 8;

// A step number on a blue disc.
class StepNumber : public QWidget {
public:
    StepNumber(int number, QWidget* parent)
        : QWidget(parent)
        , number_(number) {
        // The fixed square keeps the ellipse drawn into rect() a circle, whatever the layout
        // around it does.
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::blue());
        painter.drawEllipse(QRectF(rect()));
        // The pen was switched off so that the disc has no outline; text is drawn with the pen, so
        // it has to be set again before drawText.
        painter.setPen(Qt::white);
        painter.setFont(style::withWeight(style::caption(), QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, settingsText("%1", number_));
    }

private:
    int number_;
};

QWidget* instruction(int number, const QString& text, QWidget* parent) {
    auto* step = new QWidget(parent);
    auto* row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(new StepNumber(number, step));
    row->addWidget(style::label(text, style::withWeight(style::caption(), QFont::Medium), step));
    // The number is painted rather than held in a label, so the step as a whole carries the spoken
    // text, without the number.
    step->setAccessibleName(text);
    return step;
}

QCheckBox* toggle(const char* english, QWidget* parent) {
    return new QCheckBox(settingsText(english), parent);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The handlers capture the controller by reference, so it has to outlive any use of the box. They
// read drawn_ when they fire, not when they are connected, so one box can be handed another
// version of its layout through set() without reconnecting anything.
LayoutSettingsView::SetBox::SetBox(WindowSetsController& controller, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* plate = new SettingsGroupBox(0.05, 8, this);
    outer->addWidget(plate);
    auto* column = new QVBoxLayout(plate);
    column->setContentsMargins(12, 4 + 8, 12, 10);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = style::label({}, style::headline(), plate);
    summary_ = style::secondaryLabel({}, style::caption(), plate);
    texts->addWidget(name_);
    texts->addWidget(summary_);
    header->addLayout(texts);
    header->addStretch(1);
    putBack_ = style::prominentButton(settingsText("Put windows back"), plate);
    header->addWidget(putBack_);
    column->addLayout(header);
    column->addWidget(divider(plate));
    displayChange_ = toggle("Restore when displays are connected or disconnected", plate);
    wake_ = toggle("Restore after this computer wakes", plate);
    openMissing_ = toggle("Open apps that are not running", plate);
    column->addWidget(displayChange_);
    column->addWidget(wake_);
    column->addWidget(openMissing_);

    // Putting back hands over the whole drawn layout, while the switches below send just its id
    // and the new state.
    connect(putBack_, &QPushButton::clicked, this,
            [this, &controller] { controller.putBack(drawn_); });
    // toggled also fires when code changes the check state, which is why set() blocks signals
    // around setChecked.
    connect(displayChange_, &QCheckBox::toggled, this,
            [this, &controller](bool on) { controller.setRestoreOnDisplayChange(drawn_.id, on); });
    connect(wake_, &QCheckBox::toggled, this,
            [this, &controller](bool on) { controller.setRestoreOnWake(drawn_.id, on); });
    connect(openMissing_, &QCheckBox::toggled, this,
            [this, &controller](bool on) { controller.setOpenMissingApps(drawn_.id, on); });
}

// Replaces drawn_ first, so the handlers and the visible text refer to the same layout from here
// on.
void LayoutSettingsView::SetBox::set(const Layout& layout) {
    drawn_ = layout;
    const QString name = QString::fromStdString(layout.name);
    name_->setText(name);
    summary_->setText(WindowSetsController::summary(layout));
    // The visible caption is the same in all boxes, so the set's name is added for screen readers:
    // a set called Work gives "Put windows back Work".
    putBack_->setAccessibleName(settingsText("Put windows back") + QLatin1Char(' ') + name);
    // Without the blockers, a setChecked that changes the state would emit toggled and send the
    // model's own value back through the controller. They last until the end of the function, so
    // they have to be declared before the three setChecked calls.
    const QSignalBlocker quietDisplay(displayChange_);
    const QSignalBlocker quietWake(wake_);
    const QSignalBlocker quietOpen(openMissing_);
    displayChange_->setChecked(layout.applyOnDisplayChange);
    wake_->setChecked(layout.applyOnWake);
    openMissing_->setChecked(layout.launchMissingApps);
}

LayoutSettingsView::RecentRow::RecentRow(WindowSetsController& controller, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    name_ = style::label({}, style::body(), this);
    row->addWidget(name_);
    row->addStretch(1);
    restore_ = new QPushButton(settingsText("Restore"), this);
    // Inside a QDialog push buttons are auto-default, and Enter pressed in a field could then
    // trigger one; this keeps a row's button out of that.
    restore_->setAutoDefault(false);
    row->addWidget(restore_);
    connect(restore_, &QPushButton::clicked, this,
            [this, &controller] { controller.putBack(drawn_); });
}

void LayoutSettingsView::RecentRow::set(const Layout& layout) {
    drawn_ = layout;
    name_->setText(QString::fromStdString(layout.name));
    restore_->setAccessibleName(settingsText("Restore") + QLatin1Char(' ') + name_->text());
}

LayoutSettingsView::LayoutSettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , controller_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    stack->addWidget(buildSteps());
    stack->addWidget(buildSaveBox());
    auto* caption = style::secondaryLabel(
        settingsText("A saved window set remembers which app belongs in which menu region on "
                     "the visible workspace. It does not change your minimize-button menu."),
        style::caption(), this);
    caption->setWordWrap(true);
    stack->addWidget(caption);

    empty_ = new EmptyStateView("square.grid.2x2", settingsText("No saved window sets"),
                                settingsText("Arrange a few windows, enter a name above, then "
                                             "save them."),
                                this);
    empty_->setMinimumHeight(210);
    stack->addWidget(empty_);
    // A nested layout reserves the place between the empty state and the recent arrangements, so
    // boxes added later land there and not at the bottom of the page.
    setColumn_ = new QVBoxLayout;
    setColumn_->setSpacing(18);
    stack->addLayout(setColumn_);
    stack->addWidget(buildRecent());

    // Follows the model while shown.
    refresh_ = new ShownRefresh(*this, model_.changed, [this] { refresh(); });
    // The first fill has to come last: it uses the widgets and layouts built above, and
    // refreshSets() may call refresh_->schedule(), which needs refresh_ to be set.
    refresh();
}

LayoutSettingsView::~LayoutSettingsView() = default;

QWidget* LayoutSettingsView::buildSteps() {
    auto* steps = new QWidget(this);
    auto* row = new QHBoxLayout(steps);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto chevron = [&] {
        row->addWidget(
            new SymbolView("chevron.right", style::tertiary(palette()), {12, 12}, steps));
    };
    row->addWidget(instruction(1, settingsText("Arrange windows"), steps), 1, Qt::AlignCenter);
    chevron();
    row->addWidget(instruction(2, settingsText("Name the set"), steps), 1, Qt::AlignCenter);
    chevron();
    row->addWidget(instruction(3, settingsText("Restore later"), steps), 1, Qt::AlignCenter);
    return steps;
}

QWidget* LayoutSettingsView::buildSaveBox() {
    auto* plate = new SettingsGroupBox(0.05, 8, this);
    auto* column = new QVBoxLayout(plate);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(5);
    column->addWidget(style::label(settingsText("Save what is on screen now"),
                                   style::withWeight(style::body(), QFont::DemiBold), plate));
    auto* row = new QHBoxLayout;
    // The controller's name is copied into the field once, here. From then on text flows from the
    // field to the controller, so a refresh can't disturb what is being typed.
    name_ = new QLineEdit(QString::fromStdString(controller_.name), plate);
    name_->setPlaceholderText(settingsText("For example: Work, Writing or Morning"));
    name_->setAccessibleName(settingsText("Window set name"));
    // textEdited reports typing by the user and not setText() from code. It keeps controller_.name
    // current, which matters because save() is called without arguments.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.name = text.toStdString(); });
    row->addWidget(name_, 1);
    save_ = style::prominentButton(settingsText("Save current windows"), plate);
    connect(save_, &QPushButton::clicked, this, [this] { controller_.save(); });
    row->addWidget(save_);
    column->addLayout(row);
    return plate;
}

QWidget* LayoutSettingsView::buildRecent() {
    recent_ = new QWidget(this);
    auto* column = new QVBoxLayout(recent_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    disclosure_ = new QToolButton(recent_);
    disclosure_->setText(settingsText("Recently detected arrangements"));
    disclosure_->setAccessibleName(disclosure_->text());
    disclosure_->setCheckable(true);
    disclosure_->setChecked(false);
    disclosure_->setAutoRaise(true);
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setArrowType(Qt::RightArrow);
    column->addWidget(disclosure_, 0, Qt::AlignLeft);
    recentList_ = new QWidget(recent_);
    recentColumn_ = new QVBoxLayout(recentList_);
    recentColumn_->setContentsMargins(20, 0, 0, 0);
    recentColumn_->setSpacing(0);
    // Matches the unchecked button by hand, since the toggled handler is connected below and has
    // not run yet.
    recentList_->hide();
    column->addWidget(recentList_);
    // The open state lives in the button and in the visibility of recentList_. Refreshes touch the
    // rows and the outer recent_ widget instead, so an open list stays open across them.
    connect(disclosure_, &QToolButton::toggled, this, [this](bool open) {
        disclosure_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        recentList_->setVisible(open);
    });
    return recent_;
}

void LayoutSettingsView::refreshNow() {
    refresh_->refreshNow();
}

// Compares by value, so a model change that leaves both lists equal to the drawn copies touches no
// widgets. drawn_ forces the first pass even when both lists are empty, so that the empty state
// and the recent section get their visibility. setsComplete_ lets a follow-up turn through
// although the model has not changed since.
void LayoutSettingsView::refresh() {
    if (!drawn_ || !setsComplete_ || *model_.layouts != shownSets_) {
        refreshSets();
    }
    if (!drawn_ || *model_.recentArrangements != shownRecent_) {
        refreshRecent();
    }
    drawn_ = true;
}

namespace {

// The ids in order, each once (a synced file may repeat one).
std::vector<Uuid> distinctIDs(const std::vector<Layout>& sets) {
    // Widgets are keyed by id, so a repeat must not ask for a second one: layouts with ids A, B, A
    // give A, B. The search is linear for each layout, which suits short lists.
    std::vector<Uuid> ids;
    for (const Layout& set : sets) {
        if (std::find(ids.begin(), ids.end(), set.id) == ids.end()) {
            ids.push_back(set.id);
        }
    }
    return ids;
}

// The id must occur in sets, as the result of find_if is dereferenced unchecked; callers pass ids
// taken from the same vector. Where an id repeats, the first layout is the one shown. The
// reference points into sets and is valid as long as that vector is unchanged.
const Layout& firstWithID(const std::vector<Layout>& sets, const Uuid& id) {
    return *std::find_if(sets.begin(), sets.end(), [&](const Layout& set) { return set.id == id; });
}

} // namespace

void LayoutSettingsView::refreshSets() {
    // The full list is copied even when just some of its boxes get drawn below, so comparing it
    // with the model can't tell whether boxes are still due; setsComplete_ records that.
    shownSets_ = *model_.layouts;
    std::vector<Uuid> ids = distinctIDs(shownSets_);
    // Counts distinct ids, not layouts. With ids A, B, A the count is 2; measured against the 3
    // layouts, the page would never count as complete and would keep scheduling itself.
    const std::size_t count = ids.size();
    // Cuts the list to its leading part for this turn. If 8 of 20 ids remain, 8 differs from 20,
    // so setsComplete_ becomes false and another refresh is queued.
    ids.resize(boxes_.affordablePrefix(ids, kBoxesPerTurn));
    setsComplete_ = ids.size() == count;
    if (!setsComplete_) {
        refresh_->schedule(); // the rest on the next turns
    }
    const auto synced =
        boxes_.sync(ids, [this](const Uuid&) { return new SetBox(controller_, this); });
    // Refers into synced, which therefore has to stay alive through the loop. The loop relies on
    // boxes[i] belonging to ids[i].
    const std::vector<SetBox*>& boxes = synced.rows;
    takeFrom(*setColumn_, 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->set(firstWithID(shownSets_, ids[i]));
        setColumn_->addWidget(boxes[i]);
        boxes[i]->show();
    }
    // Asks the full list and not the shortened ids, so a partial pass never decides whether the
    // page looks empty.
    empty_->setVisible(shownSets_.empty());
}

// Draws the whole list in one turn, unlike refreshSets(), so it needs no completeness flag.
void LayoutSettingsView::refreshRecent() {
    shownRecent_ = *model_.recentArrangements;
    const std::vector<Uuid> ids = distinctIDs(shownRecent_);
    const auto synced = recentRows_.sync(
        ids, [this](const Uuid&) { return new RecentRow(controller_, recentList_); });
    const std::vector<RecentRow*>& rows = synced.rows;
    takeFrom(*recentColumn_, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i]->set(firstWithID(shownRecent_, ids[i]));
        recentColumn_->addWidget(rows[i]);
        // Clears the row's own hidden state; while the disclosure is closed, the hidden
        // recentList_ still keeps it off the screen.
        rows[i]->show();
    }
    // Hides the disclosure button along with its list when there is nothing to offer.
    recent_->setVisible(!shownRecent_.empty());
}

} // namespace marvolan
