#pragma once

#include "core/Date.h"
#include "core/Uuid.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

enum class MarvolanLogCategory { ax, grid, layout, update };

std::string_view rawValue(MarvolanLogCategory category);
// Exact raw values only: "AX" is not a category.
std::optional<MarvolanLogCategory> logCategoryFromRawValue(std::string_view raw);
inline constexpr MarvolanLogCategory kAllLogCategories[] = {
    MarvolanLogCategory::ax, MarvolanLogCategory::grid, MarvolanLogCategory::layout,
    MarvolanLogCategory::update};

struct MarvolanLogEntry {
    Uuid id;
    Date date;
    MarvolanLogCategory category;
    std::string message;
    friend bool operator==(const MarvolanLogEntry&, const MarvolanLogEntry&) = default;
};

// The in-memory ring of recent log entries, shown and copied by the diagnostics
// pane. The only shared mutable object of the core model.
class MarvolanLogStore final {
public:
    static constexpr std::int64_t kSharedCapacity = 500;

    explicit MarvolanLogStore(std::int64_t capacity);
    MarvolanLogStore(const MarvolanLogStore&) = delete;
    MarvolanLogStore& operator=(const MarvolanLogStore&) = delete;

    static MarvolanLogStore& shared();

    void append(MarvolanLogCategory category, std::string message);
    // A copy, oldest first.
    std::vector<MarvolanLogEntry> entries() const;
    std::int64_t capacity() const { return capacity_; }

    // The support report: one line per entry, oldest first:
    // ISO-8601 date, " [", category, "] ", message.
    std::string supportReport() const;

private:
    mutable std::mutex lock_;
    std::vector<MarvolanLogEntry> storage_;
    std::size_t head_ = 0; // index of the oldest entry once the ring is full
    const std::int64_t capacity_;
};

// The log front end: one line to the system journal (subsystem
// "app.marvolan.Marvolan", the category as a field) and one ring entry.
namespace MarvolanLog {
void info(std::string_view message, MarvolanLogCategory category);
// The ring entry reads "Error: " + message; the journal line carries the bare message.
void error(std::string_view message, MarvolanLogCategory category);
} // namespace MarvolanLog

} // namespace marvolan
