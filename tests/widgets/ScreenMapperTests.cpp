/*
 * Checks how ScreenMapper turns a rectangle in points, with y pointing up from the primary
 * screen's bottom, into a Qt screen and a rectangle with y pointing down. A table drives place()
 * through scale factors, primary positions and a frame hanging off the edge. Two smaller tests
 * cover an empty screen list and the rounding to device pixels.
 */
#include "widgets/ScreenMapper.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

QtScreenGeometry screen(int x, int y, int width, int height, double ratio) {
    return {QPoint(x, y), QSize(width, height), ratio};
}

// For "factor 2, right screen", x 690 * 2 = 1380 is 100 device pixels into the screen at 1280, so
// the result is 1280 + 100 / 2 = 1330; y is 720 - (620 + 100) = 0.
struct MapperCase {
    const char* name;
    CoordinateSpace space;
    QList<QtScreenGeometry> screens;
    Rect frame; // screen space, points
    // Its screen is an index into screens, so the order of that list counts.
    QtPlacement expected;
};

// Two 1280 × 1440 monitors side by side unless a case says otherwise.
const MapperCase kCases[] = {
    {"factor 1, left screen",
     {{0, 0}, 1440, 1},
     {screen(0, 0, 1280, 1440, 1), screen(1280, 0, 1280, 1440, 1)},
     Rect(100, 1240, 300, 200),
     {0, QRect(100, 0, 300, 200)}},
    {"factor 1, right screen",
     {{0, 0}, 1440, 1},
     {screen(0, 0, 1280, 1440, 1), screen(1280, 0, 1280, 1440, 1)},
     Rect(1380, 440, 300, 200),
     {1, QRect(1380, 800, 300, 200)}},
    {"factor 2 everywhere: points are two device pixels",
     {{0, 0}, 720, 2},
     {screen(0, 0, 1280, 1440, 2), screen(1280, 0, 1280, 1440, 2)},
     Rect(50, 620, 150, 100),
     {0, QRect(50, 0, 150, 100)}},
    {"factor 2, right screen keeps its device-pixel origin",
     {{0, 0}, 720, 2},
     {screen(0, 0, 1280, 1440, 2), screen(1280, 0, 1280, 1440, 2)},
     Rect(690, 620, 150, 100),
     {1, QRect(1280 + 50, 0, 150, 100)}},
    {"mixed: primary 1, right screen 2",
     {{0, 0}, 1440, 1},
     {screen(0, 0, 1280, 1440, 1), screen(1280, 0, 1280, 1440, 2)},
     Rect(1480, 1240, 200, 100),
     {1, QRect(1280 + 100, 50, 100, 50)}},
    {"primary on the right: the flip uses its top, x counts from its left",
     {{1280, 0}, 1440, 1},
     {screen(1280, 0, 1280, 1440, 1), screen(0, 0, 1280, 1440, 1)},
     Rect(-1180, 1240, 300, 200),
     {1, QRect(100, 0, 300, 200)}},
    {"primary lower than the root's top",
     {{0, 400}, 1000, 1},
     {screen(0, 400, 1280, 1000, 1), screen(1280, 0, 1280, 1440, 1)},
     Rect(10, 900, 100, 100),
     {0, QRect(10, 400, 100, 100)}},
    {"centre off every screen: the one it overlaps most",
     {{0, 0}, 1440, 1},
     {screen(0, 0, 1280, 1440, 1), screen(1280, 0, 1280, 1440, 1)},
     Rect(2500, 1340, 200, 100),
     {1, QRect(2500, 0, 200, 100)}},
};

TEST(ScreenMapper, PlacesRectanglesOnQtScreens) {
    for (const MapperCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto placed = ScreenMapper(c.space).place(c.frame, c.screens);
        // Fatal, because the lines below read the optional.
        ASSERT_TRUE(placed.has_value());
        EXPECT_EQ(placed->screen, c.expected.screen);
        EXPECT_EQ(placed->logical, c.expected.logical);
    }
}

TEST(ScreenMapper, NothingWithoutScreens) {
    EXPECT_FALSE(ScreenMapper({{0, 0}, 1440, 1}).place(Rect(0, 0, 10, 10), {}).has_value());
}

// At factor 2, x runs from 0.5 to 20.5 and widens to 0 and 21. y is flipped first: (720 - 710.25)
// * 2 = 19.5 to (720 - 700.25) * 2 = 39.5, which widens to 19 and 40.
TEST(ScreenMapper, DevicePixelsRoundOutwards) {
    const ScreenMapper mapper({{0, 0}, 720, 2});
    EXPECT_EQ(mapper.devicePixels(Rect(0.25, 700.25, 10, 10)), QRect(0, 19, 21, 21));
}

} // namespace
} // namespace marvolan
