#pragma once

#include "platform/AXPlatform.h"

#include <optional>

namespace marvolan::AXDockFrameReader {

// The on-screen frame of the Dock's item list (top-left-origin space), read
// synchronously on the caller's thread with the short main-thread time-out;
// nothing when no Dock runs or its list cannot be read or has no area.
std::optional<Rect> frame(AXPlatform& platform);

} // namespace marvolan::AXDockFrameReader
