// The model's display state on a real X server: the pointer moved with
// xdotool, monitors rebuilt with xrandr, a dock's strut, a picture-by-picture
// pair, and the windows of real applications. Each case has a session of its
// own, starting with LEFT (primary, 0,0) and RIGHT (1280,0), 1280x1440 each.
#include "RealDesktop.h"

#include <cmath>
#include <functional>

namespace marvolan {

using namespace marvolan::testing;

TEST_F(RealDesktop, ThePointersScreenGivesClassProfileAndGrids) {
    pointAt(1500, 300);
    model->refreshDisplayGeometry();
    const AspectRatioProfile& tall = profile("8:9");
    EXPECT_EQ(*model->activeAspectRatioProfileID, tall.id);
    EXPECT_EQ(*model->displayClass, DisplayClass::portrait);
    ASSERT_TRUE(*model->activeGrid);
    EXPECT_EQ((*model->activeGrid)->id, tall.defaultGridID);
    ASSERT_EQ(model->availableGrids->size(), tall.paletteGridIDs.size());

    // The shared edge belongs to RIGHT; both are listed for their profile.
    pointAt(1280, 700);
    const auto screens = model->screens();
    ASSERT_EQ(model->activeScreen(screens), 1u);
    EXPECT_EQ(screens::arrangement(screens[1], screens), DisplayArrangement::right);
    const auto rows = model->connectedDisplays(tall.id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "0-LEFT-1280x1440");
    EXPECT_EQ(rows[1].id, "1-RIGHT-1280x1440");
    EXPECT_NE(savedDocument().find(tall.id.string()), std::string::npos); // saved
}

TEST_F(RealDesktop, MonitorsBelowAndAbove) {
    // Rebuilt from scratch: the output's monitor cannot be replaced in place.
    const auto stacked = [&](const char* primaryGeometry, const char* otherGeometry) {
        xrandr({"--delmonitor", "RIGHT"});
        xrandr({"--delmonitor", "LEFT"});
        xrandr({"--setmonitor", "*LEFT", primaryGeometry, "screen"});
        xrandr({"--setmonitor", "RIGHT", otherGeometry, "none"});
        const auto screens = model->screens();
        EXPECT_EQ(screens.size(), 2u);
        EXPECT_EQ(screens.front().identifier, "LEFT");
        return screens::arrangement(screens.back(), screens);
    };
    EXPECT_EQ(stacked("1280/338x720/190+0+0", "1280/338x720/190+0+720"), DisplayArrangement::below);
    EXPECT_EQ(stacked("1280/338x720/190+0+720", "1280/338x720/190+0+0"), DisplayArrangement::above);
}

TEST_F(RealDesktop, AReplugedMonitorGetsItsGridBack) {
    xrandr({"--delmonitor", "RIGHT"});
    xrandr({"--setmonitor", "RIGHT", "1280/338x720/190+1280+0", "none"});
    pointAt(1500, 300);
    model->refreshDisplayGeometry();
    EXPECT_EQ(*model->activeAspectRatioProfileID, profile("16:9").id);
    const Grid& onRight = named("Thirds");
    model->selectGrid(onRight);
    pointAt(300, 300);
    model->refreshDisplayGeometry();
    const Grid& onLeft = named("Halves");
    model->selectGrid(onLeft);
    EXPECT_NE(savedDocument().find(onRight.id.string()), std::string::npos);

    xrandr({"--delmonitor", "RIGHT"});
    model->refreshDisplayGeometry();
    EXPECT_EQ((*model->activeGrid)->id, onLeft.id);
    xrandr({"--setmonitor", "RIGHT", "1280/338x720/190+1280+0", "none"});
    pointAt(1500, 300);
    model->refreshDisplayGeometry();
    EXPECT_EQ((*model->activeGrid)->id, onRight.id);
}

TEST_F(RealDesktop, ADockStrutShrinksOnlyItsScreenAndItsSpaceCanBeUsed) {
    TestWindowProgram dock;
    dock.open("dock", "440 1392 400 48 type=dock strut=0,0,0,48 strutspan=0,1279", *desktop, false);
    ASSERT_TRUE(eventually([&] { return model->screens()[0].visibleFrame.minY() == 48; }));
    const auto screens = model->screens();
    EXPECT_EQ(targeting::axVisibleFrame(0, screens), Rect(0, 0, 1280, 1392));
    EXPECT_EQ(targeting::axVisibleFrame(1, screens), Rect(1280, 0, 1280, 1440));

    // Halves on LEFT: both cells overlap the Dock; a 4-column grid has cells clear of it.
    std::set<DisplayClass> all(kAllDisplayClasses.begin(), kAllDisplayClasses.end());
    const Grid columns = Grid::matrix(Uuid::random(), "Columns", {1, 1, 1, 1}, {1}, all, 12, {});
    const auto bottoms = [&] {
        std::vector<double> result;
        for (const ResolvedCell& cell : model->placementCells(columns, 0, model->screens())) {
            result.push_back(cell.frame.maxY());
        }
        return result;
    };
    model->useSpaceBesideDock = true;
    EXPECT_EQ(bottoms(), (std::vector<double>{1440, 1392, 1392, 1440}));
    model->useSpaceBesideDock = false;
    EXPECT_EQ(bottoms(), (std::vector<double>{1392, 1392, 1392, 1392}));
}

TEST_F(RealDesktop, TwoHalvesOfOneMonitorFormACanvas) {
    xrandr({"--delmonitor", "RIGHT"});
    xrandr({"--setmonitor", "HALF1", "1280/338x1440/381+0+0", "screen"});
    xrandr({"--setmonitor", "HALF2", "1280/338x1440/381+1280+0", "none"});
    pointAt(1500, 300);
    model->refreshDisplayGeometry();
    EXPECT_TRUE(*model->pbpCanvasAvailable);
    EXPECT_EQ(*model->displayClass, DisplayClass::portrait);
    model->pbpCanvasEnabled = true;
    model->refreshDisplayGeometry();
    EXPECT_NE(*model->displayClass, DisplayClass::portrait);          // the joined 2560x1440 canvas
    EXPECT_EQ(*model->activeAspectRatioProfileID, profile("8:9").id); // the half's own pixels
    const std::set<DisplayClass> all(kAllDisplayClasses.begin(), kAllDisplayClasses.end());
    const Grid halves = Grid::matrix(Uuid::random(), "Two", {1, 1}, {1}, all, 12, {});
    const auto cells = model->placementCells(halves, 1, model->screens());
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].frame.minX(), 0);
    EXPECT_EQ(cells[1].frame.maxX(), 2560);
}

