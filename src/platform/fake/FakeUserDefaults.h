/*
 * Holds the values in a map and counts every attempt to set or remove one. While the failure
 * switch is on, both calls return false and leave the map untouched, so a test can compare
 * attempts with what was really kept.
 */
#pragma once

#include "platform/UserDefaults.h"

#include <map>

namespace marvolan {

// User defaults in memory. A test may make writes fail.
class FakeUserDefaults final : public UserDefaults {
public:
    std::optional<DefaultsValue> value(const std::string& key) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<DefaultsValue>(it->second);
    }
    bool setValue(const std::string& key, const DefaultsValue& value) override {
        ++writes_;
        if (failWrites_) {
            return false;
        }
        values_[key] = value;
        return true;
    }
    bool removeValue(const std::string& key) override {
        ++writes_;
        if (failWrites_) {
            return false;
        }
        // Removing a key that is not there succeeds too, since the result tells only whether
        // writing worked.
        values_.erase(key);
        return true;
    }

    const std::map<std::string, DefaultsValue>& values() const { return values_; }
    int writes() const { return writes_; }
    void setFailWrites(bool fail) { failWrites_ = fail; }

private:
    std::map<std::string, DefaultsValue> values_;
    int writes_ = 0;
    bool failWrites_ = false;
};

} // namespace marvolan
