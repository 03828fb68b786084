#pragma once

#include <compare>
#include <functional>
#include <string>

namespace marvolan {

// A moment as seconds since 1 January 2001 00:00:00 UTC, with fraction. This is
// also its JSON form.
struct Date {
    double secondsSinceReferenceDate = 0;

    static Date now();
    // Midnight UTC, 1 January of year 1: before every real date.
    static Date distantPast() { return Date{-63114076800.0}; }
    static Date fromUnixTime(double secondsSince1970) {
        return Date{secondsSince1970 - kUnixToReferenceOffset};
    }
    double unixTime() const { return secondsSinceReferenceDate + kUnixToReferenceOffset; }
    Date addingSeconds(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }

    // "2026-12-16T10:38:08Z" (internet date-time, UTC, whole seconds).
    std::string iso8601() const;

    static constexpr double kUnixToReferenceOffset = 978307200.0;

    friend auto operator<=>(const Date&, const Date&) = default;
};

// Where "now" comes from, so that tests can fix time.
using Clock = std::function<Date()>;
inline Clock systemClock() {
    return &Date::now;
}

} // namespace marvolan
