/*
 * Sends each log line to two places: the system journal, if the build has journald, and a bounded
 * ring in memory. The front-end functions info and error write to the journal first and then
 * append to the shared store. A mutex guards the ring, and readers work on a copy taken under it,
 * so a report is put together without holding up writers.
 */
#include "core/MarvolanLog.h"

#include "core/Json.h"

#include <algorithm>

#ifdef MARVOLAN_HAVE_JOURNALD
#include <syslog.h>
#include <systemd/sd-journal.h>
#endif

namespace marvolan {

namespace {
constexpr const char* kSubsystem = "app.marvolan.Marvolan";

void writeToJournal(int priority, std::string_view message, MarvolanLogCategory category) {
#ifdef MARVOLAN_HAVE_JOURNALD
    // The message is passed as a field value, never as a format string. Where no
    // journal listens, sd_journal_send fails quietly and the ring still works.
    const std::string text(message);
    // A string_view need not end in a null character, which %s relies on, hence the copies into
    // strings.
    const std::string categoryText(rawValue(category));
    sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", priority, "SUBSYSTEM=%s", kSubsystem,
                    "CATEGORY=%s", categoryText.c_str(), "SYSLOG_IDENTIFIER=marvolan", nullptr);
#else
    (void)priority;
    (void)message;
    (void)category;
#endif
}

#ifdef MARVOLAN_HAVE_JOURNALD
constexpr int kInfoPriority = LOG_INFO;
constexpr int kErrorPriority = LOG_ERR;
#else
// The usual syslog numbers for info and error, given here because syslog.h is not included in this
// build, where writeToJournal ignores them.
constexpr int kInfoPriority = 6;
constexpr int kErrorPriority = 3;
#endif
} // namespace

std::string_view rawValue(MarvolanLogCategory category) {
    switch (category) {
    case MarvolanLogCategory::ax:
        return "ax";
    case MarvolanLogCategory::grid:
        return "grid";
    case MarvolanLogCategory::layout:
        return "layout";
    case MarvolanLogCategory::update:
        return "update";
    }
    // Reached just by a value outside the enumerators. With no default label in the switch,
    // compilers can warn when a new category has no name.
    return "ax";
}

std::optional<MarvolanLogCategory> logCategoryFromRawValue(std::string_view raw) {
    // The search covers kAllLogCategories, so a new category must join that list as well as the
    // switch above.
    return enumFromRawValue<MarvolanLogCategory>(kAllLogCategories, raw);
}

// A capacity of zero or less becomes 1. With 0, the first append would index an empty vector and
// divide by zero in the modulo.
MarvolanLogStore::MarvolanLogStore(std::int64_t capacity)
    : capacity_(std::max<std::int64_t>(1, capacity)) {}

MarvolanLogStore& MarvolanLogStore::shared() {
    static MarvolanLogStore store(kSharedCapacity);
    return store;
}

void MarvolanLogStore::append(MarvolanLogCategory category, std::string message) {
    // Locked before the entry is dated, so that entries enter the ring in the order in which they
    // read the clock.
    std::lock_guard guard(lock_);
    MarvolanLogEntry entry{Uuid::random(), Date::now(), category, std::move(message)};
    // A ring: once full, the oldest slot is overwritten, so an append never
    // shifts the whole list.
    if (storage_.size() < static_cast<std::size_t>(capacity_)) {
        storage_.push_back(std::move(entry));
    } else {
        storage_[head_] = std::move(entry);
        head_ = (head_ + 1) % storage_.size();
    }
}

std::vector<MarvolanLogEntry> MarvolanLogStore::entries() const {
    std::lock_guard guard(lock_);
    std::vector<MarvolanLogEntry> copy;
    copy.reserve(storage_.size());
    // The oldest part runs from head_ to the end, the newer part from the start to head_. With
    // capacity 3 and messages A, B, C, D, the slots hold D, B, C and head_ is 1, which gives B, C,
    // D. Until the ring has wrapped, head_ is 0 and the second insert adds nothing.
    copy.insert(copy.end(), storage_.begin() + static_cast<std::ptrdiff_t>(head_), storage_.end());
    copy.insert(copy.end(), storage_.begin(),
                storage_.begin() + static_cast<std::ptrdiff_t>(head_));
    return copy;
}

std::string MarvolanLogStore::supportReport() const {
    std::string report;
    // entries() takes the lock itself. Holding it here as well would lock a non-recursive mutex
    // twice.
    for (const auto& entry : entries()) {
        report += entry.date.iso8601();
        report += " [";
        report += rawValue(entry.category);
        report += "] ";
        report += entry.message;
        report += '\n';
    }
    return report;
}

namespace MarvolanLog {

void info(std::string_view message, MarvolanLogCategory category) {
    writeToJournal(kInfoPriority, message, category);
    MarvolanLogStore::shared().append(category, std::string(message));
}

void error(std::string_view message, MarvolanLogCategory category) {
    writeToJournal(kErrorPriority, message, category);
    MarvolanLogStore::shared().append(category, "Error: " + std::string(message));
}

} // namespace MarvolanLog

} // namespace marvolan
