// Where the welcome guide stands at its trial step: below the practice
// windows' title bars, on the screen.

#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

namespace marvolan::testing {
namespace {

TEST(WindowPlacement, TheGuideStandsBelowTheLowestTitleBarYetOnTheScreen) {
    // The practice windows' contents around the centre of a 1920 × 1080
    // area, as the guide opens them.
    const std::vector<QRect> practice{QRect(530, 350, 360, 230), QRect(740, 450, 360, 230),
                                      QRect(950, 370, 360, 230)};
    struct Case {
        const char* name;
        QRect outer;
        std::vector<QRect> contents;
        QRect available;
        QPoint expected;
    };
    const Case cases[] = {
        {"below the lowest content's top, at its own x", QRect(620, 265, 680, 550), practice,
         QRect(0, 0, 1920, 1080), QPoint(620, 462)},
        {"lifted to end on a short screen", QRect(620, 200, 680, 550), practice,
         QRect(0, 0, 1920, 900), QPoint(620, 350)},
        {"never above the screen's top", QRect(620, 200, 680, 950), practice,
         QRect(0, 30, 1920, 900), QPoint(620, 30)},
        {"without practice windows it stays",
         QRect(620, 265, 680, 550),
         {},
         QRect(0, 0, 1920, 1080),
         QPoint(620, 265)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(belowTitleBars(c.outer, c.contents, c.available, 12), c.expected);
    }
}

} // namespace
} // namespace marvolan::testing
