/*
 * Turns a sync status into the line of text the settings show. title picks the sentence by kind
 * and reads only the field that belongs to that kind, passing it through shortTime or
 * fileStyleByteCount where needed. Numbers and times follow the user's locale; the words are fixed
 * English.
 */
#include "model/CloudSyncStatus.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cmath>
#include <iterator>

namespace marvolan {

namespace {

// A number with at most `decimals` places, without trailing zeros.
std::string trimmedDecimal(double value, int decimals) {
    const QString text = QLocale().toString(value, 'f', decimals);
    // Whole numbers must skip the trimming below, which would turn "900" into "9".
    if (decimals == 0) {
        return text.toStdString();
    }
    QString trimmed = text;
    const QChar point = QLocale().decimalPoint().at(0);
    // The decimal point stops this loop, so only zeros after it go: "1.20" becomes "1.2", and
    // "2.00" becomes "2." before the point is dropped.
    while (trimmed.endsWith(QLatin1Char('0'))) {
        trimmed.chop(1);
    }
    if (trimmed.endsWith(point)) {
        trimmed.chop(1);
    }
    return trimmed.toStdString();
}

} // namespace

std::string fileStyleByteCount(std::int64_t bytes) {
    if (bytes == 0) {
        return "Zero KB";
    }
    const double magnitude = std::abs(static_cast<double>(bytes));
    if (magnitude < 1000) {
        return QLocale().toString(static_cast<qlonglong>(bytes)).toStdString() +
               (magnitude == 1 ? " byte" : " bytes");
    }
    struct Unit {
        double size;
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {
        {1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}, {1e15, "PB", 2}};
    constexpr std::size_t count = std::size(units);
    std::size_t i = 0;
    // Picks the largest unit not above the magnitude; 1,250,000,000 stops at GB and reads 1.25.
    while (i + 1 < count && magnitude >= units[i + 1].size) {
        ++i;
    }
    // Rounding may reach a thousand of the unit: 999,999 bytes read "1 MB".
    const double scale = std::pow(10.0, units[i].decimals);
    if (i + 1 < count && std::round(magnitude / units[i].size * scale) / scale >= 1000) {
        ++i;
    }
    const Unit* unit = &units[i];
    // The unit was chosen by magnitude, but the signed count is divided, so a negative count keeps
    // its sign.
    return trimmedDecimal(static_cast<double>(bytes) / unit->size, unit->decimals) + " " +
           unit->name;
}

std::string shortTime(Date date) {
    // unixTime is in seconds and Qt wants milliseconds.
    const auto milliseconds = static_cast<qint64>(std::llround(date.unixTime() * 1000));
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
    return QLocale().toString(local.time(), QLocale::ShortFormat).toStdString();
}

std::string CloudSyncStatus::title() const {
    switch (kind) {
    case Kind::synced:
        return "Synced at " + shortTime(syncedAt);
    case Kind::tooLarge:
        return "Configuration is too large to sync (" + fileStyleByteCount(byteCount) + ")";
    case Kind::disabled:
        return "Sync folder is off";
    case Kind::syncing:
        return "Syncing with the sync folder…";
    case Kind::waitingForICloud:
        return "Waiting for the sync folder";
    case Kind::saveFailed:
        return failure;
    }
    return {};
}

} // namespace marvolan
