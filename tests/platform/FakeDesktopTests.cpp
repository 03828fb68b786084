/*
 * Tests FakeDesktop, the in-memory desktop that stands behind other platform tests, for its
 * elements, error codes, time-outs, call record and window list. The fixture sets up an editor,
 * process 10 with windows 1 and 2, and a terminal, process 20 with window 3. Tests get elements
 * from createApplication or createSystemWide and read or write through them. They also change the
 * model directly, with updateWindow, updateApplication or a fault hook, and then check that calls
 * through elements follow the new state.
 */
#include "platform/fake/FakeDesktop.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

FakeWindow makeWindow(std::uint32_t number, Rect frame) {
    FakeWindow window;
    window.number = number;
    window.frame = frame;
    window.title = "Window " + std::to_string(number);
    return window;
}

// Reads one attribute and checks the error code in the same step. Tests that expect an error use
// it for the check alone and ignore the returned value. A mismatch is recorded, and the value is
// returned all the same.
AXAttributeValue copy(FakeDesktop& desktop, const AXUIElement& element, std::string_view name,
                      AXError expected = AXError::success) {
    AXAttributeValue value;
    EXPECT_EQ(desktop.copyAttributeValue(element, name, value), expected) << name;
    return value;
}

class FakeDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Window 1 and the terminal's window 3 overlap, while x from 400 to 500 belongs to window
        // 3 alone; the hit test relies on both. The windows start out stacked in the order 1, 2, 3
        // from the front.
        auto editor = FakeApplication::make(
            10, "org.example.editor", "Editor",
            {makeWindow(1, {0, 0, 400, 300}), makeWindow(2, {500, 0, 400, 300})});
        editor.focusedWindow = 2;
        // Giving this a value, even false, sets the editor apart from the terminal, which leaves
        // it unset and answers attributeUnsupported.
        editor.enhancedUserInterface = false;
        editor.windows[0].buttons = {{"AXMinimizeButton", "AXMinimizeButton", {27, 7, 14, 14}}};
        desktop.addApplication(editor);
        desktop.addApplication(FakeApplication::make(20, "org.example.term", "Term",
                                                     {makeWindow(3, {0, 0, 800, 600})}));
        desktop.setFocusedApplication(10);
    }

    // The index counts from 0 within the windows of this process and is not a window number:
    // process 10 with index 1 gives window 2.
    AXUIElement windowElement(std::int32_t pid, std::size_t index) {
        const auto windows = copy(desktop, desktop.createApplication(pid), AXName::windows);
        return *windows.array()->at(index).element();
    }

    FakeDesktop desktop;
};

