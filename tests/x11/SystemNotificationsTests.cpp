// The desktop's notifications on a real X server: activation and the window
// manager going and coming.
#include "EventLoop.h"
#include "TestClients.h"

#include "platform/x11/X11SystemNotifications.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using namespace marvolan::testing;

TEST(SystemNotifications, ActivationAndTheWindowManagersEndAndReturn) {
    ensureApplication();
    auto notifications = X11SystemNotifications::open();
    ASSERT_TRUE(notifications);
    int activations = 0;
    int changes = 0;
    const auto a = notifications->onApplicationActivated([&] { ++activations; });
    const auto c = notifications->onAccessibilityChanged([&] { ++changes; });

    X11Desktop desktop(XcbConnection::open());
    TestWindowProgram program;
    const xcb_window_t window = program.open("w", "100 100 300 200", desktop);
    // Activation is a request that the running manager carries out, so this step has to come
    // before the manager is stopped below.
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", std::to_string(window)}), 0);
    EXPECT_TRUE(processEventsUntil([&] { return activations >= 1; }));
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(stopWindowManager(desktop));
    EXPECT_TRUE(processEventsUntil([&] { return changes >= 1; }));
    // The end of the manager may raise more than one change, so the count is taken here and the
    // return has to push it higher. If the end gave 2, only a third change proves that the new
    // check window was noticed.
    const int afterEnd = changes;
    SilentManager manager({"_NET_CLIENT_LIST_STACKING"});
    EXPECT_TRUE(processEventsUntil([&] { return changes > afterEnd; }));
}

} // namespace
} // namespace marvolan
