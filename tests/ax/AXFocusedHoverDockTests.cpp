// The focused-window operations, the title-bar hit test, the Dock frame and the
// permission probe on the fake desktop.
#include "AwaitTask.h"
#include "ax/AXDockFrameReader.h"
#include "ax/AXFocusedWindowSnapshot.h"
#include "ax/AXHoverDetector.h"
#include "ax/AXPermission.h"
#include "ax/AXTargeting.h"
#include "ax/AXWindowError.h"
#include "core/MarvolanLog.h"
#include "platform/fake/FakeDesktop.h"

#include <gtest/gtest.h>

#include <map>

namespace marvolan {
namespace {

using testing::await;

constexpr std::int32_t kPid = 300;

// Builds a desktop whose one window, number 9, is focused in the focused application. That is the
// state the focused-window operations need, and tests then take away the part they are about. It
// is shared because the asynchronous operations take it as a shared pointer.
std::shared_ptr<FakeDesktop> desktopWithWindow(Rect frame,
                                               std::vector<FakeTitleBarButton> buttons = {}) {
    auto desktop = std::make_shared<FakeDesktop>();
    FakeWindow window;
    window.number = 9;
    window.frame = frame;
    window.buttons = std::move(buttons);
    auto application = FakeApplication::make(kPid, "org.example.app", "App", {window});
    application.focusedWindow = 9;
    desktop->addApplication(application);
    desktop->setFocusedApplication(kPid);
    return desktop;
}

// Runs the task to its end and returns the sentence a user would read. "no error" makes an
// unexpected success visible in the comparison; other exception types pass through.
template <class T> std::string failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const AXWindowError& error) {
        return error.localizedDescription();
    }
    return "no error";
}

// Starts with the good path, where key and frame come from window 9, and then removes one
// requirement at a time.
TEST(AXFocusedWindow, SnapshotAndItsFailures) {
    auto desktop = desktopWithWindow({100, 100, 800, 600});
    const auto snapshot = await(AXWindowController::focusedWindowSnapshot(desktop));
    EXPECT_EQ(snapshot.key, (WindowKey{kPid, 9}));
    EXPECT_EQ(snapshot.frame, Rect(100, 100, 800, 600));
    EXPECT_EQ(await(AXWindowController::focusedWindowKey(desktop)), (WindowKey{kPid, 9}));

    struct Case {
        std::string name;
        std::function<void(FakeDesktop&)> change;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"untrusted", [](FakeDesktop& d) { d.setTrusted(false); },
         "Accessibility permission is not enabled. Open System Settings and allow Marvolan."},
        {"no focused application", [](FakeDesktop& d) { d.setFocusedApplication(std::nullopt); },
         "Marvolan could not find the focused app. Focus a window and try again."},
        {"no focused window",
         [](FakeDesktop& d) {
             // The application stays focused but names no window, so the lookup gets one step
             // further than in the case above.
             d.updateApplication(kPid, [](FakeApplication& a) { a.focusedWindow.reset(); });
         },
         "Marvolan could not find a focused window. Focus a resizable window and try again."},
        {"a window without a number",
         [](FakeDesktop& d) {
             // The window is found and focused, but without a number it cannot form a WindowKey.
             // The result is the same sentence as for no window at all.
             d.updateWindow(9, [](FakeWindow& w) { w.hasWindowNumber = false; });
         },
         "Marvolan could not find a focused window. Focus a resizable window and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop for each case keeps the changes from adding up.
        auto changed = desktopWithWindow({100, 100, 800, 600});
        c.change(*changed);
        EXPECT_EQ(failureOf(AXWindowController::focusedWindowSnapshot(changed)), c.sentence);
    }
}

// Takes the focused window away so that the operation fails midway, then collects the time-outs it
// set. The expected list is 0.25 followed by 0: the short limit is put back even though an
// exception leaves the function.
TEST(AXFocusedWindow, TimeOutIsSetBackOnEveryWayOut) {
    auto desktop = desktopWithWindow({100, 100, 800, 600});
    desktop->updateApplication(kPid, [](FakeApplication& a) { a.focusedWindow.reset(); });
    failureOf(AXWindowController::focusedWindowSnapshot(desktop));
    const auto calls = desktop->calls();
    std::vector<double> timeouts;
    for (const FakeCall& call : calls) {
        if (call.kind == FakeCallKind::setTimeout) {
            timeouts.push_back(*call.value.number());
        }
    }
    EXPECT_EQ(timeouts, (std::vector<double>{0.25, 0}));
}

