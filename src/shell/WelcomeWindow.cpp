/*
 * Builds the guide's window, a stack of four pages between a step indicator and a row of buttons,
 * and keeps it in line with the guide and the model. Presses go to the guide or through it to the
 * model; nothing here decides the next step. The answer comes back through two subscriptions that
 * end in refresh(), at once for the guide and queued for the model. refresh() sets every changing
 * part from the current state, so it needs all pages and buttons to exist. Show and hide events
 * tell the guide when it appears and disappears, and together with the state they decide whether
 * the illustration swings.
 */
#include "shell/WelcomeWindow.h"

#include "core/DisplayDescriptor.h"
#include "widgets/SettingsStyle.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace marvolan {

namespace {

using namespace WelcomeGuideFlow;

// The window's width less its margins.
constexpr int kContentWidth = WelcomeWindow::kWidth - 2 * 36;

QFont titleFont() {
    QFont font = SettingsStyle::withWeight(SettingsStyle::body(), QFont::DemiBold);
    font.setPixelSize(28);
    return font;
}

// A wrapped label asks for little width and the height of one guess; give
// it its measure, and the height its lines take in it, before it is laid out.
// A label still without text has no height for a width (-1): it takes none
// until its text comes and it is fitted again.
void fitWrapped(QLabel& label, int width) {
    label.setWordWrap(true);
    label.setFixedWidth(width);
    label.setMinimumHeight(std::max(0, label.heightForWidth(width)));
}

// The width is capped at the content width, 680 - 72 = 608, so a measure of 600 or less is taken
// as given. The label has no parent until a layout adopts it.
QLabel* centredLabel(const QString& text, const QFont& font, int maximumWidth, bool secondary) {
    QLabel* label =
        secondary ? SettingsStyle::secondaryLabel(text, font) : SettingsStyle::label(text, font);
    label->setAlignment(Qt::AlignHCenter);
    fitWrapped(*label, std::min(maximumWidth, kContentWidth));
    return label;
}

// The layout is installed on the page, so widgets added to it become the page's children and are
// deleted with it.
QVBoxLayout* stepLayout(QWidget* page, int spacing) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return layout;
}

void addCentred(QVBoxLayout* layout, QWidget* widget) {
    layout->addWidget(widget, 0, Qt::AlignHCenter);
}

// The four capsules above the steps: the current one long, the reached ones
// in the accent colour.
class StepIndicator final : public QWidget {
public:
    // Room for one long and three short capsules with three gaps: 38 + 48 + 24 = 110. This stays
    // right at every step, as exactly one capsule is long.
    explicit StepIndicator(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(38 + 3 * 16 + 3 * 8, 6);
    }
    void setStep(int step) {
        if (step != step_) {
            step_ = step;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        double x = 0;
        const int current = std::min(step_, kReadyStep);
        for (int index = 0; index < kStepCount; ++index) {
            // At step 1 the capsules start at 0, 24, 70 and 94, and the last one ends at 110, the
            // widget's full width.
            const double width = index == current ? 38 : 16;
            QColor fill = index <= current ? SettingsStyle::accent(palette())
                                           : SettingsStyle::secondary(palette());
            // Steps not yet reached are drawn in the secondary colour at a fifth of its opacity.
            if (index > current) {
                fill.setAlphaF(0.2);
            }
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(x, 0, width, 6), 3, 3);
            x += width + 8;
        }
    }

private:
    int step_ = 0;
};

// A starting-grid card: the grid's miniature and its name on a rounded
// plate, tinted while the grid is the active one.
class GridCard final : public QAbstractButton {
public:
    GridCard(const Grid& grid, QWidget* parent)
        : QAbstractButton(parent) {
        // Checkable so that the card can carry the highlight and report it to assistive
        // technology; nextCheckState() below keeps a click from changing it.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        auto* preview = new OnboardingGridPreview(QSize(122, 72), this);
        preview->setGrid(grid);
        layout->addWidget(preview, 0, Qt::AlignHCenter);
        const QString name = QString::fromStdString(grid.name);
        QLabel* title = SettingsStyle::label(QString(), SettingsStyle::headline(), this);
        // Shortened to the preview's 122 pixels, measured in the label's own font, which is why
        // the label is made empty first. The accessible name below keeps the full name.
        title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, 122));
        title->setAlignment(Qt::AlignHCenter);
        // Presses on the name go to the card beneath it.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(title, 0, Qt::AlignHCenter);
        setAccessibleName(tr("Use %1 as the starting grid").arg(name));
    }

    // A press chooses; the model's answer decides the highlight.
    void nextCheckState() override {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = isChecked() ? SettingsStyle::accent(palette(), 0.16)
                                        : SettingsStyle::primary(palette(), 0.04);
        painter.fillPath(SettingsStyle::continuousRoundedRect(QRectF(rect()), 14), fill);
    }
};

} // namespace

