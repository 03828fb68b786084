/*
 * Turns model state and log entries into what a diagnostics page displays: status looks, a mode
 * choice and lines of text. The status and mode methods read the model on each call, while
 * supportReport uses the copied entries, so takeSnapshot has to run first for a current report.
 * timeFormat supplies the pattern that rowText expects, so a caller can work it out once for many
 * rows.
 */
#include "settings/DiagnosticsController.h"

#include "model/AppModel.h"
#include "settings/SettingsText.h"

#include <QDateTime>
#include <QRegularExpression>

namespace marvolan {

StatusLook DiagnosticsController::windowControl() const {
    if (*model_.isAccessibilityTrusted) {
        return {settingsText("Ready"), "checkmark.circle.fill", StatusLook::Tint::green};
    }
    return {settingsText("No EWMH window manager"), "exclamationmark.triangle.fill",
            StatusLook::Tint::orange};
}

StatusLook DiagnosticsController::syncCheck() const {
    // The same symbols as on the General page, all in blue.
    StatusLook look = GeneralSettingsController::syncLook(*model_.cloudSyncStatus);
    look.tint = StatusLook::Tint::blue;
    return look;
}

Choices<EnhancedUIMode> DiagnosticsController::modeChoices() {
    return {{EnhancedUIMode::disableEnable,
             settingsText("Recommended — temporarily adjust compatibility")},
            {EnhancedUIMode::disableOnly, settingsText("Leave compatibility mode off")},
            {EnhancedUIMode::frontmostDisable, settingsText("Adjust once when switching apps")}};
}

// The index is a position in modeChoices(), so that list's order ties this method to chooseMode.
int DiagnosticsController::modeIndex() const {
    return choiceIndex(modeChoices(), *model_.enhancedUIMode);
}

void DiagnosticsController::chooseMode(int index) {
    // If the index yields no choice, the model keeps its mode.
    if (const auto chosen = choiceAt(modeChoices(), index)) {
        model_.enhancedUIMode = *chosen;
    }
}

QString DiagnosticsController::supportReport() const {
    QString report;
    for (const MarvolanLogEntry& entry : entries_) {
        // After the first entry the report holds at least the brackets, so even an empty message
        // is followed by a separator.
        if (!report.isEmpty()) {
            report += QLatin1Char('\n');
        }
        report += QString::fromStdString(entry.date.iso8601()) + QStringLiteral(" [") +
                  QString::fromUtf8(rawValue(entry.category)) + QStringLiteral("] ") +
                  QString::fromStdString(entry.message);
    }
    return report;
}

QString DiagnosticsController::timeFormat(const QLocale& locale) {
    // The long format is the one with seconds; its zone ("t") is left out.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // For example "HH:mm:ss (t)" becomes "HH:mm:ss", and "h:mm:ss AP t" becomes "h:mm:ss AP".
    format.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
    return format.trimmed();
}

QString DiagnosticsController::rowText(const MarvolanLogEntry& entry, const QString& timeFormat,
                                       const QLocale& locale) {
    // Seconds become whole milliseconds; the cast drops the rest, so 1.2345 s gives 1234.
    const auto milliseconds = static_cast<qint64>(entry.date.unixTime() * 1000);
    const QTime time = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime().time();
    // One arg call with three texts fills the places in a single pass, so a "%1" inside a message
    // is not replaced.
    return settingsText("%1 [%2] %3")
        .arg(locale.toString(time, timeFormat), QString::fromUtf8(rawValue(entry.category)),
             QString::fromStdString(entry.message));
}

} // namespace marvolan
