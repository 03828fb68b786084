/*
 * Builds the General page's widgets once and from then on updates them in place. The constructor
 * runs the build methods, which create the rows and connect user input to controller_, through
 * which it reaches the model. In the other direction ShownRefresh is given the model's change
 * signal and refresh(), which copies the controller's answers into the widgets. Writes to the
 * boxes, the sliders and the picker block their signals, so showing a value does not send it back.
 * refresh() dereferences the sections' widgets without null checks, so the build methods have to
 * run before it.
 */
#include "settings/GeneralSettingsView.h"

#include "model/AppModel.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsText.h"
#include "settings/ShownRefresh.h"
#include "widgets/SettingsStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace marvolan {

namespace style = SettingsStyle;
namespace form = SettingsForm;

namespace {

// A note that takes no room while it has nothing to say.
void setShownText(QLabel& label, const QString& text) {
    label.setText(text);
    label.setVisible(!text.isEmpty());
}

// QCheckBox emits toggled for changes made by the program too. Without the blocker, a refresh
// would call the controller's setter with the value it has just read.
void setChecked(QCheckBox& box, bool on) {
    const QSignalBlocker quiet(box);
    box.setChecked(on);
}

// A dragged slider stays where the pointer holds it.
void setStep(QSlider& slider, int step) {
    if (!slider.isSliderDown() && slider.value() != step) {
        // setValue() emits valueChanged, which addStepRow() connects to the controller's setter.
        // Blocking it also skips that handler's label update, which is why refresh() sets the
        // label's text itself.
        const QSignalBlocker quiet(slider);
        slider.setValue(step);
    }
}

} // namespace

// Keeps a reference to the model, which therefore has to outlive the page, and takes over the file
// panels.
GeneralSettingsView::GeneralSettingsView(AppModel& model,
                                         std::unique_ptr<ConfigurationFilePanels> panels,
                                         QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , controller_(model)
    , panels_(std::move(panels)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The order of these calls is the order of the sections from top to bottom.
    buildPermission(*column);
    buildStartup(*column);
    buildDisplay(*column);
    buildHoverPalette(*column);
    buildConfiguration(*column);
    buildFirstShortcut(*column);
    // Takes up spare height, so the sections stay together at the top of a tall window.
    column->addStretch(1);
    follower_ = new ShownRefresh(*this, model_.changed, [this] { refresh(); });
    // Fills the newly built widgets straight away, so the page starts with the model's state and
    // does not wait for a first change.
    refresh();
}

GeneralSettingsView::~GeneralSettingsView() = default;

void GeneralSettingsView::refreshNow() {
    follower_->refreshNow();
}

bool GeneralSettingsView::isFollowingModel() const {
    return follower_->isFollowing();
}

void GeneralSettingsView::buildPermission(QVBoxLayout& column) {
    QVBoxLayout* rows = form::addSection(column, settingsText("Permission"), this);
    permission_ = new StatusLabel;
    rows->addWidget(form::labelledRow(settingsText("Window control"), permission_, this));
    rows->addWidget(form::caption(settingsText("Marvolan needs an X11 display with an EWMH window "
                                               "manager only to move and resize the windows you "
                                               "choose."),
                                  this));
    // Nothing can be opened to grant it: the desktop itself has to provide it.
    permissionHelp_ = form::caption(settingsText("No EWMH window manager answers on this display. "
                                                 "Start Marvolan in an X11 session whose window "
                                                 "manager follows the EWMH conventions; Marvolan "
                                                 "notices it by itself."),
                                    this);
    // The colour is fixed here; refresh() decides through showsPermissionHelp() whether the note
    // is visible.
    style::setTextColour(*permissionHelp_, style::orange());
    rows->addWidget(permissionHelp_);
}

void GeneralSettingsView::buildStartup(QVBoxLayout& column) {
    QVBoxLayout* rows = form::addSection(column, settingsText("Startup"), this);
    launchAtLogin_ = new QCheckBox(settingsText("Launch Marvolan at login"), this);
    rows->addWidget(launchAtLogin_);
    rows->addWidget(form::caption(settingsText("Marvolan stays in the panel and is ready before "
                                               "you arrange your first window."),
                                  this));
    // Toggled, not clicked: assistive technology toggles without a click.
    connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        // The box has already switched when this runs. Reading the state back undoes a refused
        // change, and because setChecked() blocks signals, that correction does not enter this
        // handler again.
        controller_.setLaunchAtLogin(on);
        // Whatever the model now reports, also when the change failed.
        setChecked(*launchAtLogin_, controller_.launchAtLogin());
    });
}

