#pragma once

// The Help & Diagnostics page's rules without widgets: the two quick checks,
// the compatibility choice, the page's snapshot of the log and the support
// report made from it.

#include "ax/EnhancedUIMode.h"
#include "core/MarvolanLog.h"
#include "settings/GeneralSettingsController.h"

#include <QLocale>
#include <QString>

#include <utility>
#include <vector>

namespace marvolan {

class AppModel;

class DiagnosticsController {
public:
    DiagnosticsController(AppModel& model, MarvolanLogStore& log)
        : model_(model)
        , log_(log) {}

    StatusLook windowControl() const;
    StatusLook syncCheck() const;

    static Choices<EnhancedUIMode> modeChoices();
    int modeIndex() const;
    void chooseMode(int index);

    bool showsLog = false;

    // The log as last read, oldest first.
    const std::vector<MarvolanLogEntry>& entries() const { return entries_; }
    // Reads the log store again.
    void takeSnapshot() { entries_ = log_.entries(); }
    // The snapshot's lines, oldest first: ISO 8601 time in UTC, " [",
    // category, "] ", message; joined by line feeds, none after the last.
    QString supportReport() const;
    // A list row: the local time of day with seconds, " [", category, "] ",
    // message.
    static QString rowText(const MarvolanLogEntry& entry, const QString& timeFormat,
                           const QLocale& locale = QLocale());
    // The locale's time of day with seconds, without a zone.
    static QString timeFormat(const QLocale& locale = QLocale());

private:
    AppModel& model_;
    MarvolanLogStore& log_;
    std::vector<MarvolanLogEntry> entries_;
};

} // namespace marvolan