// The guide stores plain references to the model and the motion preference. motion_ keeps the
// preference alive for it, must not be null, and has to be initialised before guide_, whose
// initialiser dereferences it. The model has to outlive the window.
WelcomeWindow::WelcomeWindow(AppModel& model, std::shared_ptr<const MotionPreference> motion,
                             WelcomeGuide::Callbacks callbacks, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , motion_(std::move(motion))
    , guide_(std::make_unique<WelcomeGuide>(model, *motion_, std::move(callbacks))) {
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(tr("Welcome to Marvolan"));
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(24);
    indicator_ = new StepIndicator(this);
    column->addWidget(indicator_, 0, Qt::AlignHCenter);
    steps_ = new QStackedWidget(this);
    // The order of the pages must follow the step constants, because showStep() uses the step
    // number as the page index.
    steps_->addWidget(makePermissionStep());
    steps_->addWidget(makeDisplayStep());
    steps_->addWidget(makeTryStep());
    steps_->addWidget(makeReadyStep());
    column->addWidget(steps_, 1);
    auto* footer = new QHBoxLayout();
    makeFooter(*footer);
    column->addLayout(footer);

    // Created here but started and stopped by refreshIllustration() alone.
    swing_ = new QVariantAnimation(this);
    // One period swings out and back; each half eases in and out.
    swing_->setStartValue(0.0);
    swing_->setEndValue(1.0);
    swing_->setDuration(2 * kIllustrationMilliseconds);
    // Loops until stopped.
    swing_->setLoopCount(-1);
    connect(swing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        // Folds the linear 0 to 1 into a rise and a fall: t = 0.25 and t = 0.75 both give 0.5, the
        // first on the way out, the second on the way back. It ends at 0, where the next loop
        // begins, so there is no jump. Each half lasts 1600 ms.
        const double half = t < 0.5 ? 2 * t : 2 - 2 * t;
        illustration_->setProgress(QEasingCurve(QEasingCurve::InOutSine).valueForProgress(half));
    });

    // Model changes are queued because a card's click can cause them. Guide changes are shown at
    // once, so the new page is up before the guide runs the step's effect.
    modelWatch_ = model.changed.subscribe([this] { scheduleRefresh(); });
    guideWatch_ = guide_->changed.subscribe([this] { refresh(); });
    // Fills in the texts, the cards and the visible buttons, which the page builders leave open.
    refresh();
}

// The subscriptions go first, so that no signal can reach refresh() while the members and child
// widgets are being torn down.
WelcomeWindow::~WelcomeWindow() {
    modelWatch_.reset();
    guideWatch_.reset();
}

