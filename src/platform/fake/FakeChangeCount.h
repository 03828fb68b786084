#pragma once

#include "platform/KeptReadings.h"

#include <functional>

namespace marvolan {

// Changes reported by a test.
class FakeChangeCount final : public ChangeCount {
public:
    std::optional<std::uint64_t> changes() override {
        return known ? std::optional<std::uint64_t>(count) : std::nullopt;
    }
    std::optional<std::uint64_t> beginReading() override {
        ++readingsBegun;
        const auto before = changes();
        if (whileReading) {
            whileReading();
        }
        return before;
    }
    void report() { ++count; }

    // False: changes may go unreported.
    bool known = true;
    std::uint64_t count = 0;
    int readingsBegun = 0;
    // Runs once a reading has begun, before the source is read: a change
    // that comes while it is taken.
    std::function<void()> whileReading;
};

} // namespace marvolan
