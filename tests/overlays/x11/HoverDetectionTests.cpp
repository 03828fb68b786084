// Hover detection on a real desktop: each window manager with the session's
// title layout (minimize at the left, maximize and close at the right, set
// where the manager keeps it), xterm windows and a pointer moved by xdotool.
// The cases find the buttons where the manager's layout puts them.
#include "X11Session.h"
#include "overlays/DesktopHoverEnvironment.h"
#include "platform/x11/X11DesktopWatcher.h"
#include "platform/x11/X11PointerService.h"
#include "widgets/TranslucentPanel.h"
#include "x11/ManagerGeometry.h"
#include "x11/TestClients.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::CountingPointer;
using testing::waitUntil;

struct Query {
    Point point;
    AXTrafficLightButton kind;
    bool buttonHeld;
};

class HoverDetection : public ::testing::Test {};

struct HoverRig {
    double scale;
    std::shared_ptr<X11AXPlatform> platform;
    std::optional<DesktopHoverEnvironment> desktop;
    std::shared_ptr<CountingPointer> pointer;
    std::vector<Query> queries;
    std::vector<std::optional<AXHoverTarget>> answers;
    std::vector<AXHoverTarget> presented;
    std::unique_ptr<HoverPaletteController> controller;

    explicit HoverRig(double s = 1)
        : scale(s)
        , platform(X11AXPlatform::connect(s)) {
        if (!platform) {
            return;
        }
        desktop = DesktopHoverEnvironment::make(platform, scale);
        if (!desktop) {
            return;
        }
        HoverEnvironment env = desktop->environment;
        pointer = std::make_shared<CountingPointer>(env.pointer);
        env.pointer = pointer;
        auto hitTest = env.hitTest;
        env.hitTest = [this, hitTest](Point query, AXTrafficLightButton kind,
                                      HoverEnvironment::Answer answer) {
            const bool held = pointer->last && pointer->last->pressedButtons != 0;
            queries.push_back({query, kind, held});
            hitTest(query, kind, [this, answer](std::optional<AXHoverTarget> target) {
                answers.push_back(target);
                answer(target);
            });
        };
        PalettePresenter presenter;
        presenter.show = [this](const PaletteContent& content, const Rect&) -> std::optional<Rect> {
            presented.push_back(content.target);
            const Rect& trigger = content.triggerFrame;
            return Rect(trigger.minX(), trigger.minY() - 120, 200, 120);
        };
        presenter.orderOut = [] {};
        controller = std::make_unique<HoverPaletteController>(std::move(env), presenter);
        controller->update(Grid::columns("Whole", {1}, {}, 1, GridGaps{}), {});
    }

    X11Desktop& x11() { return platform->desktop(); }
    CoordinateSpace space() { return desktop->watcher->coordinateSpace(); }
    // Waits until the poll has read the pointer `count` more times.
    bool ticks(int count) {
        const int target = pointer->readings + count;
        return waitUntil([&] { return pointer->readings >= target; });
    }
};

// The button's centre in root pixels and its frame in the accessibility space.
struct Button {
    Point rootCentre;
    Rect accessibilityFrame;
};

Button buttonOf(HoverRig& rig, xcb_window_t window, TitleButton which) {
    const auto frame = testing::titleButtonFrame(rig.x11(), window, which);
    EXPECT_TRUE(frame.has_value());
    const Rect root = frame.value_or(Rect());
    return {root.center(), rig.space().rootToAccessibility(root)};
}

// Starts the poll, rests the pointer on the button and waits for the palette;
// it must belong to the window and carry the button's frame.
void expectPaletteFor(HoverRig& rig, xcb_window_t window, const Button& button) {
    rig.controller->start();
    testing::movePointer(button.rootCentre);
    ASSERT_TRUE(waitUntil([&] { return !rig.presented.empty(); }));
    EXPECT_EQ(rig.presented[0].key.windowID, window);
    EXPECT_EQ(rig.presented[0].buttonFrame, button.accessibilityFrame);
}

