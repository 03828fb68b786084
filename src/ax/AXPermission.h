#pragma once

#include "platform/AXPlatform.h"

#include <cstdint>
#include <vector>

namespace marvolan::AXPermission {

// Whether this process may control other applications' windows; with prompt
// true the platform may show how to allow it. The state at the moment of the call.
bool isTrusted(AXPlatform& platform, bool prompt);

// Whether control really works: trusted, and one of the given processes
// answers a window-list read. A process that reports the interface disabled
// ends the probe with false; one that does not answer is passed over.
bool isOperational(AXPlatform& platform, const std::vector<std::int32_t>& probing);

} // namespace marvolan::AXPermission
