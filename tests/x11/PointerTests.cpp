// The pointer on the private session's two monitors (LEFT primary at 0,0 and
// RIGHT at 1280,0, each 1280x1440), moved and pressed with xdotool.
#include "TestClients.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11PointerService.h"

#include <gtest/gtest.h>

using namespace marvolan;
using namespace marvolan::testing;

namespace {

class Pointer : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = XcbConnection::open();
        ASSERT_TRUE(connection) << "no X display";
        auto desktop = std::make_shared<X11Desktop>(connection);
        pointer = std::make_unique<X11PointerService>(connection,
                                                      std::make_shared<X11DisplayService>(desktop));
    }
    // Other tests may move the pointer too: warp until it is read where it was put.
    bool warpedAndRead(int rootX, int rootY, Point expected) {
        return eventually([&] {
            runProgram({"xdotool", "mousemove", std::to_string(rootX), std::to_string(rootY)});
            const auto state = pointer->state();
            return state && state->location == expected;
        });
    }
    std::unique_ptr<X11PointerService> pointer;
};

} // namespace

TEST_F(Pointer, ReadsTheLocationInScreenSpaceOnEitherMonitor) {
    struct Case {
        int x, y;
        Point screen;
    };
    const Case cases[] = {
        {100, 200, {100, 1240}},   // LEFT, y grows upwards from the primary's bottom
        {1500, 300, {1500, 1140}}, // RIGHT
        {1280, 0, {1280, 1440}},   // the shared edge, top
        {0, 1439, {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(warpedAndRead(c.x, c.y, c.screen)) << c.x << "," << c.y;
    }
}

TEST_F(Pointer, ReadsPressedButtonsAndModifiers) {
    ASSERT_TRUE(warpedAndRead(600, 700, {600, 740}));
    ASSERT_EQ(runProgram({"xdotool", "keydown", "alt", "keydown", "shift", "mousedown", "1"}), 0);
    const auto held = pointer->state();
    runProgram({"xdotool", "mouseup", "1", "keyup", "shift", "keyup", "alt"});
    ASSERT_TRUE(held);
    EXPECT_EQ(held->pressedButtons, mouse_buttons::left);
    EXPECT_TRUE(held->modifiers.option);
    EXPECT_TRUE(held->modifiers.shift);
    EXPECT_FALSE(held->modifiers.control);
    EXPECT_FALSE(held->modifiers.command);

    ASSERT_EQ(runProgram({"xdotool", "keydown", "super", "keydown", "ctrl"}), 0);
    const auto command = pointer->state();
    runProgram({"xdotool", "keyup", "ctrl", "keyup", "super"});
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->modifiers.command);
    EXPECT_TRUE(command->modifiers.control);
    EXPECT_FALSE(command->modifiers.option);
    EXPECT_EQ(command->pressedButtons, 0u);

    const auto released = pointer->state();
    ASSERT_TRUE(released);
    EXPECT_EQ(released->modifiers, KeyModifiers{});
}