TEST_F(HoverDetection, RestingOnXtermsMinimizeButtonGivesItsKeyAndButtonFrame) {
    HoverRig rig;
    ASSERT_TRUE(rig.controller);
    testing::XTermProgram xterm("80x24+200+200");
    const xcb_window_t window = xterm.window(rig.x11());
    expectPaletteFor(rig, window, buttonOf(rig, window, TitleButton::minimize));
    ASSERT_EQ(rig.queries.size(), 1u);
    EXPECT_EQ(rig.queries[0].kind, AXTrafficLightButton::minimize);
    EXPECT_EQ(rig.presented[0].key.processIdentifier, xterm.pid());
    // Resting on the open palette's button asks nothing more.
    ASSERT_TRUE(rig.ticks(5));
    EXPECT_EQ(rig.queries.size(), 1u);
    EXPECT_TRUE(rig.controller->isPanelShown());
}

// Where the title bars have no button for the trigger, resting where it
// would be asks nothing: the poll parks with the palette closed. metacity's
// own default (GNOME's appmenu:close) has no minimize button; the others
// all have one by default, so they are given a layout without it the way a
// user gives it.
TEST_F(HoverDetection, NoQueryWhereTheTitleBarsHaveNoTriggerButton) {
    const std::string layout =
        testing::testManager() == "metacity" ? "default" : "menu:maximize,close";
    ASSERT_EQ(testing::runProgram({MARVOLAN_SOURCE_DIR "/scripts/x11-title-layout", layout}), 0);
    testing::XTermProgram xterm("80x24+200+200");
    HoverRig rig;
    ASSERT_TRUE(rig.controller);
    const xcb_window_t window = xterm.window(rig.x11());
    ASSERT_FALSE(rig.x11().titleButtonLayout().holds(TitleButton::minimize));
    // Where the session's minimize button sat: the title strip's left end.
    const auto outer = rig.x11().outerFrame(window);
    ASSERT_TRUE(outer);
    const double strip = rig.x11().frameExtents(window).top;
    ASSERT_GT(strip, 8);
    const Point corner{outer->minX() + strip / 2 + 4, outer->minY() + strip / 2};
    rig.controller->start();
    testing::movePointer(corner);
    ASSERT_TRUE(waitUntil([&] {
        return rig.pointer->last && rig.controller->isParked() &&
               std::abs(
                   rig.pointer->last->location.x -
                   rig.space().accessibilityToScreen(rig.space().rootToAccessibility(corner)).x) <
                   1;
    }));
    EXPECT_TRUE(rig.queries.empty());
    EXPECT_TRUE(rig.presented.empty());
    EXPECT_FALSE(rig.controller->isPanelShown());
}

TEST_F(HoverDetection, ZoomTriggerAtTheRightEdgeOfTheRightScreen) {
    // xfwm4 keeps every window on the left monitor.
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    HoverRig rig;
    ASSERT_TRUE(rig.controller);
    rig.controller->setTrigger(AXTrafficLightButton::zoom);
    testing::XTermProgram xterm("80x24-0+100"); // flush with the root's right edge
    const xcb_window_t window = xterm.window(rig.x11());
    const Button button = buttonOf(rig, window, TitleButton::maximize);
    ASSERT_GT(button.rootCentre.x, 2400);
    expectPaletteFor(rig, window, button);
    EXPECT_EQ(rig.queries.at(0).kind, AXTrafficLightButton::zoom);
}