// Builds the parts for every state of this step; refresh() then shows either the green row or the
// waiting caption, and adds the help box after a failed check.
QWidget* WelcomeWindow::makePermissionStep() {
    auto* page = new QWidget();
    QVBoxLayout* layout = stepLayout(page, 22);
    illustration_ = new WindowPermissionPreview(page);
    illustration_->setAccessibleName(QString());
    addCentred(layout, illustration_);
    addCentred(layout,
               centredLabel(tr("Let Marvolan arrange your windows"), titleFont(), 600, false));
    addCentred(layout,
               centredLabel(tr("Marvolan moves and resizes windows through an X11 window manager "
                               "that follows the EWMH conventions; Wayland windows cannot be "
                               "moved. It does not read your screen or record your input."),
                            SettingsStyle::body(), 500, true));

    // Symbol and text share one widget, so that a single setVisible() through trustedLabel_ hides
    // both.
    auto* trusted = new QWidget(page);
    auto* trustedRow = new QHBoxLayout(trusted);
    trustedRow->setContentsMargins(0, 0, 0, 0);
    trustedRow->setSpacing(6);
    trustedRow->addWidget(
        new SymbolView("checkmark.circle.fill", SettingsStyle::green(), QSize(18, 18), trusted));
    QLabel* trustedText =
        SettingsStyle::label(tr("An X11 window manager is running"), SettingsStyle::headline());
    SettingsStyle::setTextColour(*trustedText, SettingsStyle::green());
    trustedRow->addWidget(trustedText);
    trustedLabel_ = trusted;
    addCentred(layout, trusted);

    waitingCaption_ = SettingsStyle::label(tr("Marvolan continues as soon as a window manager is "
                                              "running. You do not need to relaunch it."),
                                           SettingsStyle::caption());
    SettingsStyle::setTextColour(*waitingCaption_, SettingsStyle::tertiary(palette()));
    fitWrapped(*waitingCaption_, 500);
    waitingCaption_->setAlignment(Qt::AlignHCenter);
    addCentred(layout, waitingCaption_);

    // Groups the help text with the reveal button. The button also has a visibility of its own,
    // for systems where no file manager can show the program.
    helpBox_ = new QWidget(page);
    helpBox_->setMaximumWidth(500);
    auto* help = new QVBoxLayout(helpBox_);
    help->setContentsMargins(0, 0, 0, 0);
    help->setSpacing(8);
    QLabel* helpText = centredLabel(tr("Marvolan still finds no X11 window manager on this "
                                       "display. Log in to an X11 session, or start a window "
                                       "manager that follows the EWMH conventions, then click "
                                       "Check Again."),
                                    SettingsStyle::caption(), 500, false);
    helpText->setObjectName(QStringLiteral("permission-help"));
    SettingsStyle::setTextColour(*helpText, SettingsStyle::orange());
    help->addWidget(helpText, 0, Qt::AlignHCenter);
    revealButton_ =
        SettingsStyle::linkButton(tr("Show This Copy of Marvolan in the File Manager"), helpBox_);
    connect(revealButton_, &QPushButton::clicked, this, [this] { guide_->revealApplication(); });
    help->addWidget(revealButton_, 0, Qt::AlignHCenter);
    addCentred(layout, helpBox_);
    layout->addStretch();
    return page;
}

QWidget* WelcomeWindow::makeDisplayStep() {
    auto* page = new QWidget();
    QVBoxLayout* layout = stepLayout(page, 18);
    addCentred(layout, new SymbolView("display", SettingsStyle::blue(), QSize(48, 48), page));
    addCentred(layout, centredLabel(tr("Layouts for this display"), titleFont(), 600, false));
    // Still empty, so it gets no height here; refresh() sets the text and fits the label again.
    classification_ = centredLabel(QString(), SettingsStyle::body(), 560, true);
    addCentred(layout, classification_);

    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumWidth(620);
    scroll->setWidgetResizable(true);
    // The cards scroll sideways only. With the vertical bar off, the area must be tall enough by
    // itself, hence the minimum height below.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cardRow_ = new QWidget(scroll);
    cardLayout_ = new QHBoxLayout(cardRow_);
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(12);
    // The stretch after the cards keeps them to the left. refreshCards() removes it along with the
    // cards and adds a new one.
    cardLayout_->addStretch();
    scroll->setWidget(cardRow_);
    // 146 in all. The first three numbers repeat GridCard's preview height, its two margins of 12
    // and its spacing, and must follow them if they change; the other 40 leave room for the name
    // and a horizontal scroll bar.
    scroll->setMinimumHeight(72 + 24 + 10 + 24 + 16);
    layout->addWidget(scroll);
    layout->addStretch();
    return page;
}

// The preview and the message start empty; refresh() fills them from the model's active grid and
// last action, so a shape chosen in a practice window can show up here.
QWidget* WelcomeWindow::makeTryStep() {
    auto* page = new QWidget();
    QVBoxLayout* layout = stepLayout(page, 20);
    activePreview_ = new OnboardingGridPreview(QSize(390, 170), page);
    addCentred(layout, activePreview_);
    addCentred(layout,
               centredLabel(tr("Try the minimize-button palette"), titleFont(), 600, false));
    addCentred(layout, centredLabel(tr("Three practice windows are open behind this guide. Rest "
                                       "the pointer on a minimize button, then choose any shape. "
                                       "Normal window dragging remains unchanged."),
                                    SettingsStyle::body(), 520, true));
    message_ = SettingsStyle::secondaryLabel(QString(), SettingsStyle::caption());
    message_->setObjectName(QStringLiteral("last-action-message"));
    addCentred(layout, message_);
    layout->addStretch();
    return page;
}

