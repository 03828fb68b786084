// One number per monitor on the private session: LEFT holds the server's one
// output, RIGHT was set up without one.
#include "TestClients.h"
#include "platform/x11/X11DisplayService.h"

#include <gtest/gtest.h>

using namespace marvolan;

TEST(ScreenNumbers, OutputIdElseTheAtomOfTheMonitorsName) {
    auto connection = XcbConnection::open();
    ASSERT_TRUE(connection) << "no X display";
    X11DisplayService displays(std::make_shared<X11Desktop>(connection));
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    ASSERT_EQ(screens[0].identifier, "LEFT");
    ASSERT_TRUE(screens[0].outputID);
    EXPECT_EQ(screens[0].screenNumber, *screens[0].outputID);
    EXPECT_EQ(screens[0].outputName, "screen");

    ASSERT_EQ(screens[1].identifier, "RIGHT");
    EXPECT_FALSE(screens[1].outputID);
    EXPECT_EQ(screens[1].outputName, "");
    EXPECT_EQ(screens[1].screenNumber, connection->atom("RIGHT"));
    EXPECT_NE(screens[0].screenNumber, screens[1].screenNumber);

    // A second reading answers the output from what the first one read.
    const auto again = displays.screens();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].screenNumber, screens[0].screenNumber);
    EXPECT_EQ(again[0].outputName, "screen");
    displays.dropCaches();
    EXPECT_EQ(displays.screens()[0].outputName, "screen");
}