TEST_F(HoverDetection, ADragAcrossTheButtonStartsNoQuery) {
    HoverRig rig;
    ASSERT_TRUE(rig.controller);
    testing::XTermProgram xterm("80x24+200+600");
    const xcb_window_t window = xterm.window(rig.x11());
    const Button button = buttonOf(rig, window, TitleButton::minimize);
    rig.controller->start();
    // From the bare desktop, where a press moves nothing, onto the button.
    testing::runProgram({"xdotool", "mousemove", "1000", "100", "mousedown", "1"});
    testing::movePointer(button.rootCentre);
    ASSERT_TRUE(waitUntil([&] {
        return rig.pointer->last && rig.pointer->last->pressedButtons != 0 &&
               std::abs(
                   rig.pointer->last->location.x -
                   rig.space()
                       .accessibilityToScreen(rig.space().rootToAccessibility(button.rootCentre))
                       .x) < 1;
    }));
    ASSERT_TRUE(rig.ticks(6)); // well past the dwell, button held
    EXPECT_TRUE(rig.queries.empty());
    testing::runProgram({"xdotool", "mouseup", "1"});
    // Released on the button, it rests there: now the palette opens.
    ASSERT_TRUE(waitUntil([&] { return !rig.presented.empty(); }));
    for (const Query& query : rig.queries) {
        EXPECT_FALSE(query.buttonHeld);
    }
}

// The element at a point is the topmost viewable top-level window: one the
// manager does not manage carries no title-bar button.
TEST_F(HoverDetection, UnmanagedPanelOverTheButtonAnswersNothing) {
    HoverRig rig;
    ASSERT_TRUE(rig.controller);
    testing::XTermProgram xterm("80x24+200+200");
    const xcb_window_t window = xterm.window(rig.x11());
    const Button button = buttonOf(rig, window, TitleButton::minimize);
    // Another program's menu or one of our own panels over the button.
    TranslucentPanel panel(PanelRole::popupMenu, nullptr, nullptr);
    const CoordinateSpace space = rig.space();
    const Rect over = space.accessibilityToScreen(space.rootToAccessibility(
        Rect(button.rootCentre.x - 40, button.rootCentre.y - 40, 80, 80)));
    ASSERT_TRUE(panel.showAt(over, ScreenMapper(space)));
    ASSERT_TRUE(
        waitUntil([&] { return rig.x11().isViewable(static_cast<xcb_window_t>(panel.winId())); }));
    rig.controller->start();
    testing::movePointer(button.rootCentre);
    ASSERT_TRUE(waitUntil([&] { return !rig.answers.empty(); }));
    EXPECT_EQ(rig.answers[0], std::nullopt);
    EXPECT_TRUE(rig.presented.empty());
}

TEST_F(HoverDetection, PointsAtTwoPixelsEach) {
    HoverRig rig(2);
    ASSERT_TRUE(rig.controller);
    testing::XTermProgram xterm("80x24+300+300");
    const xcb_window_t window = xterm.window(rig.x11());
    const Button button = buttonOf(rig, window, TitleButton::minimize);
    EXPECT_EQ(button.accessibilityFrame.width() * 2,
              testing::titleButtonFrame(rig.x11(), window, TitleButton::minimize)->width());
    expectPaletteFor(rig, window, button);
}

// Makes RIGHT the primary monitor; the test's X session is its own, so
// nothing needs putting back.
bool makeRightPrimary() {
    return testing::runProgram({"xrandr", "--delmonitor", "RIGHT"}) == 0 &&
           testing::runProgram(
               {"xrandr", "--setmonitor", "*RIGHT", "1280/338x1440/381+1280+0", "none"}) == 0;
}

TEST_F(HoverDetection, PrimaryScreenOnTheRight) {
    HoverRig rig;
    ASSERT_TRUE(rig.controller);
    ASSERT_EQ(rig.space().primaryOrigin, (Point{0, 0}));
    testing::XTermProgram xterm("80x24+200+200");
    const xcb_window_t window = xterm.window(rig.x11());
    ASSERT_TRUE(makeRightPrimary());
    // The watcher hears of it from RandR.
    ASSERT_TRUE(waitUntil([&] { return rig.space().primaryOrigin == Point{1280, 0}; }));
    const Button button = buttonOf(rig, window, TitleButton::minimize);
    EXPECT_LT(button.accessibilityFrame.minX(), 0); // LEFT lies left of the primary
    expectPaletteFor(rig, window, button);
}

} // namespace
} // namespace marvolan