QWidget* WelcomeWindow::makeReadyStep() {
    auto* page = new QWidget();
    QVBoxLayout* layout = stepLayout(page, 20);
    addCentred(layout,
               new SymbolView("menubar.rectangle", SettingsStyle::blue(), QSize(48, 48), page));
    addCentred(layout, centredLabel(tr("Keep Marvolan ready"), titleFont(), 600, false));
    addCentred(layout, centredLabel(tr("Choose what should happen on this computer. You can "
                                       "change both choices later in General settings."),
                                    SettingsStyle::body(), 500, false));

    auto* box = new SettingsGroupBox(0.045, 16, page);
    box->setMaximumWidth(540);
    auto* toggles = new QVBoxLayout(box);
    toggles->setContentsMargins(18, 18, 18, 18);
    toggles->setSpacing(16);
    // Makes a check box with its explanation below and adds the pair to the box. The explanation
    // is also the accessible description, because the label is a separate widget.
    const auto toggle = [&](const QString& title, const QString& caption) {
        auto* row = new QVBoxLayout();
        row->setSpacing(3);
        auto* check = new QCheckBox(title, box);
        check->setFont(SettingsStyle::headline());
        check->setAccessibleDescription(caption);
        row->addWidget(check);
        QLabel* text = SettingsStyle::secondaryLabel(caption, SettingsStyle::caption(), box);
        // Indents the explanation by the style's indicator width plus 6, to bring it under the
        // title instead of under the tick box.
        text->setIndent(check->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6);
        // 504 wide: the box's 540 less its side margins of 18.
        fitWrapped(*text, 540 - 2 * 18);
        row->addWidget(text);
        toggles->addLayout(row);
        return check;
    };
    launchAtLogin_ = toggle(tr("Start Marvolan when I log in"),
                            tr("The minimize-button palette is ready before you arrange your "
                               "first window."));
    sync_ = toggle(tr("Keep my setup in sync through the sync folder"),
                   tr("Custom grids, display groups, layouts and preferences stay the same on "
                      "your other computers."));
    // Only the user's clicks reach the model: a refresh sets the boxes with
    // their signals blocked.
    connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        guide_->setLaunchAtLogin(on);
        // A refusal may leave the model's value as it was, with no change to announce, so the
        // refresh is requested here. It is queued and runs after the click has been handled.
        scheduleRefresh(); // shows what the model reports, also when it refused
    });
    connect(sync_, &QCheckBox::toggled, this, [this](bool on) { guide_->setSyncEnabled(on); });
    addCentred(layout, box);
    addCentred(layout, centredLabel(tr("No keyboard shortcuts are required. You can use Marvolan "
                                       "entirely from the minimize button and configure "
                                       "shortcuts later."),
                                    SettingsStyle::caption(), 520, true));
    layout->addStretch();
    return page;
}

// Makes the buttons of all steps once. refresh() shows those that fit the step, and hidden ones
// take no space in the row. The stretch keeps Back on the left and the others on the right.
void WelcomeWindow::makeFooter(QHBoxLayout& footer) {
    back_ = new QPushButton(tr("Back"), this);
    back_->setAutoDefault(false);
    connect(back_, &QPushButton::clicked, this, [this] { guide_->back(); });
    footer.addWidget(back_);
    footer.addStretch();
    setUpLater_ = new QPushButton(tr("Set Up Later"), this);
    setUpLater_->setAutoDefault(false);
    connect(setUpLater_, &QPushButton::clicked, this, [this] { guide_->setUpLater(); });
    footer.addWidget(setUpLater_);
    check_ = SettingsStyle::prominentButton(tr("Check Again"), this);
    connect(check_, &QPushButton::clicked, this, [this] { guide_->checkAgain(); });
    footer.addWidget(check_);
    continue_ = SettingsStyle::prominentButton(tr("Continue"), this);
    connect(continue_, &QPushButton::clicked, this, [this] { guide_->continueOn(); });
    footer.addWidget(continue_);
    finish_ = SettingsStyle::prominentButton(tr("Start using Marvolan"), this);
    connect(finish_, &QPushButton::clicked, this, [this] { guide_->finish(); });
    footer.addWidget(finish_);
}

