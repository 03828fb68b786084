/*
 * Compares pairs of monitor lists, one from before and one from after, and expects the exact
 * sequence of removed, added and changed entries that screenChanges makes of them.
 */
#include "platform/ScreenChangeSource.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

// Monitors are paired by key and not by position, so a mere reordering gives no change. A new
// frame, output or primary flag under the same key gives one changed entry, and a swap lists the
// removal before the addition.
TEST(ScreenChangesTest, ComparesMonitorsByKey) {
    using Kind = ScreenChange::Kind;
    const MonitorSummary left{1, "LEFT", Rect(0, 0, 1280, 1440), true, {7}};
    const MonitorSummary right{2, "RIGHT", Rect(1280, 0, 1280, 1440), false, {}};
    MonitorSummary moved = right;
    moved.frame = Rect(1280, 0, 1920, 1080);
    MonitorSummary renamedOutput = left;
    renamedOutput.outputs = {8};
    // The left monitor keeps its own primary flag in the case that uses this, so RIGHT alone
    // differs.
    MonitorSummary newPrimary = right;
    newPrimary.primary = true;
    const MonitorSummary third{3, "THIRD", Rect(0, 1440, 800, 600), false, {}};

    const struct {
        const char* label;
        std::vector<MonitorSummary> before;
        std::vector<MonitorSummary> after;
        std::vector<ScreenChange> changes;
    } cases[] = {
        {"same", {left, right}, {left, right}, {}},
        {"reordered only", {left, right}, {right, left}, {}},
        {"unplugged", {left, right}, {left}, {{Kind::removed, "RIGHT"}}},
        {"plugged", {left}, {left, right}, {{Kind::added, "RIGHT"}}},
        {"moved", {left, right}, {left, moved}, {{Kind::changed, "RIGHT"}}},
        {"other output", {left}, {renamedOutput}, {{Kind::changed, "LEFT"}}},
        {"primary moved", {left, right}, {newPrimary, left}, {{Kind::changed, "RIGHT"}}},
        {"swapped for another",
         {left, right},
         {third, left},
         {{Kind::removed, "RIGHT"}, {Kind::added, "THIRD"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screenChanges(c.before, c.after), c.changes) << c.label;
    }
}

} // namespace
} // namespace marvolan
