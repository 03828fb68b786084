/*
 * Keeps keys and bytes in a map and plays both sides of a synced store. Writes through setData()
 * are counted and may fail, which a sticky flag remembers until the test sets the availability or
 * the failure reason again; synchronize() and lastWriteError() both answer from that flag. Changes
 * from outside skip the counter and the failure switches.
 */
#pragma once

#include "platform/Signal.h"
#include "platform/SyncStore.h"

#include <map>

namespace marvolan {

// A sync store in memory; the test plays the other computer with
// changeFromOutside() and can take the account away with setAvailable(false).
class FakeSyncStore final : public SyncStore {
public:
    std::optional<std::string> data(const std::string& key) const override {
        const auto it = values_.find(key);
        if (it == values_.end() || it->second.size() > kMaximumValueBytes) {
            return std::nullopt;
        }
        return it->second;
    }
    void setData(const std::string& key, const std::string& bytes) override {
        ++writes_;
        if (!writeError_.empty()) {
            failedWrite_ = true;
        } else if (available_) {
            values_[key] = bytes;
        } else {
            // writeError_ is empty on this path, so lastWriteError() gives an empty string while
            // synchronize() returns false.
            failedWrite_ = true;
        }
    }
    bool synchronize() override {
        ++synchronizations_;
        return available_ && !failedWrite_;
    }
    std::string lastWriteError() const override { return failedWrite_ ? writeError_ : ""; }
    Subscription observeExternalChanges(std::function<void()> observer) override {
        return externalChange_.subscribe(std::move(observer));
    }

    void changeFromOutside(const std::string& key, const std::string& bytes) {
        // Stored before the signal fires, so that an observer reading data() finds the new bytes.
        values_[key] = bytes;
        externalChange_.fire();
    }
    void setAvailable(bool available) {
        available_ = available;
        failedWrite_ = false;
    }
    // Every write fails with this reason (a full disk) until it is empty.
    void failWrites(std::string reason) {
        writeError_ = std::move(reason);
        failedWrite_ = false;
    }
    const std::map<std::string, std::string>& values() const { return values_; }
    int writes() const { return writes_; }
    int synchronizations() const { return synchronizations_; }

private:
    std::map<std::string, std::string> values_;
    Signal<> externalChange_;
    bool available_ = true;
    std::string writeError_;
    bool failedWrite_ = false;
    int writes_ = 0;
    int synchronizations_ = 0;
};

} // namespace marvolan