// Merges a burst of changes into one refresh: while one is queued, further calls return at once.
// With `this` as the timer's context, a queued refresh is dropped if the window is destroyed
// first.
void WelcomeWindow::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    // Queued: a card's own click must not rebuild the row under it.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change arriving during it queues another one
        // instead of being lost.
        refreshPending_ = false;
        refresh();
    });
}

// Brings the whole window in line with the guide and the model, and can be repeated at any time.
// The order matters in places: the step is shown first because refreshIllustration() reads
// shownStep_, and the first step's parts are shown or hidden before the height is taken, since
// hidden parts need none.
void WelcomeWindow::refresh() {
    AppModel& model = guide_->model();
    const int step = std::min(guide_->step(), kReadyStep);
    const bool trusted = *model.isAccessibilityTrusted;
    static_cast<StepIndicator*>(indicator_)->setStep(step);
    if (step != shownStep_) {
        // A negative shownStep_ means that no page has been shown yet; the first one appears
        // without a fade.
        showStep(step, shownStep_ >= 0 && guide_->lastChangeAnimated());
    }

    trustedLabel_->setVisible(trusted);
    waitingCaption_->setVisible(!trusted);
    // Both conditions are needed: the guide keeps the failed flag when the user chooses to set up
    // later, and the help must still go once a window manager is found.
    helpBox_->setVisible(!trusted && guide_->permissionCheckFailed());
    revealButton_->setVisible(guide_->canRevealApplication());
    // 680 × 520, or taller while a step needs more (the first step with its
    // help after a failed check, in a wide desktop font): the window grows
    // rather than pressing the step's parts onto each other.
    setFixedHeight(std::max(kHeight, layout()->minimumSize().height()));

    // The raw value is passed with its length, so it need not end in a null character.
    classification_->setText(
        tr("Marvolan classified it as %1. Choose a starting grid; every suitable shape remains "
           "available from the minimize-button palette.")
            .arg(QString::fromUtf8(rawValue(*model.displayClass).data(),
                                   static_cast<qsizetype>(rawValue(*model.displayClass).size()))));
    // The new text may take a different number of lines. The width passed in is the one fixed at
    // creation, so only the height changes.
    fitWrapped(*classification_, classification_->width());
    refreshCards();

    activePreview_->setGrid(*model.activeGrid);
    message_->setText(QString::fromStdString(*model.lastActionMessage));

    // Holds until the end of this function. Without it setChecked() would emit toggled, write the
    // value back to the model and queue another refresh.
    const QSignalBlocker blockLaunch(launchAtLogin_);
    launchAtLogin_->setChecked(*model.launchAtLoginEnabled);
    const QSignalBlocker blockSync(sync_);
    sync_->setChecked(*model.iCloudSyncEnabled);

    // Step 0 shows Set Up Later and the check button, steps 1 and 2 show Back and Continue, and
    // step 3 shows Back and the finish button.
    back_->setVisible(step >= kDisplayStep);
    setUpLater_->setVisible(step == kPermissionStep);
    check_->setVisible(step == kPermissionStep);
    // Going back to the first step with a window manager running turns this button into Continue.
    // It still calls checkAgain(), which finds the permission present and moves on.
    check_->setText(trusted ? tr("Continue") : tr("Check Again"));
    SettingsStyle::nameForAccessibility(*check_);
    continue_->setVisible(step == kDisplayStep || step == kTryStep);
    finish_->setVisible(step == kReadyStep);
    refreshIllustration();
}

