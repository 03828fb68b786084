#pragma once

// How the configuration's copy in the sync folder stands, as the settings show it.

#include "core/Date.h"

#include <cstdint>
#include <string>
#include <variant>

namespace marvolan {

struct CloudSyncStatus {
    enum class Kind { synced, tooLarge, disabled, syncing, waitingForICloud };

    Kind kind = Kind::disabled;
    Date syncedAt;              // synced
    std::int64_t byteCount = 0; // tooLarge

    static CloudSyncStatus synced(Date date) { return {Kind::synced, date, 0}; }
    static CloudSyncStatus tooLarge(std::int64_t bytes) { return {Kind::tooLarge, {}, bytes}; }
    static CloudSyncStatus disabled() { return {Kind::disabled, {}, 0}; }
    static CloudSyncStatus syncing() { return {Kind::syncing, {}, 0}; }
    static CloudSyncStatus waitingForICloud() { return {Kind::waitingForICloud, {}, 0}; }

    // The one-line status in the user's language and time format.
    std::string title() const;

    friend bool operator==(const CloudSyncStatus& a, const CloudSyncStatus& b) {
        if (a.kind != b.kind) {
            return false;
        }
        switch (a.kind) {
        case Kind::synced:
            return a.syncedAt == b.syncedAt;
        case Kind::tooLarge:
            return a.byteCount == b.byteCount;
        default:
            return true;
        }
    }
};

// A byte count as file managers show it: decimal units ("999 bytes",
// "900 KB", "1.2 MB", "1.25 GB").
std::string fileStyleByteCount(std::int64_t bytes);

// The time of day of a date in the user's short time format ("15:04").
std::string shortTime(Date date);

} // namespace marvolan
