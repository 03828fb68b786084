#pragma once

#include "platform/AXPlatform.h"
#include "platform/DisplayService.h"
#include "platform/x11/X11Desktop.h"

#include <optional>
#include <vector>

namespace marvolan {

// The on-screen window list of an EWMH desktop: viewable clients on the
// current desktop, topmost first, without desktop windows; docks have layer
// 20, windows kept above 3, the rest 0; bounds are visible frames in the
// accessibility space. With owner names, an entry names its owner by the
// WM_CLASS class, "Dock" for dock windows and "Notification Center" for
// notifications, the names the hover palette's pre-filter knows.
std::optional<std::vector<WindowListEntry>>
onScreenWindowList(const X11Desktop& desktop, const CoordinateSpace& space, bool withOwnerNames);
// The same from a listing of stackedSummaries() read already.
std::optional<std::vector<WindowListEntry>>
onScreenWindowList(const X11Desktop& desktop, const std::vector<WindowSummary>& listing,
                   const CoordinateSpace& space, bool withOwnerNames);

// The class part of a WM_CLASS value (instance NUL class NUL), as valid
// UTF-8; empty when it has none.
std::string windowClassName(const std::vector<std::uint8_t>& wmClass);

} // namespace marvolan
