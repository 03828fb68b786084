/*
 * Checks that a kept reading is handed out again until a change is reported, the count can no
 * longer vouch for reports, or the caller forgets it. Each test reads once, changes the fake
 * source silently, runs a step and reads again, so a stale answer shows as the old value. Displays
 * and applications go through the same table of steps.
 */
#include "platform/KeptReadings.h"
#include "platform/fake/FakeChangeCount.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

ScreenInfo screenOf(const std::string& name, double height) {
    ScreenInfo screen;
    screen.identifier = name;
    screen.frame = Rect(0, 0, 1280, height);
    screen.visibleFrame = screen.frame;
    return screen;
}

// What a test does between two readings, and whether the second must see it.
struct Step {
    const char* label;
    std::function<void(FakeChangeCount&)> between;
    bool secondSeesTheChange;
    // Runs before the first reading; left empty in most steps, so the tests check it before
    // calling it.
    std::function<void(FakeChangeCount&)> beforeFirst = {};
};

// In the last step the report arrives during the first reading, which may hold the old state, so
// it must not be kept although nothing happens afterwards.
const Step kSteps[] = {
    {"nothing reported: kept", [](FakeChangeCount&) {}, false},
    {"a change reported", [](FakeChangeCount& count) { count.report(); }, true},
    {"changes not known to be reported", [](FakeChangeCount& count) { count.known = false; }, true},
    {"a change reported while the first reading was taken", [](FakeChangeCount&) {}, true,
     [](FakeChangeCount& count) { count.whileReading = [&count] { count.report(); }; }},
};

TEST(KeptDisplayServiceTest, ReadsAgainOnlyAfterAReportedChange) {
    for (const Step& step : kSteps) {
        auto source = std::make_shared<FakeDisplayService>(
            std::vector<ScreenInfo>{screenOf("LEFT", 1440)}, CoordinateSpace{{0, 0}, 1440, 1});
        auto count = std::make_shared<FakeChangeCount>();
        const KeptDisplayService kept(source, count);
        if (step.beforeFirst) {
            step.beforeFirst(*count);
        }
        ASSERT_EQ(kept.screens().size(), 1u) << step.label;
        // Only the first reading is to be disturbed; a report during the second would put that one
        // in doubt as well.
        count->whileReading = nullptr;
        // The panel's strut, or a monitor's new size.
        source->setScreens({screenOf("LEFT", 1392)});
        step.between(*count);
        EXPECT_EQ(kept.screens().front().frame.height(), step.secondSeesTheChange ? 1392 : 1440)
            << step.label;
        // The height shows what the caller got, the number of reads how: 1440 after one read, or
        // 1392 after two.
        EXPECT_EQ(source->reads(), step.secondSeesTheChange ? 2 : 1) << step.label;
    }
}

TEST(KeptDisplayServiceTest, ForgettingReadsAgain) {
    auto source = std::make_shared<FakeDisplayService>(
        std::vector<ScreenInfo>{screenOf("LEFT", 1440)}, CoordinateSpace{{0, 0}, 1440, 1});
    auto count = std::make_shared<FakeChangeCount>();
    const KeptDisplayService kept(source, count);
    (void)kept.screens();
    // The space comes from the same reading, without one of its own.
    EXPECT_EQ(kept.coordinateSpace().primaryHeight, 1440);
    EXPECT_EQ(source->reads(), 1);
    source->setScreens({screenOf("LEFT", 720)});
    // No change is reported here, so without this call the height would still be 1440.
    kept.forget();
    EXPECT_EQ(kept.screens().front().frame.height(), 720);
    // One reading for the first screens and one after forgetting; asking for the space began none.
    EXPECT_EQ(count->readingsBegun, 2);
}

TEST(KeptWorkspaceTest, ReadsAgainOnlyAfterAReportedChange) {
    const RunningApplication editor{200, "org.example.editor", "Editor", true};
    const RunningApplication terminal{300, "xterm", "XTerm", true};
    for (const Step& step : kSteps) {
        auto source = std::make_shared<FakeWorkspace>(std::vector<RunningApplication>{editor});
        auto count = std::make_shared<FakeChangeCount>();
        const KeptWorkspace kept(source, count);
        if (step.beforeFirst) {
            step.beforeFirst(*count);
        }
        ASSERT_EQ(kept.runningApplications().size(), 1u) << step.label;
        count->whileReading = nullptr;
        // An application launched.
        source->setApplications({editor, terminal});
        step.between(*count);
        EXPECT_EQ(kept.runningApplications().size(), step.secondSeesTheChange ? 2u : 1u)
            << step.label;
        // 300 is the terminal, found only if the list was read again after the launch.
        EXPECT_EQ(kept.application(300).has_value(), step.secondSeesTheChange) << step.label;
    }
}

} // namespace
} // namespace marvolan
