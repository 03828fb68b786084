#pragma once

// Screens for the model's unit tests, described as the display service
// reports them (screen space: origin bottom-left of the primary, y up).
#include "platform/DisplayService.h"

#include <string>
#include <vector>

namespace marvolan::testing {

inline ScreenInfo screenAt(const std::string& name, Rect frame, std::uint32_t output = 0,
                           Rect visible = Rect::null()) {
    ScreenInfo screen;
    screen.identifier = name;
    screen.localizedName = name;
    screen.frame = frame;
    screen.visibleFrame = visible.isNull() ? frame : visible;
    screen.physicalSizeMillimeters = {338, 381};
    if (output != 0) {
        screen.outputID = output;
        screen.screenNumber = output;
        screen.outputName = name;
    }
    return screen;
}

// The private X session's layout: LEFT (primary) and RIGHT, 1280x1440 each.
inline std::vector<ScreenInfo> leftAndRight() {
    auto left = screenAt("LEFT", Rect(0, 0, 1280, 1440), 63);
    left.isPrimary = true;
    return {left, screenAt("RIGHT", Rect(1280, 0, 1280, 1440))};
}

} // namespace marvolan::testing
