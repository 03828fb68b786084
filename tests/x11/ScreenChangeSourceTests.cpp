#include "TestClients.h"

#include "platform/x11/X11ScreenChangeSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ChildProcess;
using testing::runProgram;

// The notifier needs an application object and its event loop.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "marvolan-tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv); // lives as long as the test process
    }
}

// Monitors are the whole server's: these tests change them on an X server of
// their own, so no other test sees a screen come or go.
class ScreenChangeSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp",
                                     "-screen", "0", "2560x1440x24"},
            true);
        const std::string number = server->readLine();
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display = ":" + number;
        ASSERT_EQ(xrandr({"--setmonitor", "LEFT", "1280/338x1440/381+0+0", "screen"}), 0);
        ASSERT_EQ(xrandr({"--setmonitor", "RIGHT", "1280/338x1440/381+1280+0", "none"}), 0);
        source = X11ScreenChangeSource::open(display.c_str());
        ASSERT_NE(source, nullptr);
        source->setHandler([this](const ScreenChange& change) { changes.push_back(change); });
    }
    void TearDown() override {
        source.reset(); // before its server goes
        server.reset();
    }

    int xrandr(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"xrandr", "--display", display});
        return runProgram(arguments);
    }
    // Runs the event loop until the source has reported this many changes
    // (with a loose limit against a hang), then gives them and starts afresh.
    std::vector<ScreenChange> awaitChanges(std::size_t count) {
        QElapsedTimer timer;
        timer.start();
        while (changes.size() < count && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return std::exchange(changes, {});
    }

    std::unique_ptr<ChildProcess> server;
    std::string display;
    std::unique_ptr<X11ScreenChangeSource> source;
    std::vector<ScreenChange> changes;
};

TEST_F(ScreenChangeSourceTest, ReportsMonitorsUnpluggedAndPluggedAgain) {
    ASSERT_EQ(source->monitors().size(), 2u);
    using Kind = ScreenChange::Kind;

    ASSERT_EQ(xrandr({"--delmonitor", "RIGHT"}), 0);
    EXPECT_EQ(awaitChanges(1), (std::vector<ScreenChange>{{Kind::removed, "RIGHT"}}));
    EXPECT_EQ(source->monitors().size(), 1u);

    ASSERT_EQ(xrandr({"--setmonitor", "RIGHT", "1920/500x1080/300+1280+0", "none"}), 0);
    EXPECT_EQ(awaitChanges(1), (std::vector<ScreenChange>{{Kind::added, "RIGHT"}}));
    ASSERT_EQ(source->monitors().size(), 2u);
    EXPECT_EQ(source->monitors().back().frame, Rect(1280, 0, 1920, 1080));
}

} // namespace
} // namespace marvolan
