/*
 * Stands between the settings widgets and the model: getters turn the model's current values into
 * texts, symbols and whole steps, and setters write choices back. A choice list serves both
 * directions, since a picked index is looked up in the same list that named it. Transfers of the
 * configuration turn exceptions into a stored message that the page can show.
 */
#include "settings/GeneralSettingsController.h"

#include "model/AppModel.h"
#include "settings/SettingsText.h"
#include "settings/ShortcutRecorderController.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace marvolan {

namespace {

// Shared by both scales: one step is 0.05 s of delay or 5 percentage points of size.
constexpr double kStep = 0.05;
constexpr double kSmallestSize = 0.75;

// Gives the step nearest to a value, held within 0 and steps. A size of 1.0 counted from 0.75 is
// 0.25 / 0.05, so step 5 if the range reaches that far. Rounding matters because 0.05 has no exact
// binary form, and cutting off the fraction could land one step too low.
int stepOf(double value, double from, int steps) {
    // lround has no defined result for NaN or infinity, so these show as the first step.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp<long>(std::lround((value - from) / kStep), 0, steps));
}

} // namespace

StatusLook GeneralSettingsController::permission() const {
    if (*model_.isAccessibilityTrusted) {
        return {settingsText("Enabled"), "checkmark.circle.fill", StatusLook::Tint::green};
    }
    return {settingsText("Not enabled"), "exclamationmark.circle", StatusLook::Tint::orange};
}

bool GeneralSettingsController::showsPermissionHelp() const {
    return !*model_.isAccessibilityTrusted;
}

bool GeneralSettingsController::launchAtLogin() const {
    return *model_.launchAtLoginEnabled;
}

void GeneralSettingsController::setLaunchAtLogin(bool on) {
    model_.setLaunchAtLogin(on);
}

bool GeneralSettingsController::useSpaceBesidePanel() const {
    return *model_.useSpaceBesideDock;
}

void GeneralSettingsController::setUseSpaceBesidePanel(bool on) {
    // The panel of this method's name is the dock of the model's: both mean the same setting.
    model_.useSpaceBesideDock = on;
}

bool GeneralSettingsController::showsCanvasToggle() const {
    return *model_.pbpCanvasAvailable;
}

bool GeneralSettingsController::canvasEnabled() const {
    return *model_.pbpCanvasEnabled;
}

void GeneralSettingsController::setCanvasEnabled(bool on) {
    model_.pbpCanvasEnabled = on;
}

Choices<AXTrafficLightButton> GeneralSettingsController::triggerChoices() {
    // The position in this list is the index that chooseTrigger receives. Reordering the entries
    // changes the indexes but not the value kept in the model.
    return {{AXTrafficLightButton::minimize, settingsText("Minimize button")},
            {AXTrafficLightButton::zoom, settingsText("Maximize button")},
            {AXTrafficLightButton::close, settingsText("Close button")},
            {AXTrafficLightButton::none, settingsText("Never")}};
}

AXTrafficLightButton GeneralSettingsController::trigger() const {
    return *model_.hoverTrigger;
}

void GeneralSettingsController::chooseTrigger(int index) {
    if (const auto chosen = choiceAt(triggerChoices(), index)) {
        model_.hoverTrigger = *chosen;
    }
}

double GeneralSettingsController::delay() const {
    return *model_.hoverDwell;
}

double GeneralSettingsController::size() const {
    return *model_.hoverPaletteScale;
}

// A stored delay between two steps, such as 0.12 s, is given as the nearest one, here step 2.
// Reading does not write the rounded value back, so delay() still returns 0.12.
int GeneralSettingsController::delayStep() const {
    return stepOf(delay(), 0, kDelaySteps);
}

void GeneralSettingsController::setDelayStep(int step) {
    // Out-of-range steps are held at the ends, so a negative step stores 0 s.
    model_.hoverDwell = std::clamp(step, 0, kDelaySteps) * kStep;
}

int GeneralSettingsController::sizeStep() const {
    return stepOf(size(), kSmallestSize, kSizeSteps);
}

void GeneralSettingsController::setSizeStep(int step) {
    // The inverse of sizeStep: step 0 stores 0.75, and each further step adds 0.05.
    model_.hoverPaletteScale = kSmallestSize + std::clamp(step, 0, kSizeSteps) * kStep;
}

QString GeneralSettingsController::delayText(double seconds, const QLocale& locale) {
    // Two decimals are kept even when they are zero, and the locale chooses the decimal sign: 0.2
    // reads "0.20 s" in English and "0,20 s" in German.
    return locale.toString(seconds, 'f', 2) + QStringLiteral(" s");
}

