#pragma once

// The application's small preference store: named values that keep their
// kind (Boolean, integer, double, string, bytes) across restarts. The reading
// rules below decide what a value of another kind reads as, so a string left
// under a Boolean key never turns into a surprise.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace marvolan {

// Bytes as stored (JSON documents of the model, for instance).
struct DefaultsData {
    std::string bytes;
    friend bool operator==(const DefaultsData&, const DefaultsData&) = default;
};

using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, DefaultsData>;

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> value(const std::string& key) const = 0;
    // Stored before the call returns, whole, so that a crash of the process
    // from then on loses nothing (a store may leave forcing it to the disk to a
    // thread of its own); false (and logged) when it could not be.
    virtual bool setValue(const std::string& key, const DefaultsValue& value) = 0;
    virtual bool removeValue(const std::string& key) = 0;

    // The value when it is a number or a Boolean (true 1, false 0); strings
    // and bytes do not convert.
    std::optional<double> doubleValue(const std::string& key) const;
    // The value when it is a Boolean, or a number that is exactly 0 or 1.
    std::optional<bool> boolValue(const std::string& key) const;
    // The lenient Boolean read: absent false; numbers true unless 0; strings
    // true when, after leading blanks, a sign and zeros, they start with Y, y,
    // T, t or a digit 1-9; bytes false.
    bool boolRead(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<std::string> dataValue(const std::string& key) const;
};

} // namespace marvolan
