#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace marvolan {

// X carries coordinates as signed 16-bit and extents as unsigned 16-bit numbers.
// A double from the model reaches the wire only through these checks: NaN,
// infinities and values that would wrap come back as nothing instead of as a
// window flung to the other side of the screen.
template <typename Integer> std::optional<Integer> checkedXInteger(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = std::round(value);
    if (rounded < static_cast<double>(std::numeric_limits<Integer>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Integer>::max())) {
        return std::nullopt;
    }
    return static_cast<Integer>(rounded);
}

inline std::optional<std::int16_t> xCoordinate(double value) {
    return checkedXInteger<std::int16_t>(value);
}

// Extents are at least 1 pixel: a zero-sized window is a protocol error.
inline std::optional<std::uint16_t> xExtent(double value) {
    const auto extent = checkedXInteger<std::uint16_t>(value);
    if (!extent || *extent == 0) {
        return std::nullopt;
    }
    return extent;
}

// How long before `now` the server stamped an event, both in the server's
// milliseconds, which wrap every 49.7 days. Nothing for a stamp of
// CurrentTime (0), one ahead of now, or one further back than `bound`: the
// server's clock is then not the one `now` was read from (a server on another
// machine).
inline std::optional<std::chrono::milliseconds> xTimeBefore(std::uint32_t stamp, std::uint32_t now,
                                                            std::chrono::milliseconds bound) {
    const std::uint32_t elapsed = now - stamp; // modulo 2^32
    if (stamp == 0 || elapsed > static_cast<std::uint64_t>(bound.count())) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(elapsed);
}

} // namespace marvolan