// A button under "AXFullScreenButton" is not enough. With the subrole "AXFullScreenButton" the
// window counts as normal, with "AXZoomButton" as full screen, and without any button as normal.
TEST(AXFocusedWindow, FullScreenStateComesFromTheButtonsSubrole) {
    const Rect frame(0, 0, 800, 600);
    EXPECT_FALSE(await(AXWindowController::focusedWindowIsFullScreen(desktopWithWindow(frame))));
    EXPECT_FALSE(await(AXWindowController::focusedWindowIsFullScreen(desktopWithWindow(
        frame, {{"AXFullScreenButton", "AXFullScreenButton", {47, 7, 14, 14}}}))));
    EXPECT_TRUE(await(AXWindowController::focusedWindowIsFullScreen(
        desktopWithWindow(frame, {{"AXFullScreenButton", "AXZoomButton", {47, 7, 14, 14}}}))));
    auto untrusted =
        desktopWithWindow(frame, {{"AXFullScreenButton", "AXZoomButton", {47, 7, 14, 14}}});
    untrusted->setTrusted(false);
    // Missing permission gives false here, whereas the snapshot throws for it.
    EXPECT_FALSE(await(AXWindowController::focusedWindowIsFullScreen(untrusted)));
}

// The window's centre, (500, 400), lies on the first display, so the target is half of 1440 by the
// full 875. Both the returned request and the fake window must show it, which proves that the move
// was carried out and not just computed.
TEST(AXFocusedWindow, LeftHalfOfTheWindowsDisplay) {
    auto desktop = desktopWithWindow({100, 100, 800, 600});
    const std::vector<Rect> displays = {{0, 0, 1440, 875}, {1440, 0, 1920, 1055}};
    const auto mutation = await(AXWindowController::moveFocusedWindowToLeftHalf(
        desktop, displays, EnhancedUIMode::disableEnable));
    EXPECT_EQ(mutation.requested, Rect(0, 0, 720, 875));
    EXPECT_EQ(desktop->window(9)->frame, Rect(0, 0, 720, 875));
    // Without displays there is nothing to halve, and the operation fails instead of guessing a
    // frame.
    EXPECT_EQ(failureOf(AXWindowController::moveFocusedWindowToLeftHalf(
                  desktop, {}, EnhancedUIMode::disableEnable)),
              "The app did not answer while Marvolan tried to find the window's display. Try again "
              "when the "
              "app is responsive.");
}

// The centre decides first, the larger overlap second, and the first display is the last resort.
TEST(AXTargeting, ChoosesTheDisplayByCentreThenByOverlap) {
    const std::vector<Rect> displays = {{0, 0, 1440, 875}, {1440, 0, 1920, 1055}};
    struct Case {
        Rect window;
        std::optional<Rect> expected;
    };
    const Case cases[] = {
        {{100, 100, 800, 600}, displays[0]},
        {{1000, -900, 900, 950}, displays[1]}, // centre above both, more of it on the second
        {{5000, 5000, 100, 100}, displays[0]}, // meets none: the first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AXTargeting::containingDisplay(c.window, displays), c.expected)
            << describe(c.window);
    }
    // An empty list is the one case without a display. The halving on the next line keeps
    // fractions: 301 wide gives 150.5.
    EXPECT_EQ(AXTargeting::containingDisplay({0, 0, 10, 10}, {}), std::nullopt);
    EXPECT_EQ(AXTargeting::leftHalf({10, 20, 301, 400}), Rect(10, 20, 150.5, 400));
}

// Success and failure both end as a log line. The operation does not throw when the application
// lacks the attribute, otherwise the second await would fail the test.
TEST(AXFocusedWindow, DisablingTheEnhancedInterfaceLogsEitherWay) {
    auto desktop = desktopWithWindow({0, 0, 800, 600});
    desktop->updateApplication(kPid, [](FakeApplication& a) { a.enhancedUserInterface = true; });
    await(AXWindowController::disableEnhancedUIForFocusedApplication(desktop));
    EXPECT_EQ(desktop->application(kPid)->enhancedUserInterface, false);
    // The log store is shared by the whole process, so only its last entry is compared, directly
    // after the operation that wrote it.
    EXPECT_EQ(MarvolanLogStore::shared().entries().back().message,
              "Disabled AXEnhancedUserInterface after the frontmost app changed");

    auto without = desktopWithWindow({0, 0, 800, 600});
    await(AXWindowController::disableEnhancedUIForFocusedApplication(without));
    EXPECT_EQ(
        MarvolanLogStore::shared().entries().back().message,
        "Error: Could not disable AXEnhancedUserInterface after app switch: This window does not "
        "provide set AXEnhancedUserInterface, so Marvolan left it unchanged.");
}

