#include "TestClients.h"

#include "platform/x11/X11ScreenChangeSource.h"

#include <QCoreApplication>

#include "EventLoop.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ensureApplication;
using testing::processEventsUntil;

using testing::runProgram;

// Each x11 test has a session of its own: two monitors, LEFT and RIGHT.
class ScreenChangeSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        source = X11ScreenChangeSource::open();
        ASSERT_NE(source, nullptr);
        source->setHandler([this](const ScreenChange& change) { changes.push_back(change); });
    }

    static int xrandr(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xrandr");
        return runProgram(arguments);
    }
    // Runs the event loop until the source has reported this many changes
    // (with a loose limit against a hang), then gives them and starts afresh.
    std::vector<ScreenChange> awaitChanges(std::size_t count) {
        processEventsUntil([&] { return changes.size() >= count; });
        return std::exchange(changes, {});
    }

    std::unique_ptr<X11ScreenChangeSource> source;
    std::vector<ScreenChange> changes;
};

TEST_F(ScreenChangeSourceTest, ReportsMonitorsUnpluggedAndPluggedAgain) {
    ASSERT_EQ(source->monitors().size(), 2u);
    using Kind = ScreenChange::Kind;
    // RIGHT has no output: client-defined monitors change without a notice,
    // so they are read on a timer.
    EXPECT_TRUE(source->pollsMonitors());

    ASSERT_EQ(xrandr({"--setmonitor", "THIRD", "640/170x480/130+1280+0", "none"}), 0);
    EXPECT_EQ(awaitChanges(1), (std::vector<ScreenChange>{{Kind::added, "THIRD"}}));
    ASSERT_EQ(xrandr({"--delmonitor", "THIRD"}), 0);
    EXPECT_EQ(awaitChanges(1), (std::vector<ScreenChange>{{Kind::removed, "THIRD"}}));

    ASSERT_EQ(xrandr({"--delmonitor", "RIGHT"}), 0);
    EXPECT_EQ(awaitChanges(1), (std::vector<ScreenChange>{{Kind::removed, "RIGHT"}}));
    EXPECT_EQ(source->monitors().size(), 1u);
    // Every monitor left is an output's: RandR's notices tell everything.
    EXPECT_FALSE(source->pollsMonitors());

    // A monitor defined now shows with the next notice; a mode added to the
    // output sends one.
    ASSERT_EQ(xrandr({"--setmonitor", "RIGHT", "1920/500x1080/300+1280+0", "none"}), 0);
    ASSERT_EQ(xrandr({"--newmode", "marvolan-test", "10", "100", "101", "102", "103", "100", "101",
                      "102", "103"}),
              0);
    ASSERT_EQ(xrandr({"--addmode", "screen", "marvolan-test"}), 0);
    EXPECT_EQ(awaitChanges(1), (std::vector<ScreenChange>{{Kind::added, "RIGHT"}}));
    ASSERT_EQ(source->monitors().size(), 2u);
    EXPECT_EQ(source->monitors().back().frame, Rect(1280, 0, 1920, 1080));
    EXPECT_TRUE(source->pollsMonitors());
}

} // namespace
} // namespace marvolan