// A constraint is a function of the current and the proposed frame that returns the frame the
// window really takes. It needs no desktop, so it is called here directly.
TEST(FakeConstraints, Table) {
    const Rect current{0, 0, 400, 300};
    struct Case {
        const char* name;
        FakeConstraint constraint;
        Rect proposed;
        Rect expected;
    };
    // With steps of 8 and 16, a size of 803 by 330 loses 3 and 10 and becomes 800 by 320; 3 by 3
    // would round to nothing, so one step is kept. The bottom at 500 cuts a height of 800, but a
    // window of unchanged size may move to y 400 and reach down to 700. In the chain, 199 is first
    // rounded to 100 and then the width is raised to 250; the opposite order would end at a width
    // of 200.
    const Case cases[] = {
        {"ignore all", FakeConstraints::ignoreAll(), {10, 10, 500, 500}, current},
        {"refuse size keeps the move",
         FakeConstraints::refuseSize(),
         {10, 10, 500, 500},
         {10, 10, 400, 300}},
        {"minimum clamps up",
         FakeConstraints::minimumSize({600, 200}),
         {0, 0, 300, 100},
         {0, 0, 600, 200}},
        {"minimum leaves larger",
         FakeConstraints::minimumSize({600, 200}),
         {0, 0, 700, 250},
         {0, 0, 700, 250}},
        {"increments round down",
         FakeConstraints::sizeIncrements({8, 16}),
         {0, 0, 803, 330},
         {0, 0, 800, 320}},
        {"increments keep one step",
         FakeConstraints::sizeIncrements({8, 16}),
         {0, 0, 3, 3},
         {0, 0, 8, 16}},
        {"bottom cuts a growing size",
         FakeConstraints::clampAtScreenBottom(500),
         {0, 0, 400, 800},
         {0, 0, 400, 500}},
        {"bottom lets moves pass",
         FakeConstraints::clampAtScreenBottom(500),
         {0, 400, 400, 300},
         {0, 400, 400, 300}},
        {"chain applies in order",
         FakeConstraints::chain(
             {FakeConstraints::sizeIncrements({100, 100}), FakeConstraints::minimumSize({250, 0})}),
         {0, 0, 199, 199},
         {0, 0, 250, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.constraint(current, c.proposed), c.expected)
            << describe(c.constraint(current, c.proposed));
    }
}

TEST_F(FakeDesktopTest, WritesGoThroughTheWindowsConstraint) {
    desktop.updateWindow(1, [](FakeWindow& w) {
        w.constraint = FakeConstraints::minimumSize({450, 0});
    });
    const AXUIElement window = windowElement(10, 0);
    // The write reports success although the minimum width turns 300 into 450. A caller learns the
    // real size only by reading it back.
    EXPECT_EQ(desktop.setAttributeValue(window, AXName::size, AXValue::size({300, 200})),
              AXError::success);
    EXPECT_EQ(desktop.window(1)->frame, (Rect{0, 0, 450, 200}));
    EXPECT_EQ(desktop.setAttributeValue(window, AXName::position, AXValue::point({5, 6})),
              AXError::success);
    EXPECT_EQ(copy(desktop, window, AXName::position), AXAttributeValue(AXValue::point({5, 6})));
    // Values no window system takes are refused.
    EXPECT_EQ(
        desktop.setAttributeValue(window, AXName::position,
                                  AXValue::point({std::numeric_limits<double>::infinity(), 0})),
        AXError::illegalArgument);
    // A bare number is not a size, and a value of the wrong type gets the same error as one that
    // is not finite.
    EXPECT_EQ(desktop.setAttributeValue(window, AXName::size, 3.0), AXError::illegalArgument);
}

TEST_F(FakeDesktopTest, FaultHookTable) {
    // clock is the virtual time expected after the call, so the test does not really wait.
    struct Case {
        const char* name;
        double handleTimeout;
        FakeFault fault;
        AXError result;
        double clock;
    };
    // An answer that takes 0.2 fits within 0.25 and costs its own 0.2. One that takes 3 is given
    // up when the time-out is reached, so the clock stops at 0.25. A time-out of 0 selects the
    // default bound, which an answer taking 7 exceeds.
    const Case cases[] = {
        {"any code comes back unchanged", 0.25, FakeFault::code(static_cast<AXError>(-99)),
         static_cast<AXError>(-99), 0},
        {"a slow answer within the time-out", 0.25, FakeFault::takes(0.2), AXError::success, 0.2},
        {"a slow answer past the time-out", 0.25, FakeFault::takes(3), AXError::cannotComplete,
         0.25},
        {"the default bound when no time-out is set", 0, FakeFault::takes(7),
         AXError::cannotComplete, kDefaultMessagingTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh desktop for each case starts the virtual clock at zero, so the times of the
        // cases do not add up.
        FakeDesktop fresh;
        fresh.addApplication(FakeApplication::make(10, "a", "A", {makeWindow(1, {0, 0, 10, 10})}));
        const AXUIElement app = fresh.createApplication(10);
        fresh.setMessagingTimeout(app, c.handleTimeout);
        // The fault is confined to attribute reads, the one kind of call measured below. The hook
        // holds a reference to the current case, which is fine because the desktop that stores it
        // ends with the same loop pass.
        fresh.setFaultHook([&](FakeDesktop&, const FakeCall& call) {
            return call.kind == FakeCallKind::copyAttribute ? c.fault : FakeFault::none();
        });
        AXAttributeValue value;
        EXPECT_EQ(fresh.copyAttributeValue(app, AXName::windows, value), c.result);
        // A failed read must leave the value empty, also when the answer was merely too slow.
        EXPECT_EQ(value.hasValue(), c.result == AXError::success);
        EXPECT_DOUBLE_EQ(fresh.virtualTime(), c.clock);
        // The record holds the result after the fault was applied, so it agrees with what the
        // caller got.
        EXPECT_EQ(fresh.calls().back().result, c.result);
    }
}

TEST_F(FakeDesktopTest, AWindowCanVanishMidBatch) {
    const AXUIElement first = windowElement(10, 0);
    const AXUIElement second = windowElement(10, 1);
    // The hook receives the desktop and may change it during a call. Window 2 disappears while
    // window 1 is being written to, and that write still succeeds because its own window is
    // unaffected.
    desktop.setFaultHook([](FakeDesktop& d, const FakeCall& call) {
        if (call.kind == FakeCallKind::setAttribute) {
            d.removeWindow(2);
        }
        return FakeFault::none();
    });
    EXPECT_EQ(desktop.setAttributeValue(first, AXName::minimized, true), AXError::success);
    EXPECT_TRUE(desktop.window(1)->minimized);
    // This element was obtained while window 2 still existed. It can still be passed to calls
    // afterwards, but both writing and reading report invalidUIElement.
    EXPECT_EQ(desktop.setAttributeValue(second, AXName::minimized, true),
              AXError::invalidUIElement);
    copy(desktop, second, AXName::position, AXError::invalidUIElement);
}

TEST_F(FakeDesktopTest, RecordsEveryCallWithTheTimeOutInForce) {
    // Drops earlier entries, so that the log and the indices below count from createSystemWide.
    desktop.clearCalls();
    const AXUIElement systemWide = desktop.createSystemWide();
    desktop.setMessagingTimeout(systemWide, 0.25);
    const AXAttributeValue app = copy(desktop, systemWide, AXName::focusedApplication);
    const AXAttributeValue window = copy(desktop, *app.element(), AXName::focusedWindow);
    std::uint32_t number = 0;
    std::int32_t pid = 0;
    desktop.getWindow(*window.element(), number);
    desktop.getPid(*window.element(), pid);
    desktop.setMessagingTimeout(systemWide, 0);
    // SetUp gave the focus to window 2, so this is not simply the first window of the editor.
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(pid, 10);
    EXPECT_EQ(
        desktop.callLog(),
        (std::vector<std::string>{"system-wide", "timeout 0.25", "copy AXFocusedApplication",
                                  "copy AXFocusedWindow", "window number", "pid", "timeout 0.0"}));
    // Index 3 is the read of the focused window and index 5 the pid call. The time-out was set
    // back to 0 after them, yet their records keep the 0.25 that held when they were made.
    const auto calls = desktop.calls();
    // Handles read through the system-wide element share its time-out.
    EXPECT_EQ(calls[3].timeoutInForce, 0.25);
    EXPECT_EQ(calls[5].timeoutInForce, 0.25);
}

TEST_F(FakeDesktopTest, FocusAndAbsentValues) {
    // Three kinds of absence have different codes: noValue for a known attribute with nothing in
    // it, attributeUnsupported for one that the application does not offer, and invalidUIElement
    // for a process that is not there.
    const AXUIElement systemWide = desktop.createSystemWide();
    desktop.setFocusedApplication(std::nullopt);
    copy(desktop, systemWide, AXName::focusedApplication, AXError::noValue);
    desktop.updateApplication(10, [](FakeApplication& a) { a.focusedWindow.reset(); });
    copy(desktop, desktop.createApplication(10), AXName::focusedWindow, AXError::noValue);
    copy(desktop, desktop.createApplication(20), AXName::enhancedUserInterface,
         AXError::attributeUnsupported);
    // createApplication hands out an element for the unknown process 99; the error shows only when
    // something is read through it.
    copy(desktop, desktop.createApplication(99), AXName::windows, AXError::invalidUIElement);
}

TEST_F(FakeDesktopTest, ElementAtPositionFindsButtonsAndFrontWindows) {
    const AXUIElement systemWide = desktop.createSystemWide();
    struct Case {
        const char* name;
        Point point;
        AXError result;
        AXElementKind kind;
        std::int32_t pid;
    };
    // The button covers x 27 to 41 and y 7 to 21, so (30, 10) lies in it and in window 1, and the
    // button wins. At (100, 100) windows 1 and 3 overlap and the front one is found. At x 450,
    // between the editor's windows, only window 3 remains. A miss leaves the element empty, with
    // kind none and process 0.
    const Case cases[] = {
        {"the minimize button", {30, 10}, AXError::success, AXElementKind::titleBarButton, 10},
        {"the front window", {100, 100}, AXError::success, AXElementKind::window, 10},
        {"beside the editor, the terminal",
         {450, 100},
         AXError::success,
         AXElementKind::window,
         20},
        {"nothing", {2000, 2000}, AXError::noValue, AXElementKind::none, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AXUIElement hit;
        EXPECT_EQ(
            desktop.copyElementAtPosition(systemWide, float(c.point.x), float(c.point.y), hit),
            c.result);
        EXPECT_EQ(hit.kind(), c.kind);
        EXPECT_EQ(hit.processIdentifier(), c.pid);
    }
    AXUIElement button;
    desktop.copyElementAtPosition(systemWide, 30, 10, button);
    EXPECT_EQ(copy(desktop, button, AXName::subrole), AXAttributeValue("AXMinimizeButton"));
    EXPECT_EQ(copy(desktop, button, AXName::position), AXAttributeValue(AXValue::point({27, 7})));
    // Pressing the button acts on the window that carries it, which the model shows below.
    EXPECT_EQ(desktop.performAction(button, AXName::press), AXError::success);
    EXPECT_TRUE(desktop.window(1)->minimized);
}

TEST_F(FakeDesktopTest, WindowListFollowsStackingAndMinimizing) {
    // Fetches a new list on each call, so later changes show up. It dereferences the list and each
    // window number, and may be used only while both are present.
    const auto numbers = [&] {
        std::vector<std::int64_t> result;
        const auto list = desktop.copyOnScreenWindowList();
        for (const auto& entry : *list) {
            result.push_back(*entry.windowNumber);
        }
        return result;
    };
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 2, 3}));
    desktop.raise(3);
    desktop.updateWindow(1, [](FakeWindow& w) { w.minimized = true; });
    // Window 3 was raised and now comes first; window 1 is minimized and has left the list.
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{3, 2}));
    const auto entry = desktop.copyOnScreenWindowList()->at(0);
    EXPECT_EQ(entry.ownerPID, 20);
    EXPECT_EQ(entry.ownerName, "Term");
    EXPECT_EQ(entry.layer, 0);
    // An override without a vector makes the list itself absent, which is different from a list
    // with no windows.
    desktop.setWindowListOverride(std::optional<std::vector<WindowListEntry>>{});
    EXPECT_FALSE(desktop.copyOnScreenWindowList());
}

