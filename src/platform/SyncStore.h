#pragma once

// The store that carries values between the user's computers: one value of
// bytes per key. Its Linux form is a folder that the user may let any
// file-sync program share (see freedesktop/FolderSyncStore).

#include "platform/Subscription.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace marvolan {

class SyncStore {
public:
    // A value above this many bytes is not carried and reads as absent.
    static constexpr std::size_t kMaximumValueBytes = 1024 * 1024;

    virtual ~SyncStore() = default;

    virtual std::optional<std::string> data(const std::string& key) const = 0;
    // Takes the value; whether it reached the store shows in synchronize().
    virtual void setData(const std::string& key, const std::string& bytes) = 0;
    // Brings the store up to date; false when it cannot be used (the folder
    // cannot be made or written) or a value given to it is not stored.
    virtual bool synchronize() = 0;
    // Why the store could not take the last value given to it, in the
    // system's words; empty when it took it.
    virtual std::string lastWriteError() const { return {}; }
    // Told, on the main thread, when values were changed from outside (by
    // another computer); never for this store's own writes.
    virtual Subscription observeExternalChanges(std::function<void()> observer) = 0;
};

} // namespace marvolan
