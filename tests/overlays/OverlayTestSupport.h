/*
 * Builds screen descriptions and a fake display service, so that tests can place panels without a
 * real desktop.
 */
#pragma once

// Screens for the keyboard panels' tests.
#include "platform/DisplayService.h"

#include <memory>
#include <string>

namespace marvolan::testing {

inline ScreenInfo screenInfo(Rect frame, Rect visible, bool primary) {
    ScreenInfo screen;
    // The identifier comes from the left edge alone, 1280 giving "S1280", so screens sharing a
    // left edge would share an identifier.
    screen.identifier = std::string("S").append(std::to_string(static_cast<int>(frame.minX())));
    screen.frame = frame;
    screen.visibleFrame = visible;
    screen.isPrimary = primary;
    return screen;
}

// The offscreen platform's one screen, 800 × 600 points.
inline std::shared_ptr<FakeDisplayService> offscreenDisplays() {
    return std::make_shared<FakeDisplayService>(
        std::vector<ScreenInfo>{screenInfo(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600), true)},
        CoordinateSpace{Point{0, 0}, 600, 1});
}

} // namespace marvolan::testing
