#pragma once

// How the configuration's copy in the sync folder stands, as the settings show it.

#include "core/Date.h"

#include <cstdint>
#include <string>
#include <variant>

namespace marvolan {

struct CloudSyncStatus {
    // saveFailed: the last save could not be written, locally or to the
    // sync folder; its title names the write and the system's reason.
    enum class Kind { synced, tooLarge, disabled, syncing, waitingForICloud, saveFailed };

    Kind kind = Kind::disabled;
    Date syncedAt;              // synced
    std::int64_t byteCount = 0; // tooLarge
    std::string failure;        // saveFailed

    static CloudSyncStatus synced(Date date) { return {Kind::synced, date, 0, {}}; }
    static CloudSyncStatus tooLarge(std::int64_t bytes) { return {Kind::tooLarge, {}, bytes, {}}; }
    static CloudSyncStatus disabled() { return {Kind::disabled, {}, 0, {}}; }
    static CloudSyncStatus syncing() { return {Kind::syncing, {}, 0, {}}; }
    static CloudSyncStatus waitingForICloud() { return {Kind::waitingForICloud, {}, 0, {}}; }
    static CloudSyncStatus saveFailed(std::string failure) {
        return {Kind::saveFailed, {}, 0, std::move(failure)};
    }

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
        case Kind::saveFailed:
            return a.failure == b.failure;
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