// The screens are kept until a change of theirs is reported: a managed
// window moved by its manager leaves them as they were, also where the
// manager's frames are override-redirect windows as panels are (fluxbox's);
// an unmanaged window moved, as a panel is, changes them.
TEST_F(RealDesktop, AManagedWindowsMoveKeepsTheScreensAndAPanelsDoesNot) {
    TestWindowProgram program;
    const xcb_window_t managed =
        program.open("window", "200 200 400 300 class=editor,Editor", *desktop);
    const xcb_window_t panel = program.open("panel", "0 0 1280 30 override", *desktop, false);
    ASSERT_TRUE(
        eventually([&] { return desktop->isViewable(managed) && desktop->isViewable(panel); }));
    const auto count = changes->screens();
    // Moves a window from a reading with nothing reported since (once what
    // the manager was still doing is in) and tells whether the count changed.
    const auto changedBy = [&](const std::function<void()>& move,
                               const std::function<bool()>& moved) {
        std::optional<std::uint64_t> read;
        EXPECT_TRUE(eventually([&] {
            read = count->beginReading();
            mainThread->sync();
            return read && count->changes() == read;
        }));
        move();
        EXPECT_TRUE(eventually(moved));
        // Every event of the move is in once a round trip of the reading
        // connection came back after it.
        mainThread->sync();
        return count->changes() != read;
    };
    // A manager may still change what the count watches for the windows'
    // arrival after that reading (metacity writes its client list again with
    // a later restack): a move that finds a change is made again. Where the
    // count took the frame's move for a panel's, every move would find one.
    double x = 500;
    EXPECT_TRUE(eventually([&] {
        x = x == 500 ? 520 : 500;
        return !changedBy(
            [&] {
                desktop->requestGeometry(managed, Point{x, 400}, std::nullopt);
            },
            [&] {
                const auto frame = desktop->visibleFrame(managed);
                return frame && std::abs(frame->minX() - x) <= 2 &&
                       std::abs(frame->minY() - 400) <= 2;
            });
    }));
    EXPECT_TRUE(changedBy(
        [&] {
            const std::uint32_t y = 40;
            xcb_configure_window(connection->raw(), panel, XCB_CONFIG_WINDOW_Y, &y);
            connection->sync();
        },
        [&] {
            ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
                connection->raw(), xcb_get_geometry(connection->raw(), panel), nullptr));
            return geometry && geometry->y == 40;
        }));
}

TEST_F(RealDesktop, AMinimizedWindowHasNoState) {
    TestWindowProgram program;
    const xcb_window_t window = program.open("w", "200 200 400 300 class=editor,Editor", *desktop);
    const WindowKey key{program.pid(), window};
    std::optional<WindowState> state;
    ASSERT_TRUE(eventually([&] { return (state = await(model->windowState(key))).has_value(); }));
    EXPECT_EQ(state->bundleIdentifier, "Editor");
    ASSERT_TRUE(desktop->setMinimized(window, true, std::chrono::seconds(2)));
    EXPECT_FALSE(await(model->windowState(key)));
    EXPECT_FALSE(model->shouldIgnore(key));
    const auto descriptors = model->applicationDescriptors();
    EXPECT_TRUE(
        std::any_of(descriptors.begin(), descriptors.end(), [&](const AXApplicationDescriptor& d) {
            return d.processIdentifier == program.pid();
        }));
}

} // namespace marvolan