void GeneralSettingsView::buildDisplay(QVBoxLayout& column) {
    QVBoxLayout* rows = form::addSection(column, settingsText("Display"), this);
    besidePanel_ = new QCheckBox(settingsText("Use free space beside the panel"), this);
    rows->addWidget(besidePanel_);
    rows->addWidget(form::caption(settingsText("Windows may extend to the physical screen edge "
                                               "when their layout region does not overlap the "
                                               "panel. Marvolan still keeps the panel itself "
                                               "clear."),
                                  this));
    connect(besidePanel_, &QCheckBox::toggled, this,
            [this](bool on) { controller_.setUseSpaceBesidePanel(on); });

    // One container holds the box and its caption, so refresh() hides or shows both with a single
    // setVisible().
    canvasRows_ = new QWidget(this);
    auto* canvasColumn = new QVBoxLayout(canvasRows_);
    canvasColumn->setContentsMargins(0, 0, 0, 0);
    canvas_ = new QCheckBox(settingsText("Treat matching PBP halves as one canvas"), canvasRows_);
    canvasColumn->addWidget(canvas_);
    canvasColumn->addWidget(form::caption(settingsText("Marvolan detected two adjacent halves of "
                                                       "the same monitor. Palette placements, "
                                                       "Deal and layouts can span the hardware "
                                                       "seam."),
                                          canvasRows_));
    rows->addWidget(canvasRows_);
    connect(canvas_, &QCheckBox::toggled, this,
            [this](bool on) { controller_.setCanvasEnabled(on); });
}

// Builds one slider row and returns the slider; the label comes back through `value`. The handler
// keeps using that reference after this method has returned, so callers must pass a member such as
// delayLabel_, not a local variable. `set` and `label` are the controller methods that store a
// step and give its text, which lets the delay and size rows share this code.
QSlider* GeneralSettingsView::addStepRow(QVBoxLayout& rows, const QString& title, int steps,
                                         QLabel*& value,
                                         void (GeneralSettingsController::*set)(int),
                                         QString (GeneralSettingsController::*label)() const) {
    auto* pair = new QWidget(this);
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal, pair);
    // Both ends are included: 20 steps give the 21 positions 0 to 20. The range is set before the
    // handler is connected, so building the row writes nothing to the model.
    slider->setRange(0, steps);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setFixedWidth(190);
    // Has to be assigned before the slider can move, since the handler below writes to this label.
    value = style::label({}, style::monospacedDigits(style::body()), pair);
    // 44 points, or the widest value in the fixed-pitch font.
    value->setFixedWidth(
        std::max(44, value->fontMetrics().horizontalAdvance(QStringLiteral("0.00 s")) + 2));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(slider);
    line->addWidget(value);
    rows.addWidget(form::labelledRow(title, pair, this));
    slider->setAccessibleName(title);
    // Each step writes once; the label follows at once.
    connect(slider, &QSlider::valueChanged, this, [this, &value, set, label](int step) {
        (controller_.*set)(step);
        // The text comes from the controller after the write, so it shows the value now in force
        // and not one worked out from the slider's step.
        value->setText((controller_.*label)());
    });
    return slider;
}

