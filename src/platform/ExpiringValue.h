#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace marvolan {

// A value read from the window system that stays good for a short while, so
// that a burst of calls (a batch over fifty windows) reads it once. Safe to
// share between threads.
template <typename T> class ExpiringValue {
public:
    using Clock = std::chrono::steady_clock;

    explicit ExpiringValue(Clock::duration lifetime)
        : lifetime_(lifetime) {}

    T get(const std::function<T()>& read) {
        std::lock_guard lock(lock_);
        const auto now = Clock::now();
        if (!value_ || now - readAt_ > lifetime_) {
            value_ = read();
            readAt_ = now;
        }
        return *value_;
    }

    // Whether get() would read the value now.
    bool due() {
        std::lock_guard lock(lock_);
        return !value_ || Clock::now() - readAt_ > lifetime_;
    }

    // A value read elsewhere, whose reading began at `readAt`: held as
    // get() would hold its own.
    void put(T value, Clock::time_point readAt) {
        std::lock_guard lock(lock_);
        value_ = std::move(value);
        readAt_ = readAt;
    }

    // Forgets the value when it is held and the predicate finds it stale, so
    // that the next get() reads it again.
    void expireIf(const std::function<bool(const T&)>& stale) {
        std::lock_guard lock(lock_);
        if (value_ && stale(*value_)) {
            value_.reset();
        }
    }

private:
    std::mutex lock_;
    Clock::duration lifetime_;
    Clock::time_point readAt_;
    std::optional<T> value_;
};

} // namespace marvolan
