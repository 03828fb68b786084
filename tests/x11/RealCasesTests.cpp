// The accessibility layer against a real window manager (openbox, or the one
// MARVOLAN_TEST_WM names) on Xvfb in the private session of
// scripts/x11-session, with clients of the project's test-window program and
// xterm. What depends on a manager's policy is expected per manager in the
// case itself. The accessibility space equals the root here
// (the primary monitor sits at 0,0 with scale 1).
#include "RecordingPlatform.h"
#include "TestClients.h"
#include "ax/AXDockFrameReader.h"
#include "ax/AXFocusedWindowSnapshot.h"
#include "ax/AXHoverDetector.h"
#include "ax/AXPermission.h"
#include "ax/AXWindowInventory.h"
#include "ax/AwaitTask.h"
#include "platform/x11/X11AXPlatform.h"
#include "platform/x11/X11DisplayService.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace marvolan {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::eventually;
using testing::RecordingPlatform;
using testing::TestWindowProgram;
using testing::XTermProgram;

// What one case works with: desktop reads the X server directly, while platform carries the
// accessibility layer's calls and records its writes. Both are built on the same X11Desktop, so a
// case can change a window through the layer and then check the result against the server.
// RealX11::SetUp fills both pointers before a case runs, and the helpers below use them without a
// null check.
struct Session {
    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<RecordingPlatform> platform;

    // A window whose frame cannot be read gives the null rectangle, so a comparison with a target
    // still has a value to print and the case can go on to its other checks.
    Rect visible(xcb_window_t window) const {
        return desktop->visibleFrame(window).value_or(Rect::null());
    }

    // Blocks until the whole batch is done. In a request the second member is the wanted frame and
    // the third the wanted minimized state; std::nullopt asks nothing about that part. Frames are
    // those of visible(), so a target includes the manager's decoration and not just the client
    // area.
    std::vector<AXMutationResult> apply(std::vector<AXMutationRequest> requests) const {
        return await(
            AXWindowInventory::apply(platform, std::move(requests), EnhancedUIMode::disableEnable));
    }

    // Every process gets the same made-up application identifier, so only the pid tells the
    // applications apart here. Callers may read meaning into the order of the result:
    // FrontToBackOrderFollowsActivation expects the most recently activated window first.
    std::vector<WindowState> windowsOf(std::vector<pid_t> pids, bool includeMinimized) const {
        std::vector<AXApplicationDescriptor> applications;
        for (const pid_t pid : pids) {
            applications.push_back({pid, "org.marvolan.test"});
        }
        return await(AXWindowInventory::windows(platform, applications, includeMinimized));
    }

    // Asks the window manager for activation and waits until the server names the window as
    // active, because the manager acts on the message in its own time. The flush sends the
    // buffered message before the wait starts. ASSERT_TRUE returns only from this helper: after a
    // timeout the test is marked as failed, but the calling case runs on.
    void activate(xcb_window_t window) const {
        desktop->connection().sendRootMessage(window, "_NET_ACTIVE_WINDOW",
                                              {2, XCB_CURRENT_TIME, 0, 0, 0});
        desktop->connection().flush();
        ASSERT_TRUE(eventually([&] { return desktop->activeWindow() == window; }));
    }
};

// Looks a result up by window ID, so cases with several requests need not rely on the order of the
// results. A missing result throws, which GoogleTest reports as a failure of that case. The
// reference points into the given vector, so the vector must outlive it; do not pass a temporary
// and keep the result.
const AXMutationResult& resultFor(const std::vector<AXMutationResult>& results,
                                  xcb_window_t window) {
    const auto found = std::find_if(results.begin(), results.end(), [&](const AXMutationResult& r) {
        return r.key.windowID == window;
    });
    if (found == results.end()) {
        throw std::runtime_error("no result for the window");
    }
    return *found;
}

bool listed(const std::vector<WindowState>& states, xcb_window_t window) {
    return std::any_of(states.begin(), states.end(),
                       [&](const WindowState& s) { return s.key.windowID == window; });
}

WindowKey keyOf(const TestWindowProgram& program, xcb_window_t window) {
    return {program.pid(), window};
}