QString GeneralSettingsController::sizeText(double scale) {
    // Saturating, so that a value from a foreign document still shows.
    const double percent = std::isfinite(scale) ? std::clamp(scale * 100, -1e9, 1e9) : 0;
    // A scale of 1.25 reads "125%". The limit of 1e9 fits even a 32-bit long, so lround cannot
    // overflow. The last percent sign has no digit after it, so arg leaves it in place.
    return settingsText("%1%").arg(static_cast<long long>(std::lround(percent)));
}

// Lower-case wording for use inside a sentence, unlike the labels of triggerChoices. With no
// trigger chosen, a general phrase keeps the sentence readable.
QString GeneralSettingsController::triggerPhrase(AXTrafficLightButton trigger) {
    switch (trigger) {
    case AXTrafficLightButton::minimize:
        return settingsText("minimize button");
    case AXTrafficLightButton::zoom:
        return settingsText("maximize button");
    case AXTrafficLightButton::close:
        return settingsText("close button");
    case AXTrafficLightButton::none:
        break;
    }
    return settingsText("selected window button");
}

QString GeneralSettingsController::hoverExplanation() const {
    return settingsText("Pause over a window’s %1 to show layout shapes. Shift shows the next "
                        "grid and Alt shows a more detailed grid.")
        .arg(triggerPhrase(*model_.hoverTrigger));
}

QString GeneralSettingsController::missingTriggerButton() const {
    // An empty text tells the caller that there is nothing to warn about.
    if (!model_.hoverTriggerButtonMissing()) {
        return {};
    }
    return settingsText("This window manager’s title bars have no %1, so the palette cannot open.")
        .arg(triggerPhrase(*model_.hoverTrigger));
}

QString GeneralSettingsController::leftHalfConflict() const {
    return shortcutConflictText(*model_.services().shortcuts,
                                ShortcutNames::moveFocusedWindowLeftHalf());
}

bool GeneralSettingsController::syncEnabled() const {
    return *model_.iCloudSyncEnabled;
}

void GeneralSettingsController::setSyncEnabled(bool on) {
    model_.iCloudSyncEnabled = on;
}

StatusLook GeneralSettingsController::syncStatus() const {
    return syncLook(*model_.cloudSyncStatus);
}

// Depends on the given status alone, so DiagnosticsController can reuse the text and symbol and
// replace the tint. tooLarge and waitingForICloud look alike and differ only in their text.
StatusLook GeneralSettingsController::syncLook(const CloudSyncStatus& status) {
    const QString text = QString::fromStdString(status.title());
    using Kind = CloudSyncStatus::Kind;
    switch (status.kind) {
    case Kind::synced:
        return {text, "checkmark.icloud", StatusLook::Tint::green};
    case Kind::tooLarge:
        return {text, "exclamationmark.icloud", StatusLook::Tint::orange};
    case Kind::disabled:
        return {text, "icloud.slash", StatusLook::Tint::secondary};
    case Kind::syncing:
        return {text, "arrow.triangle.2.circlepath.icloud", StatusLook::Tint::secondary};
    case Kind::waitingForICloud:
        return {text, "exclamationmark.icloud", StatusLook::Tint::orange};
    }
    // Reached only if the kind is none of the listed values; it then looks like disabled sync.
    return {text, "icloud.slash", StatusLook::Tint::secondary};
}

// Runs the same model method that stands for a changed sync preference, without changing the
// preference. With sync off it does nothing.
void GeneralSettingsController::syncNow() {
    if (*model_.iCloudSyncEnabled) {
        model_.iCloudSyncPreferenceChanged();
    }
}

// A failure becomes a message and does not leave this method, provided the exception derives from
// std::exception; other types pass through to the caller.
void GeneralSettingsController::exportTo(const QString& path) {
    try {
        model_.exportConfiguration(path);
        configurationError_.reset();
    } catch (const std::exception& error) {
        configurationError_ = settingsText("The configuration could not be exported: %1")
                                  .arg(QString::fromUtf8(error.what()));
    }
}

// Writes to the same field as exportTo, so the latest transfer decides what is shown: a successful
// export also clears the message of an earlier failed import.
void GeneralSettingsController::importFrom(const QString& path) {
    try {
        model_.importConfiguration(path);
        configurationError_.reset();
    } catch (const std::exception& error) {
        configurationError_ = settingsText("The configuration could not be imported: %1")
                                  .arg(QString::fromUtf8(error.what()));
    }
}

} // namespace marvolan
