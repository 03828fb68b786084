#include "core/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace marvolan {

Date Date::now() {
    using namespace std::chrono;
    const auto sinceEpoch = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromUnixTime(sinceEpoch);
}

std::string Date::iso8601() const {
    const double unix = std::floor(unixTime());
    // Beyond a few hundred million years gmtime cannot help, and the cast
    // below would be undefined.
    if (!std::isfinite(unix) || std::abs(unix) > 1e16) {
        return "";
    }
    const std::time_t seconds = static_cast<std::time_t>(unix);
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr) {
        return "";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

} // namespace marvolan
