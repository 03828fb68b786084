#pragma once

// The General page's rules without widgets: what each row shows for the
// model's state, the sliders' integer steps and their labels, the trigger
// phrase, and the configuration section's sync, export and import with the
// last failure's text. Every change goes to the model; the page keeps only
// that failure text.

#include "ax/AXTrafficLightButton.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace marvolan {

class AppModel;
struct CloudSyncStatus;

// A status line: its text, symbol and tint.
struct StatusLook {
    enum class Tint { green, orange, blue, red, secondary };
    QString text;
    std::string symbol;
    Tint tint = Tint::secondary;
    friend bool operator==(const StatusLook&, const StatusLook&) = default;
};

// A picker's choices: values with their texts, in order.
template <class T> using Choices = std::vector<std::pair<T, QString>>;

// The value's position among the choices; the first when it is not there.
template <class T> int choiceIndex(const Choices<T>& choices, const T& value) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].first == value) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// The value at the position; nothing outside the list.
template <class T> std::optional<T> choiceAt(const Choices<T>& choices, int index) {
    if (index < 0 || index >= static_cast<int>(choices.size())) {
        return std::nullopt;
    }
    return choices[static_cast<std::size_t>(index)].first;
}

class GeneralSettingsController {
public:
    // The sliders move in steps of 0.05: 0 … 1 s and 75 … 150 %.
    static constexpr int kDelaySteps = 20;
    static constexpr int kSizeSteps = 15;

    explicit GeneralSettingsController(AppModel& model)
        : model_(model) {}

    // ---- Permission ---------------------------------------------------------
    StatusLook permission() const;
    // What the desktop needs, shown while windows cannot be controlled.
    bool showsPermissionHelp() const;

    // ---- Startup ------------------------------------------------------------
    bool launchAtLogin() const;
    // Asks the model; the box then shows what the model reports.
    void setLaunchAtLogin(bool on);

    // ---- Display ------------------------------------------------------------
    bool useSpaceBesidePanel() const;
    void setUseSpaceBesidePanel(bool on);
    bool showsCanvasToggle() const;
    bool canvasEnabled() const;
    void setCanvasEnabled(bool on);

    // ---- Hover palette ------------------------------------------------------
    static Choices<AXTrafficLightButton> triggerChoices();
    int triggerIndex() const { return choiceIndex(triggerChoices(), trigger()); }
    void chooseTrigger(int index);
    int delayStep() const;
    void setDelayStep(int step);
    int sizeStep() const;
    void setSizeStep(int step);
    QString delayLabel() const { return delayText(delay()); }
    QString sizeLabel() const { return sizeText(size()); }
    QString hoverExplanation() const;
    // Why the palette cannot open under the running window manager; empty
    // when it can.
    QString missingTriggerButton() const;
    // "0.15 s" with two fraction digits in the locale (de_DE: "0,15 s").
    static QString delayText(double seconds, const QLocale& locale = QLocale());
    // "100%", halves rounded away from zero.
    static QString sizeText(double scale);
    static QString triggerPhrase(AXTrafficLightButton trigger);

    // ---- First shortcut -----------------------------------------------------
    // Why the left-half combination does nothing; empty when it is in force.
    QString leftHalfConflict() const;

    // ---- Configuration ------------------------------------------------------
    bool syncEnabled() const;
    void setSyncEnabled(bool on);
    StatusLook syncStatus() const;
    // The status's text, symbol and tint.
    static StatusLook syncLook(const CloudSyncStatus& status);
    bool canSyncNow() const { return syncEnabled(); }
    void syncNow();
    // The last failed export or import; a success clears it, a cancelled
    // panel leaves it.
    const std::optional<QString>& configurationError() const { return configurationError_; }
    void exportTo(const QString& path);
    void importFrom(const QString& path);

private:
    AXTrafficLightButton trigger() const;
    double delay() const;
    double size() const;

    AppModel& model_;
    std::optional<QString> configurationError_;
};

} // namespace marvolan