TEST_F(FakeDesktopTest, MenuTreeAndDock) {
    FakeMenuNode bar;
    bar.role = "AXMenuBar";
    FakeMenuNode file;
    file.title = "File";
    file.role = "AXMenuBarItem";
    FakeMenuNode save;
    save.title = "Save";
    save.enabled = false;
    // Each node must be complete before it goes into its parent, because the braces copy it: save
    // into file, file into bar, bar into the application.
    file.children = {save};
    bar.children = {file};
    desktop.updateApplication(10, [&](FakeApplication& a) {
        a.menuBar = bar;
        a.children = {{"AXList", {0, 1000, 800, 60}}};
    });
    // The editor is also named as the dock process. Its AXList is reached through the children of
    // the application element, while the menu bar has an attribute of its own.
    desktop.setDockProcess(10);
    const AXUIElement app = desktop.createApplication(10);
    const auto menuBar = *copy(desktop, app, AXName::menuBar).element();
    const auto fileItem = *copy(desktop, menuBar, AXName::children).array()->at(0).element();
    const auto saveItem = *copy(desktop, fileItem, AXName::children).array()->at(0).element();
    EXPECT_EQ(copy(desktop, saveItem, AXName::title), AXAttributeValue("Save"));
    EXPECT_EQ(copy(desktop, saveItem, AXName::enabled), AXAttributeValue(false));
    // Enabled is optional in a menu node: File never set it, so the attribute is unsupported,
    // while Save has an explicit false.
    copy(desktop, fileItem, AXName::enabled, AXError::attributeUnsupported);
    // The press is accepted although Save is disabled. Only an action that the item does not offer
    // gives actionUnsupported.
    EXPECT_EQ(desktop.performAction(saveItem, AXName::press), AXError::success);
    EXPECT_EQ(desktop.performAction(saveItem, "AXCancel"), AXError::actionUnsupported);

    EXPECT_EQ(desktop.dockProcessIdentifier(), 10);
    const auto list = *copy(desktop, app, AXName::children).array()->at(0).element();
    EXPECT_EQ(copy(desktop, list, AXName::role), AXAttributeValue("AXList"));
    EXPECT_EQ(copy(desktop, list, AXName::size), AXAttributeValue(AXValue::size({800, 60})));
}

