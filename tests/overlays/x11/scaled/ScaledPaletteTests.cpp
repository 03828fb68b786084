// The palette at two device pixels per point (QT_SCALE_FACTOR=2, set before
// Qt starts): the session's scale follows Qt's, and the panel keeps its size
// in points.
#include "PaletteRig.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using namespace marvolan::testing;

TEST(ScaledHoverPalette, TwoPixelsPerPoint) {
    ASSERT_EQ(ScreenMapper::sessionScale(), 2);
    PaletteRig rig(ScreenMapper::sessionScale());
    ASSERT_TRUE(rig.ready());
    rig.offered = std::vector<Grid>{oneCell()};
    XTermProgram xterm("80x24+300+300");
    const xcb_window_t window = xterm.window(*rig.x11);
    const auto button = buttonOf(rig, window, TitleButton::minimize);
    ASSERT_TRUE(button);
    ASSERT_TRUE(rig.openPalette(*button));
    const Rect shown = rig.panelOnServer();
    EXPECT_EQ(shown.width(), 452);
    EXPECT_NEAR(shown.minY(), button->maxY(), 1);
    EXPECT_NEAR(shown.minX(), button->minX(), 1);
}

TEST(ScaledHoverPalette, TheOverlaysLitCellOutlivesAnExposure) {
    PaletteRig rig(ScreenMapper::sessionScale());
    ASSERT_TRUE(rig.ready());
    expectTheLitCellToOutliveAnExposure(rig);
}

} // namespace
} // namespace marvolan

int main(int argc, char** argv) {
    // Qt reads it once, when the application object is made.
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
