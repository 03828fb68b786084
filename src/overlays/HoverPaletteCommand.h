#pragma once

#include "core/AppWindowTiling.h"

#include <cstdint>
#include <variant>

namespace marvolan {

// What an action row of the hover palette asks the application to do with
// the hovered window.
struct HoverPaletteCommand {
    struct ArrangeApplicationWindows {
        AppWindowLayout layout; // lay out every window of the hovered window's application
    };
    struct MoveToDisplay {
        std::uint32_t screenNumber = 0; // move the hovered window to that screen
    };
    struct FullScreen {}; // toggle the hovered window's full screen

    std::variant<ArrangeApplicationWindows, MoveToDisplay, FullScreen> value;
};

} // namespace marvolan