void GeneralSettingsView::buildHoverPalette(QVBoxLayout& column) {
    QVBoxLayout* rows = form::addSection(column, settingsText("Hover palette"), this);
    trigger_ = new QComboBox;
    // Entries are added in the order of triggerChoices(), so a position in the picker is also the
    // index that chooseTrigger() and triggerIndex() use.
    for (const auto& [button, text] : GeneralSettingsController::triggerChoices()) {
        trigger_->addItem(text);
    }
    rows->addWidget(form::labelledRow(settingsText("Show when hovering"), trigger_, this));
    missingTrigger_ = style::label({}, style::caption(), this);
    style::setTextColour(*missingTrigger_, style::orange());
    rows->addWidget(missingTrigger_);
    // activated comes from the user's choice alone, not from setCurrentIndex(), so a refresh of
    // the picker does not reach chooseTrigger().
    connect(trigger_, &QComboBox::activated, this,
            [this](int index) { controller_.chooseTrigger(index); });

    using Controller = GeneralSettingsController;
    // Step 3 of the 20 stands for 3 × 0.05 = 0.15 s.
    delay_ = addStepRow(*rows, settingsText("Delay"), Controller::kDelaySteps, delayLabel_,
                        &Controller::setDelayStep, &Controller::delayLabel);
    // Step 0 is 75 %, so step 5 is 75 + 5 × 5 = 100 %.
    size_ = addStepRow(*rows, settingsText("Size"), Controller::kSizeSteps, sizeLabel_,
                       &Controller::setSizeStep, &Controller::sizeLabel);

    hoverCaption_ = form::caption({}, this);
    rows->addWidget(hoverCaption_);
}

// The combination itself is a fixed text. What refresh() changes in this section is the conflict
// note beside it, which setShownText() hides while it is empty.
void GeneralSettingsView::buildFirstShortcut(QVBoxLayout& column) {
    QVBoxLayout* rows = form::addSection(column, settingsText("First shortcut"), this);
    // The combination, and beside it why it does nothing when another
    // program (the window manager, often) holds it.
    auto* shown = new QWidget;
    auto* line = new QHBoxLayout(shown);
    line->setContentsMargins(0, 0, 0, 0);
    leftHalfConflict_ = style::label({}, style::caption(), shown);
    style::setTextColour(*leftHalfConflict_, style::orange());
    line->addWidget(leftHalfConflict_);
    line->addWidget(
        style::label(settingsText("Ctrl+Alt+←"), style::monospacedDigits(style::body()), shown));
    rows->addWidget(form::labelledRow(settingsText("Left half"), shown, this));
    rows->addWidget(form::caption(settingsText("Press Control–Alt–Left Arrow to place the focused "
                                               "window in the left half of its current display."),
                                  this));
}

// Copies the controller's current answers into the existing widgets. No widget is created or
// deleted here, so focus and signal connections survive, and repeated calls with the same model
// state leave the page as it is.
void GeneralSettingsView::refresh() {
    ++refreshes_;
    permission_->set(controller_.permission());
    permissionHelp_->setVisible(controller_.showsPermissionHelp());
    setChecked(*launchAtLogin_, controller_.launchAtLogin());
    setChecked(*besidePanel_, controller_.useSpaceBesidePanel());
    canvasRows_->setVisible(controller_.showsCanvasToggle());
    setChecked(*canvas_, controller_.canvasEnabled());
    // An unchanged picker is left alone; only a different index is written.
    if (trigger_->currentIndex() != controller_.triggerIndex()) {
        const QSignalBlocker quiet(trigger_);
        trigger_->setCurrentIndex(controller_.triggerIndex());
    }
    // While the user holds the slider, setStep() leaves it in place, but the label still takes the
    // controller's value.
    setStep(*delay_, controller_.delayStep());
    delayLabel_->setText(controller_.delayLabel());
    setStep(*size_, controller_.sizeStep());
    sizeLabel_->setText(controller_.sizeLabel());
    hoverCaption_->setText(controller_.hoverExplanation());
    setShownText(*missingTrigger_, controller_.missingTriggerButton());
    setShownText(*leftHalfConflict_, controller_.leftHalfConflict());
    refreshConfiguration();
}

} // namespace marvolan