// The minimize button starts at (127, 107), the window's origin plus (27, 7), and is 14 points
// wide. The points move left from it to find where each way of matching stops. The estimate grown
// by 7 reaches x = 120, edge included, so 120 still hits and 119.5 does not.
TEST(AXHoverDetector, FindsTheButtonByElementByAttributeOrByEstimate) {
    const Rect window(100, 100, 800, 600);
    const FakeTitleBarButton minimize{"AXMinimizeButton", "AXMinimizeButton", {27, 7, 14, 14}};
    const Rect buttonFrame(127, 107, 14, 14);
    struct Case {
        std::string name;
        std::vector<FakeTitleBarButton> buttons;
        Point point;
        AXTrafficLightButton kind;
        std::optional<Rect> expected;
        // Empty unless a case sets it. An empty value for "AXMinimizeButton" means the window
        // answers that it has no such button, which also rules out the estimate. A window that
        // merely lacks the attribute still gets it.
        std::map<std::string, AXAttributeValue, std::less<>> overrides = {};
    };
    const std::vector<Case> cases = {
        {"exactly on the button",
         {minimize},
         {130, 110},
         AXTrafficLightButton::minimize,
         buttonFrame},
        {"5 points left, over the title bar",
         {minimize},
         {122, 110},
         AXTrafficLightButton::minimize,
         buttonFrame},
        {"6.5 points left: only the estimate grown by 7",
         {minimize},
         {120.5, 110},
         AXTrafficLightButton::minimize,
         buttonFrame},
        {"7 points left: on the grown estimate's edge",
         {minimize},
         {120, 110},
         AXTrafficLightButton::minimize,
         buttonFrame},
        {"7.5 points left: nothing",
         {minimize},
         {119.5, 110},
         AXTrafficLightButton::minimize,
         std::nullopt},
        {"no button attributes: the estimate",
         {},
         {131, 112},
         AXTrafficLightButton::minimize,
         buttonFrame},
        {"a window that says it has no such button: no estimate",
         {{"AXCloseButton", "AXCloseButton", {7, 7, 14, 14}}},
         {131, 112},
         AXTrafficLightButton::minimize,
         std::nullopt,
         {{"AXMinimizeButton", AXAttributeValue()}}},
        {"zoom matches the full-screen subrole",
         {{"AXFullScreenButton", "AXFullScreenButton", {47, 7, 14, 14}}},
         {150, 110},
         AXTrafficLightButton::zoom,
         Rect(147, 107, 14, 14)},
        {"a window in full screen",
         {{"AXFullScreenButton", "AXZoomButton", {47, 7, 14, 14}}},
         {130, 110},
         AXTrafficLightButton::minimize,
         std::nullopt},
        {"kind none", {minimize}, {130, 110}, AXTrafficLightButton::none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = desktopWithWindow(window, c.buttons);
        // Replaces the whole map, so a case without overrides leaves the window as built.
        desktop->updateWindow(9, [&](FakeWindow& w) { w.overrides = c.overrides; });
        const auto target = await(AXHoverDetector::trafficLightButton(desktop, c.point, c.kind));
        // Compares the button's real frame, not the grown one, so a near miss must still report x
        // = 127 and a width of 14.
        EXPECT_EQ(target ? std::optional<Rect>(target->buttonFrame) : std::nullopt, c.expected);
        if (target) {
            EXPECT_EQ(target->key, (WindowKey{kPid, 9}));
        }
        // For this kind the detector has to return before it asks the desktop anything.
        if (c.kind == AXTrafficLightButton::none) {
            EXPECT_TRUE(desktop->calls().empty());
        }
    }
}

// The names are case-sensitive, and turning each button into its name and back must give the same
// button. A new button needs an entry in both directions to pass.
TEST(AXHoverDetector, TrafficLightButtonRawValues) {
    EXPECT_EQ(trafficLightButtonFromRawValue("minimize"), AXTrafficLightButton::minimize);
    EXPECT_EQ(trafficLightButtonFromRawValue("Minimize"), std::nullopt);
    for (const auto button : kAllTrafficLightButtons) {
        EXPECT_EQ(trafficLightButtonFromRawValue(rawValue(button)), button);
    }
}

// The window covers x from 100 to 900 and y from 100 to 700. (500, 400) is inside it, while (50,
// 50) hits nothing and yields no key instead of an error.
TEST(AXWindowLocator, FindsTheWindowUnderThePoint) {
    auto desktop = desktopWithWindow({100, 100, 800, 600});
    EXPECT_EQ(await(AXWindowLocator::window(desktop, {500, 400})), (WindowKey{kPid, 9}));
    EXPECT_EQ(await(AXWindowLocator::window(desktop, {50, 50})), std::nullopt);
}

// The list is preferred wherever it stands among the children; the first child is used only when
// there is no list. A list of zero width gives no frame.
TEST(AXDockFrameReader, ReadsTheListOrTheFirstChild) {
    struct Case {
        std::string name;
        std::vector<FakePlainElement> children;
        std::optional<Rect> expected;
    };
    const std::vector<Case> cases = {
        {"the list among other children",
         {{"AXGroup", {0, 0, 10, 10}}, {"AXList", {300, 1000, 800, 70}}},
         Rect(300, 1000, 800, 70)},
        {"no list: the first child",
         {{"AXGroup", {5, 6, 10, 10}}, {"AXButton", {0, 0, 50, 50}}},
         Rect(5, 6, 10, 10)},
        {"a list without width", {{"AXList", {300, 1000, 0, 70}}}, std::nullopt},
        {"no children", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        auto dock = FakeApplication::make(77, "com.example.panel", "Panel");
        dock.children = c.children;
        desktop.addApplication(dock);
        desktop.setDockProcess(77);
        EXPECT_EQ(AXDockFrameReader::frame(desktop), c.expected);
    }
    // Without a Dock process the reader stops after asking for it, so the log holds that single
    // entry.
    FakeDesktop none;
    EXPECT_EQ(AXDockFrameReader::frame(none), std::nullopt);
    EXPECT_EQ(none.callLog(), (std::vector<std::string>{"dock"}));
}

// The probe tries the given processes in turn. An application that does not answer, here 501, is
// passed over and 502 decides, while apiDisabled ends the search at once.
TEST(AXPermission, ProbesUntilOneApplicationAnswers) {
    FakeDesktop desktop;
    desktop.addApplication(FakeApplication::make(502, "org.example.b", "B"));
    desktop.addApplication(FakeApplication::make(501, "org.example.a", "A"));
    desktop.setFaultHook([](FakeDesktop&, const FakeCall& call) {
        return call.kind == FakeCallKind::copyAttribute && call.element.processIdentifier() == 501
                   ? FakeFault::code(AXError::cannotComplete)
                   : FakeFault::none();
    });
    EXPECT_TRUE(AXPermission::isOperational(desktop, {0, 501, 502}));
    // Neither 0 nor a negative number is a usable process, so a list of only these counts as no
    // answer, like the empty list below.
    EXPECT_FALSE(AXPermission::isOperational(desktop, {0, -1}));
    EXPECT_FALSE(AXPermission::isOperational(desktop, {}));

    desktop.setFaultHook([](FakeDesktop&, const FakeCall& call) {
        return call.kind == FakeCallKind::copyAttribute ? FakeFault::code(AXError::apiDisabled)
                                                        : FakeFault::none();
    });
    desktop.clearCalls();
    // Both applications would give the same error, so the result alone does not show whether the
    // search went on. The count of one attribute read does.
    EXPECT_FALSE(AXPermission::isOperational(desktop, {501, 502}));
    std::size_t probes = 0;
    for (const FakeCall& call : desktop.calls()) {
        probes += call.kind == FakeCallKind::copyAttribute ? 1 : 0;
    }
    EXPECT_EQ(probes, 1u);

    desktop.setTrusted(false);
    EXPECT_FALSE(AXPermission::isTrusted(desktop, false));
    EXPECT_FALSE(AXPermission::isOperational(desktop, {502}));
}

} // namespace
} // namespace marvolan