TEST_F(FakeDesktopTest, TrustCheckRecordsPrompts) {
    desktop.setTrusted(false);
    EXPECT_FALSE(desktop.isProcessTrusted(false));
    // A prompt is counted only if the caller asks for one and the process is not trusted. The last
    // call asks as well, but trust has been granted by then and the count stays at 1.
    EXPECT_EQ(desktop.trustPrompts(), 0);
    EXPECT_FALSE(desktop.isProcessTrusted(true));
    EXPECT_EQ(desktop.trustPrompts(), 1);
    desktop.setTrusted(true);
    EXPECT_TRUE(desktop.isProcessTrusted(true));
    EXPECT_EQ(desktop.trustPrompts(), 1);
}

TEST_F(FakeDesktopTest, SettableFlags) {
    desktop.updateWindow(1, [](FakeWindow& w) { w.positionSettable = false; });
    const AXUIElement window = windowElement(10, 0);
    // Folds the error code and the flag into one word: \"no\" means that the attribute exists but
    // cannot be set, \"error\" that the question itself failed.
    const auto settable = [&](std::string_view name) {
        bool flag = false;
        const AXError error = desktop.isAttributeSettable(window, name, flag);
        return error == AXError::success ? (flag ? "yes" : "no") : "error";
    };
    EXPECT_STREQ(settable(AXName::position), "no");
    EXPECT_STREQ(settable(AXName::size), "yes");
    // The title can be read but not set, even though no flag was changed for it.
    EXPECT_STREQ(settable(AXName::title), "no");
    EXPECT_STREQ(settable("AXNothing"), "error");
    // The point itself is valid, so the refusal comes from the flag and has a different code from
    // illegalArgument.
    EXPECT_EQ(desktop.setAttributeValue(window, AXName::position, AXValue::point({1, 1})),
              AXError::attributeUnsupported);
}

} // namespace
} // namespace marvolan
