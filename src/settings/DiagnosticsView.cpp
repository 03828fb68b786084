/*
 * Builds a settings page that is kept current along two separate paths. ShownRefresh gets the
 * model's change signal and runs refresh(), which updates the two checks and the mode picker. A
 * timer runs tick(), which takes a new log snapshot and passes it to the list model while the log
 * is open. The user's choices go through the controller, and the copy button uses the latest
 * snapshot instead of reading the log again.
 */
#include "settings/DiagnosticsView.h"

#include "model/AppModel.h"
#include "settings/LogListModel.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsText.h"
#include "settings/ShownRefresh.h"
#include "widgets/SettingsStyle.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace marvolan {

namespace style = SettingsStyle;
namespace form = SettingsForm;

namespace {

constexpr int kRefreshMilliseconds = 1000;

} // namespace

DiagnosticsView::DiagnosticsView(AppModel& model, MarvolanLogStore& log, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , controller_(model, log) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    QVBoxLayout* checks = form::addSection(*column, settingsText("Quick checks"), this);
    windowControl_ = new StatusLabel;
    checks->addWidget(
        form::labelledRow(settingsText("Move and resize windows"), windowControl_, this));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the palette's foreground colour, so the text colour sets the
    // colour of the separator.
    style::setTextColour(*line, style::tertiary(line->palette()));
    checks->addWidget(line);
    sync_ = new StatusLabel;
    checks->addWidget(form::labelledRow(settingsText("Sync folder"), sync_, this));

    QVBoxLayout* compatibility = form::addSection(
        *column, settingsText("Compatibility for Chrome, Slack and other complex apps"), this);
    mode_ = new QComboBox;
    // Items are added in list order, so an index of the picker means the same to modeIndex and
    // chooseMode.
    for (const auto& [mode, text] : DiagnosticsController::modeChoices()) {
        mode_->addItem(text);
    }
    compatibility->addWidget(form::labelledRow(settingsText("Enhanced UI handling"), mode_, this));
    compatibility->addWidget(form::caption(
        settingsText("Leave this on Recommended unless a specific app refuses to move. Marvolan "
                     "restores the accessibility setting immediately after each placement."),
        this));
    // QComboBox emits activated for the user's choice but not for setCurrentIndex, so refresh()
    // cannot write the mode back through here.
    connect(mode_, &QComboBox::activated, this,
            [this](int index) { controller_.chooseMode(index); });

    auto* support = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(style::label(settingsText("Support report"), style::headline(), this));
    texts->addWidget(form::caption(settingsText("Contains Marvolan actions and errors, never "
                                                "window contents or keystrokes."),
                                   this));
    support->addLayout(texts, 1);
    copy_ = style::prominentButton(settingsText("Copy support report"), this);
    logButton_ = new QPushButton(settingsText("Show log"), this);
    for (QPushButton* button : {copy_, logButton_}) {
        // Without this, a button inside a dialog could be pressed by the Enter key.
        button->setAutoDefault(false);
        support->addWidget(button);
    }
    column->addSpacing(10);
    column->addLayout(support);
    connect(copy_, &QPushButton::clicked, this, [this] { copyDiagnostics(); });
    connect(logButton_, &QPushButton::clicked, this, [this] { showLog(!controller_.showsLog); });

    rows_ = new LogListModel(this);
    list_ = new QListView(this);
    list_->setModel(rows_);
    // The view measures one row and uses its size for the rest, which keeps a long log cheap to
    // lay out but needs rows of equal height.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setSpacing(2);
    list_->setMinimumHeight(280);
    list_->setAccessibleName(settingsText("Log"));
    list_->setBackgroundRole(QPalette::Base);
    list_->hide();
    // Rows are selectable; Ctrl+C copies the selected ones, top to bottom.
    auto* copyRows = new QShortcut(QKeySequence::Copy, list_);
    // The shortcut works only while the list itself has the focus, so Ctrl+C elsewhere on the page
    // keeps its own meaning.
    copyRows->setContext(Qt::WidgetShortcut);
    connect(copyRows, &QShortcut::activated, this, [this] {
        QModelIndexList selected = list_->selectionModel()->selectedRows();
        // The selection model promises no order. If row 5 is selected before row 2, sorting still
        // puts row 2 first in the copied text.
        std::sort(selected.begin(), selected.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        QStringList lines;
        for (const QModelIndex& index : selected) {
            lines << index.data(Qt::DisplayRole).toString();
        }
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')), QClipboard::Clipboard);
    });
    column->addWidget(list_, 1);
    // While the list is hidden, this spacer takes the spare height and keeps the sections at the
    // top. Once the list is shown, its stretch of 1 wins over the 0 here.
    column->addStretch(0);

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    // The callback uses the status labels and the picker, so they have to exist before the
    // follower does.
    follower_ = new ShownRefresh(*this, model_.changed, [this] { refresh(); });
    refresh();
}

DiagnosticsView::~DiagnosticsView() = default;

void DiagnosticsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tick(); // the first snapshot as soon as the page appears
    timer_->start();
}

void DiagnosticsView::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

bool DiagnosticsView::isTicking() const {
    return timer_->isActive();
}

bool DiagnosticsView::isFollowingModel() const {
    return follower_->isFollowing();
}

void DiagnosticsView::refreshNow() {
    follower_->refreshNow();
}

// The snapshot is taken even with the log closed, because the support report is made from it. The
// rows are skipped then; showLog brings them up to date.
void DiagnosticsView::tick() {
    controller_.takeSnapshot();
    if (controller_.showsLog) {
        rows_->update(controller_.entries());
    }
}

void DiagnosticsView::showLog(bool shown) {
    controller_.showsLog = shown;
    logButton_->setText(shown ? settingsText("Hide log") : settingsText("Show log"));
    // Ticks did not update the rows while the log was closed, so they are filled before the list
    // becomes visible and no old lines appear.
    if (shown) {
        rows_->update(controller_.entries());
    }
    list_->setVisible(shown);
}

void DiagnosticsView::copyDiagnostics() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    // Names the ordinary clipboard, so the separate mouse selection on X11 is left as it is.
    clipboard->setText(controller_.supportReport(), QClipboard::Clipboard);
}

void DiagnosticsView::refresh() {
    windowControl_->set(controller_.windowControl());
    sync_->set(controller_.syncCheck());
    // The picker is left alone when it already shows the model's mode. Otherwise the blocker keeps
    // its change signals quiet, since this is not a choice by the user.
    if (mode_->currentIndex() != controller_.modeIndex()) {
        const QSignalBlocker quiet(mode_);
        mode_->setCurrentIndex(controller_.modeIndex());
    }
}

} // namespace marvolan