// fluxbox and icewm hold a window to its minimum size only in the user's own
// resizes (by the mouse or the keyboard): a smaller size another client asks
// for is given as it is. icewm still rounds such a size to the resize
// increments.
bool minimumSizeOnlyForTheUsersResizes() {
    return testing::testManager() == "fluxbox" || testing::testManager() == "icewm";
}

// The name becomes the last part of the GoogleTest name, so it must be unique in the list and hold
// only letters, digits and underscores.
struct RealCase {
    std::string name;
    std::function<void(Session&)> run;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in RealCase's namespace.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RealCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<RealCase> kRealCases = {
    {"AcceptedMoveThatGrowsLeftwards",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "600 300 400 300", *s.desktop);
         // The window starts at 600,300 with size 400x300, so its left edge has to move 400 to the
         // left while its width grows by 300. Origin and size change in the same request.
         const Rect target(200, 200, 700, 500);
         const auto results = s.apply({{keyOf(program, w), target, std::nullopt}});
         ASSERT_EQ(results.size(), 1u);
         EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
         ASSERT_TRUE(results[0].frameMutation);
         EXPECT_EQ(results[0].frameMutation->attempts, 1);
         EXPECT_EQ(results[0].frameMutation->actual, target);
         // The whole list is compared, so this also proves that nothing else was written: one
         // attempt is size, position and size again, and a second attempt would add to the list.
         EXPECT_EQ(s.platform->writes(),
                   (std::vector<std::string>{"AXSize", "AXPosition", "AXSize"}));
         EXPECT_EQ(s.visible(w), target);
     }},
    {"MinimumSizeAcceptedAfterTwoAttempts",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "100 100 700 500 min=600,400", *s.desktop);
         // The target is below the 600x400 minimum, but the window starts at 700x500, so a manager
         // that enforces the minimum still has something to shrink. That is the difference from
         // AlreadyAtItsConstrainedFrameFailsVerification, where the window starts at the minimum
         // and the same kind of request is an error.
         const Rect target(100, 100, 300, 200);
         const auto results = s.apply({{keyOf(program, w), target, std::nullopt}});
         ASSERT_EQ(results.size(), 1u);
         EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
         ASSERT_TRUE(results[0].frameMutation);
         if (minimumSizeOnlyForTheUsersResizes()) {
             EXPECT_EQ(results[0].frameMutation->attempts, 1);
             EXPECT_EQ(results[0].frameMutation->actual, target);
         } else {
             // The first attempt misses the target and a second one follows; the constrained frame
             // is then accepted as success. The sizes are lower bounds because the minimum applies
             // to the client area, and the frame measured here may add a title bar and borders to
             // it.
             EXPECT_EQ(results[0].frameMutation->attempts, 2);
             EXPECT_GE(results[0].frameMutation->actual.width(), 600);
             EXPECT_GE(results[0].frameMutation->actual.height(), 400);
         }
         EXPECT_EQ(results[0].frameMutation->actual, s.visible(w));
     }},
    {"XTermWithResizeIncrements",
     [](Session& s) {
         XTermProgram xterm("80x24+100+100");
         const auto w = xterm.window(*s.desktop);
         ASSERT_NE(w, XCB_WINDOW_NONE);
         const SizeHints hints = s.desktop->sizeHints(w);
         ASSERT_TRUE(hints.increment);
         // Half a cell must exceed the 2-point tolerance for this case to prove anything. At a
         // width of 6 it is 3; at 4 it would be 2, and the manager's rounding could pass as an
         // exact hit.
         ASSERT_GE(hints.increment->width, 6);
         const FrameExtents f = s.desktop->frameExtents(w);
         const Rect client = *s.desktop->clientGeometry(w);
         // Half a character cell more than a whole number of cells: the manager
         // rounds it away, further than the 2-point tolerance.
         const double width =
             client.width() + 20 * hints.increment->width + hints.increment->width / 2;
         const double height =
             client.height() + 5 * hints.increment->height + hints.increment->height / 2;
         // The size so far is that of the client area, while a target is a whole frame, so the
         // extents are added on each side. For example, a client 484 wide with cells of 6 gives
         // 484 + 120 + 3 = 607, and with side borders of 1 each the target is 609 wide.
         const Rect target(200, 150, width + f.left + f.right, height + f.top + f.bottom);
         const auto results = s.apply({{{xterm.pid(), w}, target, std::nullopt}});
         ASSERT_EQ(results.size(), 1u);
         EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
         ASSERT_TRUE(results[0].frameMutation);
         if (testing::testManager() == "xfwm4" || testing::testManager() == "fluxbox") {
             // xfwm4 takes sizes between whole cells as they are (to the
             // whole pixel); fluxbox applies size hints only to the user's
             // own resizes.
             EXPECT_EQ(results[0].frameMutation->attempts, 1);
             const Rect actual = results[0].frameMutation->actual;
             EXPECT_EQ(actual.origin, target.origin);
             EXPECT_NEAR(actual.width(), target.width(), 0.5);
             EXPECT_NEAR(actual.height(), target.height(), 0.5);
         } else {
             EXPECT_EQ(results[0].frameMutation->attempts, 2);
             EXPECT_NE(results[0].frameMutation->actual, target);
         }
         EXPECT_EQ(results[0].frameMutation->actual, s.visible(w));
     }},
    {"AlreadyAtItsConstrainedFrameFailsVerification",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "100 100 600 400 min=600,400", *s.desktop);
         // Read before the request, because the error text expected below must quote exactly this
         // frame as the one the window kept.
         const Rect before = s.visible(w);
         const Rect target(100, 100, 300, 200);
         const auto results = s.apply({{keyOf(program, w), target, std::nullopt}});
         ASSERT_EQ(results.size(), 1u);
         if (minimumSizeOnlyForTheUsersResizes()) {
             EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
             ASSERT_TRUE(results[0].frameMutation);
             EXPECT_EQ(results[0].frameMutation->actual, target);
             return;
         }
         // The window already has its minimum size and the target keeps its origin, so a manager
         // that enforces the minimum changes nothing at all. The request then ends as an error
         // with no frameMutation, not as a constrained success.
         EXPECT_EQ(
             results[0].errorDescription,
             "The app accepted the resize but kept a different frame (wanted (100.0, 100.0, 300.0, "
             "200.0), got " +
                 describe(before) + ").");
         EXPECT_FALSE(results[0].frameMutation);
     }},
    {"MaximizedWindowMoved",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "100 100 400 300 maximized", *s.desktop);
         // The manager sets the maximized state in its own time. Without this wait the request
         // could reach a window that is still normal, and the case would not test leaving the
         // maximized state.
         ASSERT_TRUE(
             eventually([&] { return s.desktop->hasState(w, "_NET_WM_STATE_MAXIMIZED_VERT"); }));
         const Rect target(300, 300, 500, 400);
         const auto results = s.apply({{keyOf(program, w), target, std::nullopt}});
         ASSERT_EQ(results.size(), 1u);
         EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
         EXPECT_EQ(s.visible(w), target);
         EXPECT_FALSE(s.desktop->hasState(w, "_NET_WM_STATE_MAXIMIZED_VERT"));
     }},
    {"MinimizedWindowMovedAndBroughtBack",
     [](Session& s) {
         // What undo and a Sweep's restore ask of a minimized window: its
         // frame, then its return. Some managers (xfwm4) withdraw MOVE and
         // RESIZE while a window is minimized.
         TestWindowProgram program;
         const auto w = program.open("w", "100 100 400 300", *s.desktop);
         ASSERT_TRUE(s.desktop->setMinimized(w, true, 2s));
         const Rect target(300, 250, 500, 400);
         // One request carries both the frame and the return from minimized. Both are checked
         // afterwards, since a manager could restore the window at its old frame.
         const auto results = s.apply({{keyOf(program, w), target, false}});
         ASSERT_EQ(results.size(), 1u);
         EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
         EXPECT_FALSE(s.desktop->isMinimized(w));
         EXPECT_EQ(s.visible(w), target);
     }},
    {"FixedSizeWindowRefusesItsSize",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "100 100 300 200 fixed", *s.desktop);
         const Rect before = s.visible(w);
         // The target differs in position as well as size. The window must end up at its old
         // frame, so a refused size must not leave behind a window that was moved to 400,400.
         const auto results =
             s.apply({{keyOf(program, w), Rect(400, 400, 500, 500), std::nullopt}});
         ASSERT_EQ(results.size(), 1u);
         EXPECT_EQ(
             results[0].errorDescription,
             "This window does not allow AXSize to be changed, so Marvolan left it unchanged.");
         EXPECT_EQ(s.visible(w), before);
     }},
    {"WindowClosedBetweenInventoryAndApply",
     [](Session& s) {
         TestWindowProgram program;
         const auto a = program.open("a", "100 100 300 200", *s.desktop);
         const auto b = program.open("b", "500 100 300 200", *s.desktop);
         const auto inventory = s.windowsOf({program.pid()}, true);
         ASSERT_TRUE(listed(inventory, a));
         // Closes only this window; the program and its window b live on. The key for a is made
         // from the pid and the window ID, so it can still be put in a request after the window is
         // gone, and the batch must report that one and still move b.
         program.close("a");
         const Rect target(600, 500, 320, 240);
         const auto results = s.apply({{keyOf(program, a), Rect(0, 500, 320, 240), std::nullopt},
                                       {keyOf(program, b), target, std::nullopt}});
         EXPECT_EQ(resultFor(results, a).errorDescription, "The window is no longer available.");
         EXPECT_TRUE(resultFor(results, b).succeeded());
         EXPECT_EQ(s.visible(b), target);
     }},
    {"ClientKilledMidBatchWhileOthersMove",
     [](Session& s) {
         TestWindowProgram victim, other;
         const auto v1 = victim.open("v1", "100 100 300 200", *s.desktop);
         const auto v2 = victim.open("v2", "150 150 300 200", *s.desktop);
         const auto o1 = other.open("o1", "600 100 300 200", *s.desktop);
         const auto o2 = other.open("o2", "650 150 300 200", *s.desktop);
         // Atomic because the hook may be called from more than one thread. The exchange lets just
         // one call do the killing, however many writes the victim's two windows get.
         std::atomic<bool> killed = false;
         // The hook runs before the write is forwarded, so the victim is alive when the batch
         // starts and dies at its first write. Waiting until v2 no longer exists makes sure the
         // server has noticed the death before that write goes on. The lambda holds references to
         // locals of this case, so no write may go through the platform once the case has
         // returned.
         s.platform->beforeWrite = [&](const AXUIElement& element, std::string_view) {
             if (element.processIdentifier() == victim.pid() && !killed.exchange(true)) {
                 victim.kill(SIGKILL);
                 eventually([&] { return !s.desktop->exists(v2); });
             }
         };
         const Rect t1(0, 700, 400, 300), t2(400, 700, 400, 300);
         const auto results = s.apply({{keyOf(victim, v1), Rect(0, 0, 400, 300), std::nullopt},
                                       {keyOf(victim, v2), Rect(400, 0, 400, 300), std::nullopt},
                                       {keyOf(other, o1), t1, std::nullopt},
                                       {keyOf(other, o2), t2, std::nullopt}});
         // Windows of the dead client still get a result each. What became of v1 is left open,
         // because it may be the window whose write set off the kill.
         EXPECT_EQ(results.size(), 4u);
         EXPECT_FALSE(resultFor(results, v2).succeeded());
         EXPECT_TRUE(resultFor(results, o1).succeeded());
         EXPECT_TRUE(resultFor(results, o2).succeeded());
         EXPECT_EQ(s.visible(o1), t1);
         EXPECT_EQ(s.visible(o2), t2);
     }},
    {"MinimizeAndRestore",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "100 100 300 200", *s.desktop);
         auto results = s.apply({{keyOf(program, w), std::nullopt, true}});
         ASSERT_EQ(results.size(), 1u);
         EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
         EXPECT_FALSE(results[0].frameMutation);
         EXPECT_TRUE(s.desktop->isMinimized(w));
         EXPECT_FALSE(listed(s.windowsOf({program.pid()}, false), w));
         const auto all = s.windowsOf({program.pid()}, true);
         ASSERT_TRUE(listed(all, w));
         EXPECT_TRUE(all.front().isMinimized);
         // A minimized window has no place in the front-to-back order. Taking front() is enough
         // here because the program has a single window.
         EXPECT_EQ(all.front().mostRecentOrder, WindowState::kNoOrder);
         results = s.apply({{keyOf(program, w), std::nullopt, false}});
         EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
         EXPECT_FALSE(s.desktop->isMinimized(w));
     }},
    {"FullScreenToggledTwice",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "100 100 300 200", *s.desktop);
         // Focused for certain: managers differ in whether and when a new
         // window gets the focus (xfwm4 may give it later).
         s.activate(w);
         EXPECT_TRUE(await(AXWindowInventory::toggleFullScreen(s.platform, keyOf(program, w))));
         EXPECT_TRUE(s.desktop->isFullScreen(w));
         // This asks about whichever window has the focus and is given no key, so it speaks for w
         // only because w was activated above.
         EXPECT_TRUE(await(AXWindowController::focusedWindowIsFullScreen(s.platform)));
         EXPECT_TRUE(await(AXWindowInventory::toggleFullScreen(s.platform, keyOf(program, w))));
         EXPECT_FALSE(s.desktop->isFullScreen(w));
         EXPECT_FALSE(await(AXWindowController::focusedWindowIsFullScreen(s.platform)));
     }},
    {"WindowOnAnotherDesktopIsNotListed",
     [](Session& s) {
         TestWindowProgram program;
         const auto here = program.open("here", "100 100 300 200", *s.desktop);
         const auto away = program.open("away", "100 100 300 200 desktop=1", *s.desktop);
         // Minimized windows are included, so the absence of the other window can only come from
         // its desktop and not from that filter.
         const auto all = s.windowsOf({program.pid()}, true);
         EXPECT_TRUE(listed(all, here));
         EXPECT_FALSE(listed(all, away));
     }},
    {"FrontToBackOrderFollowsActivation",
     [](Session& s) {
         TestWindowProgram first, second;
         const auto a = first.open("a", "100 100 300 200", *s.desktop);
         const auto b = second.open("b", "200 150 300 200", *s.desktop);
         s.activate(a);
         // The pids are passed in the same order both times while the expected first window
         // changes, so the order must come from the activation and not from the request. A smaller
         // mostRecentOrder means nearer to the front.
         auto states = s.windowsOf({first.pid(), second.pid()}, false);
         ASSERT_EQ(states.size(), 2u);
         EXPECT_EQ(states[0].key.windowID, a);
         EXPECT_LT(states[0].mostRecentOrder, states[1].mostRecentOrder);
         s.activate(b);
         states = s.windowsOf({first.pid(), second.pid()}, false);
         ASSERT_EQ(states.size(), 2u);
         EXPECT_EQ(states[0].key.windowID, b);
     }},
    {"DockFrameFromTheStrut",
     [](Session& s) {
         TestWindowProgram panel;
         panel.open("dock", "0 1400 1280 40 type=dock strut=0,0,0,40", *s.desktop);
         EXPECT_EQ(AXDockFrameReader::frame(*s.platform), Rect(0, 1400, 1280, 40));
     }},
    {"FocusedWindowSnapshot",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "300 200 400 300", *s.desktop);
         s.activate(w);
         const auto snapshot = await(AXWindowController::focusedWindowSnapshot(s.platform));
         EXPECT_EQ(snapshot.key, keyOf(program, w));
         EXPECT_EQ(snapshot.frame, s.visible(w));
     }},
    {"ElementAtAPointOverTwoOverlappingWindows",
     [](Session& s) {
         TestWindowProgram first, second;
         const auto below = first.open("below", "100 100 400 300", *s.desktop);
         const auto above = second.open("above", "300 200 400 300", *s.desktop);
         s.activate(above);
         // The windows cover x 100 to 500, y 100 to 400 and x 300 to 700, y 200 to 500. The point
         // 350,260 lies in both, so the stacking decides; 150,150 lies only in the lower one, and
         // 2000,1000 in neither.
         EXPECT_EQ(await(AXWindowLocator::window(s.platform, {350, 260})), keyOf(second, above));
         EXPECT_EQ(await(AXWindowLocator::window(s.platform, {150, 150})), keyOf(first, below));
         EXPECT_EQ(await(AXWindowLocator::window(s.platform, {2000, 1000})), std::nullopt);
     }},
    {"EstimatedMinimizeButtonFromTheManagersLayout",
     [](Session& s) {
         TestWindowProgram program;
         const auto w = program.open("w", "400 400 400 300", *s.desktop);
         const Rect outer = *s.desktop->outerFrame(w);
         const double strip = s.desktop->frameExtents(w).top;
         // The session gives every manager a layout with a minimize button
         // (scripts/x11-title-layout); the next case takes it away.
         const auto estimate =
             s.desktop->titleButtonLayout().buttonFrame(TitleButton::minimize, outer, strip);
         ASSERT_TRUE(estimate);
         const Point centre = estimate->center();
         const auto target = await(AXHoverDetector::minimizeButton(s.platform, centre));
         ASSERT_TRUE(target);
         EXPECT_EQ(target->key, keyOf(program, w));
         EXPECT_EQ(target->buttonFrame, *estimate);
         if (testing::testManager() == "icewm") {
             return; // its theme places its buttons; the common layout only guesses
         }
         // The estimate is where the manager really draws the button: a click
         // there iconifies.
         testing::ChildProcess click({"xdotool", "mousemove", std::to_string(int(centre.x)),
                                      std::to_string(int(centre.y)), "click", "1"});
         EXPECT_TRUE(eventually([&] { return s.desktop->isMinimized(w); }));
     }},
    {"NoMinimizeButtonWhereTheManagersLayoutHasNone",
     [](Session& s) {
         // metacity's own default (GNOME's appmenu:close) has no minimize
         // button; the others all have one by default and are given a layout
         // without it the way a user gives it.
         const std::string layout =
             testing::testManager() == "metacity" ? "default" : "menu:maximize,close";
         // The macro must be a string literal, as it is joined to the path at compile time. If the
         // script failed, the checks below would run against the session's earlier layout, so the
         // case stops here.
         ASSERT_EQ(testing::runProgram({MARVOLAN_SOURCE_DIR "/scripts/x11-title-layout", layout}),
                   0);
         TestWindowProgram program;
         const auto w = program.open("w", "400 400 400 300", *s.desktop);
         const Rect outer = *s.desktop->outerFrame(w);
         const double strip = s.desktop->frameExtents(w).top;
         const TitleButtonLayout read = s.desktop->titleButtonLayout();
         EXPECT_FALSE(read.holds(TitleButton::minimize));
         EXPECT_FALSE(read.buttonFrame(TitleButton::minimize, outer, strip));
         // Nothing to hover over: neither where the session's layout had it
         // (the title strip's left end) nor where the common layout has it
         // (next to maximize).
         for (const Point guess : {Point{outer.minX() + strip / 2 + 4, outer.minY() + strip / 2},
                                   Point{outer.maxX() - strip * 2.5, outer.minY() + strip / 2}}) {
             // With a strip of 20 and a frame from x 400 to 800, the two points are at x 414 and x
             // 750, both 10 below the top edge.
             EXPECT_FALSE(await(AXHoverDetector::minimizeButton(s.platform, guess)));
         }
     }},
    {"TrustedWithAnEwmhManager",
     [](Session& s) {
         TestWindowProgram program;
         program.open("w", "100 100 300 200", *s.desktop);
         EXPECT_TRUE(AXPermission::isTrusted(*s.platform, false));
         // Only the last pid belongs to a program with a window, so the check has to get past the
         // first two candidates to succeed.
         EXPECT_TRUE(AXPermission::isOperational(*s.platform, {0, -1, program.pid()}));
     }},
};

// GoogleTest builds a new fixture for each case, so each starts with its own connection and an
// empty list of writes, which the comparison of the full write order depends on.
class RealX11 : public ::testing::TestWithParam<RealCase> {
protected:
    void SetUp() override {
        auto connection = XcbConnection::open();
        // A fatal failure in SetUp keeps the test body from running, so no case sees a Session
        // with empty pointers.
        ASSERT_TRUE(connection) << "no X display";
        session.desktop = std::make_shared<X11Desktop>(connection);
        auto x11 = std::make_shared<X11AXPlatform>(
            session.desktop, std::make_shared<X11DisplayService>(session.desktop));
        session.platform = std::make_shared<RecordingPlatform>(x11);
    }
    Session session;
};

TEST_P(RealX11, Case) {
    GetParam().run(session);
}

// Names each test after its case instead of its index, so one can be picked with a filter such as
// RealCases/RealX11.Case/MaximizedWindowMoved.
INSTANTIATE_TEST_SUITE_P(RealCases, RealX11, ::testing::ValuesIn(kRealCases),
                         [](const ::testing::TestParamInfo<RealCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace marvolan