// Rebuilds the cards when the list's ids, names or order differ from those last built, and
// otherwise just moves the highlight. Keeping the cards matters because a rebuild deletes the one
// that has the keyboard focus.
void WelcomeWindow::refreshCards() {
    AppModel& model = guide_->model();
    const std::vector<Grid>& grids = *model.availableGrids;
    std::vector<Uuid> ids;
    std::vector<std::string> names;
    for (const Grid& grid : grids) {
        ids.push_back(grid.id);
        names.push_back(grid.name);
    }
    if (ids != cardIDs_ || names != cardNames_) {
        // takeAt() hands over the item but not its widget, so both are deleted here. The stretch
        // has no widget, and deleting null does nothing. The loop ends when the layout is empty.
        while (QLayoutItem* item = cardLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const Grid& grid : grids) {
            // The handlers below capture the grid by value, because the loop's reference points
            // into the model's list, which can change before the click.
            auto* card = new GridCard(grid, cardRow_);
            // A click chooses; so does the toggle action of assistive
            // technology, which flips the check without a click.
            connect(card, &QAbstractButton::clicked, this,
                    [this, grid] { guide_->chooseGrid(grid); });
            // An ordinary click does not toggle the card, so it chooses once, through clicked. The
            // highlight set below is blocked from arriving here.
            connect(card, &QAbstractButton::toggled, this,
                    [this, grid] { guide_->chooseGrid(grid); });
            cardLayout_->addWidget(card);
        }
        cardLayout_->addStretch();
        cardIDs_ = std::move(ids);
        cardNames_ = std::move(names);
    }
    const std::optional<Grid>& active = *model.activeGrid;
    // Card i belongs to cardIDs_[i], as the cards were added in that order. The stretch comes last
    // and has no widget, so the cast gives null and it is skipped.
    for (int i = 0; i < cardLayout_->count(); ++i) {
        if (auto* card = qobject_cast<QAbstractButton*>(cardLayout_->itemAt(i)->widget())) {
            // Without this, setting the highlight would emit toggled and choose the grid again.
            const QSignalBlocker quiet(card);
            // With no active grid, every card is left unchecked.
            card->setChecked(active && static_cast<std::size_t>(i) < cardIDs_.size() &&
                             cardIDs_[static_cast<std::size_t>(i)] == active->id);
        }
    }
}

// Switches the page and fades it in if asked. The guide marks just the move from the first step to
// the second as animated, and not when motion is reduced.
void WelcomeWindow::showStep(int step, bool animated) {
    shownStep_ = step;
    steps_->setCurrentIndex(step);
    QWidget* page = steps_->currentWidget();
    if (!animated) {
        // Also removes a fade still on the page from an earlier visit; the widget deletes the
        // effect it gives up.
        page->setGraphicsEffect(nullptr);
        return;
    }
    auto* fade = new QGraphicsOpacityEffect(page);
    // The page takes ownership of the effect and deletes any previous one.
    page->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", page);
    animation->setDuration(kAdvanceMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The handler's context is the window, not the page, so it checks that the page still exists.
    QPointer<QWidget> target(page);
    connect(animation, &QPropertyAnimation::finished, this, [target] {
        if (target) {
            target->setGraphicsEffect(nullptr); // drawn directly again
        }
    });
    // The animation deletes itself once stopped; if the page goes first, the animation goes with
    // it as its child.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WelcomeWindow::refreshIllustration() {
    // Only while it can be seen: shown, on the first step, motion not reduced.
    const bool run =
        guide_->animateFrames() && shownStep_ == kPermissionStep && isVisible() && !isMinimized();
    // Called on every refresh, so it acts only when the wanted state and the actual one differ.
    if (run && swing_->state() != QAbstractAnimation::Running) {
        swing_->start();
    } else if (!run && swing_->state() != QAbstractAnimation::Stopped) {
        swing_->stop();
    }
    // Back to the resting picture when the guide is closed or motion is reduced. Minimizing or
    // moving to another step merely stops the swing and leaves the last frame.
    if (!guide_->animateFrames()) {
        illustration_->setProgress(0);
    }
}

bool WelcomeWindow::isIllustrationRunning() const {
    return swing_->state() == QAbstractAnimation::Running;
}

void WelcomeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from its minimized state does not appear anew.
    if (!event->spontaneous()) {
        // Reached when the program shows the window; a spontaneous event comes from the window
        // system. appear() may already move past the first step, and it refreshes the window
        // through the guide's signal.
        guide_->appear();
    }
    // Needed for the spontaneous case, in which the guide announces nothing.
    refreshIllustration();
}

void WelcomeWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimized, the illustration rests; restored, it swings again.
    if (event->type() == QEvent::WindowStateChange) {
        refreshIllustration();
    }
}

void WelcomeWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        // Closing the window hides it and comes through here as well. Minimizing is spontaneous,
        // so the practice windows and the rapid polling stay as they are.
        guide_->disappear();
    }
    refreshIllustration();
}

} // namespace marvolan
