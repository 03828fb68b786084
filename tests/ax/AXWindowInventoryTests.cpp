// The inventory and the batch change on the fake desktop: filters, front
// order, grouping by process, per-request failures and the results' texts.
#include "AwaitTask.h"
#include "ax/AXWindowInventory.h"
#include "platform/fake/FakeDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace marvolan {
namespace {

using testing::await;

// Two processes are needed to show grouping by process and that a fault in one leaves the other
// alone.
constexpr std::int32_t kEditor = 101;
constexpr std::int32_t kBrowser = 202;

// Sets only number, frame and title; a test changes other traits, such as minimized or
// sizeSettable, through updateWindow after adding the window.
FakeWindow window(std::uint32_t number, Rect frame, std::string title = {}) {
    FakeWindow w;
    w.number = number;
    w.frame = frame;
    w.title = std::move(title);
    return w;
}

// The applications start without windows, so each test adds exactly those it counts on. Process
// identifiers and bundle identifiers must agree with kBoth below.
std::shared_ptr<FakeDesktop> twoApplications() {
    auto desktop = std::make_shared<FakeDesktop>();
    desktop->addApplication(FakeApplication::make(kEditor, "org.example.editor", "Editor"));
    desktop->addApplication(FakeApplication::make(kBrowser, "org.example.browser", "Browser"));
    return desktop;
}

// The inventory is told which applications to look at, so a process missing from this list would
// contribute no windows.
const std::vector<AXApplicationDescriptor> kBoth = {{kEditor, "org.example.editor"},
                                                    {kBrowser, "org.example.browser"}};

// Fails every read of one attribute through one application's elements.
FakeFaultHook failing(std::int32_t pid, FakeCallKind kind, std::string name,
                      AXError code = AXError::cannotComplete) {
    // Captures by value because the hook is called long after this function has returned and its
    // parameters are gone. It keeps no state, so a repeated call fails again, and the kind passed
    // in decides whether reads or writes are hit.
    return [=](FakeDesktop&, const FakeCall& call) {
        return call.kind == kind && call.name == name && call.element.processIdentifier() == pid
                   ? FakeFault::code(code)
                   : FakeFault::none();
    };
}

// Closes the window the first time the call named reaches it.
FakeFaultHook closing(std::uint32_t window, FakeCallKind kind, std::string name) {
    // The hook removes the window but reports no fault, so the call goes on and itself meets the
    // missing window. Checking that the window still exists keeps later matching calls from
    // removing it again.
    return [=](FakeDesktop& desktop, const FakeCall& call) {
        if (call.kind == kind && call.name == name && desktop.window(window)) {
            desktop.removeWindow(window);
        }
        return FakeFault::none();
    };
}

// Reduces a WindowState to what the ordering cases compare: the window's number and its place,
// counted from 0 at the front.
struct Listed {
    std::uint32_t number;
    std::int64_t order;
    friend bool operator==(const Listed&, const Listed&) = default;
};

// Keeps the sequence of the states, so comparing the result checks the order of the list as well
// as the places in it.
std::vector<Listed> listed(const std::vector<WindowState>& states) {
    std::vector<Listed> result;
    for (const WindowState& s : states) {
        result.push_back({s.key.windowID, s.mostRecentOrder});
    }
    return result;
}

// setUp runs on a desktop that already has both applications but no windows, and finishes before
// the inventory reads anything.
struct InventoryCase {
    std::string name;
    std::function<void(FakeDesktop&)> setUp;
    bool includeMinimized;
    std::vector<Listed> expected;
};

TEST(AXWindowInventory, ListsWindowsInFrontToBackOrder) {
    constexpr auto kNone = WindowState::kNoOrder;
    const std::vector<InventoryCase> cases = {
        {"no windows at all", [](FakeDesktop&) {}, false, {}},
        {"windows of both applications, frontmost first",
         [](FakeDesktop& d) {
             // Windows are added behind those already there, giving 1, 2, 3 from the front.
             // Raising 3 then makes it 3, 1, 2, across both applications.
             d.addWindow(kEditor, window(1, {0, 0, 500, 400}));
             d.addWindow(kBrowser, window(2, {10, 10, 500, 400}));
             d.addWindow(kEditor, window(3, {20, 20, 500, 400}));
             d.raise(3);
         },
         false,
         {{3, 0}, {1, 1}, {2, 2}}},
        {"an application whose window list fails adds nothing",
         [](FakeDesktop& d) {
             d.addWindow(kEditor, window(1, {0, 0, 500, 400}));
             d.addWindow(kBrowser, window(2, {0, 0, 500, 400}));
             // Only the browser's AXWindows read fails. Its window 2 vanishes from the result
             // while the editor's window keeps place 0, so one silent application does not spoil
             // the listing.
             d.setFaultHook(failing(kBrowser, FakeCallKind::copyAttribute, "AXWindows"));
         },
         false,
         {{1, 0}}},
        {"minimized windows are left out unless asked for, then listed last",
         [](FakeDesktop& d) {
             d.addWindow(kEditor, window(1, {0, 0, 500, 400}));
             d.addWindow(kEditor, window(2, {0, 0, 500, 400}));
             d.addWindow(kEditor, window(3, {0, 0, 500, 400}));
             // Once 1 and 2 are minimized they have no place on screen: 3 moves up to place 0, and
             // the others follow with kNoOrder in the order they were gathered.
             d.updateWindow(1, [](FakeWindow& w) { w.minimized = true; });
             d.updateWindow(2, [](FakeWindow& w) { w.minimized = true; });
         },
         true,
         {{3, 0}, {1, kNone}, {2, kNone}}},
        {"minimized windows without asking",
         [](FakeDesktop& d) {
             d.addWindow(kEditor, window(1, {0, 0, 500, 400}));
             d.updateWindow(1, [](FakeWindow& w) { w.minimized = true; });
         },
         false,
         {}},
        {"an entry above layer 20 still counts in the places",
         [](FakeDesktop& d) {
             d.addWindow(kEditor, window(1, {0, 0, 500, 400}));
             // The override replaces the on-screen list. Entry 900 belongs to no listed window but
             // occupies place 0, so window 1 gets place 1: places are positions in the whole list
             // and may have gaps.
             d.setWindowListOverride(std::vector<WindowListEntry>{
                 {900, 25, std::nullopt, std::nullopt, std::nullopt},
                 {1, 0, kEditor, std::nullopt, std::nullopt},
             });
         },
         false,
         {{1, 1}}},
        {"no on-screen list: every window unplaced, in gathered order",
         [](FakeDesktop& d) {
             d.addWindow(kEditor, window(1, {0, 0, 500, 400}));
             d.addWindow(kEditor, window(2, {0, 0, 500, 400}));
             // An empty optional means that no list could be had, which differs from a list with
             // no entries. The windows are still reported, only without places.
             d.setWindowListOverride(std::optional<std::vector<WindowListEntry>>{});
         },
         false,
         {{1, kNone}, {2, kNone}}},
        {"a role other than AXWindow, a 1-point-wide window and one without a number are left out",
         [](FakeDesktop& d) {
             // Window 1 meets all the conditions; each of the other three breaks exactly one of
             // them: 2 by its role, 3 by its width and 4 by its missing number.
             d.addWindow(kEditor, window(1, {0, 0, 500, 400}));
             d.addWindow(kEditor, window(2, {0, 0, 500, 400}));
             d.addWindow(kEditor, window(3, {0, 0, 1, 400}));
             d.addWindow(kEditor, window(4, {0, 0, 500, 400}));
             d.updateWindow(2, [](FakeWindow& w) { w.role = "AXSheet"; });
             d.updateWindow(4, [](FakeWindow& w) { w.hasWindowNumber = false; });
         },
         false,
         {{1, 0}}},
    };
    for (const InventoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = twoApplications();
        c.setUp(*desktop);
        const auto states = await(AXWindowInventory::windows(desktop, kBoth, c.includeMinimized));
        // Compares numbers, places and sequence in one step, so an extra, missing or misplaced
        // window fails the row.
        EXPECT_EQ(listed(states), c.expected);
    }
}

TEST(AXWindowInventory, SnapshotsCarryTheApplicationsIdentityAndTheWindowsState) {
    auto desktop = twoApplications();
    desktop->addWindow(kEditor, window(7, {10, 20, 640, 480}, "notes.txt"));
    // Whether the size can be set is what isResizable must reflect, so this is switched off to
    // differ from an ordinary window.
    desktop->updateWindow(7, [](FakeWindow& w) { w.sizeSettable = false; });
    const auto states = await(AXWindowInventory::allWindows(desktop, kBoth));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].key, (WindowKey{kEditor, 7}));
    EXPECT_EQ(states[0].bundleIdentifier, "org.example.editor");
    EXPECT_EQ(states[0].title, "notes.txt");
    // The frame must arrive as it was set, position as well as size.
    EXPECT_EQ(states[0].frame, Rect(10, 20, 640, 480));
    EXPECT_FALSE(states[0].isResizable);
    EXPECT_FALSE(states[0].isHidden);
}

// Returns a pointer into the vector, valid only while that vector lives unchanged, or null if no
// result has the number. It compares the window number and not the process, so the tests give
// windows of different applications different numbers.
const AXMutationResult* resultFor(const std::vector<AXMutationResult>& results,
                                  std::uint32_t number) {
    const auto found = std::find_if(results.begin(), results.end(), [&](const AXMutationResult& r) {
        return r.key.windowID == number;
    });
    return found == results.end() ? nullptr : &*found;
}

// The requests alternate between editor, browser and editor, so grouping has to bring the editor's
// two together without losing or mixing up an answer. Nothing is expected about the order between
// the processes.
TEST(AXWindowInventoryApply, AnswersEveryRequestGroupedByProcess) {
    auto desktop = twoApplications();
    desktop->addWindow(kEditor, window(1, {0, 0, 500, 400}));
    desktop->addWindow(kEditor, window(2, {600, 0, 500, 400}));
    desktop->addWindow(kBrowser, window(3, {0, 500, 500, 400}));
    const Rect left(0, 25, 960, 540);
    // A request names the window, then an optional frame and an optional minimized state; an empty
    // optional leaves that part alone.
    const auto results =
        await(AXWindowInventory::apply(desktop,
                                       {{{kEditor, 2}, left, std::nullopt},
                                        {{kBrowser, 3}, Rect(960, 25, 960, 540), std::nullopt},
                                        {{kEditor, 1}, std::nullopt, true}},
                                       EnhancedUIMode::disableEnable));
    ASSERT_EQ(results.size(), 3u);
    // The editor's two results keep their request order, wherever the browser's fell.
    std::vector<std::uint32_t> editorOrder;
    for (const auto& r : results) {
        if (r.key.processIdentifier == kEditor) {
            editorOrder.push_back(r.key.windowID);
        }
    }
    // The order 2, 1 is the reverse of the window numbers, so sorting by number instead of keeping
    // the requests' order would fail here.
    EXPECT_EQ(editorOrder, (std::vector<std::uint32_t>{2, 1}));
    for (const auto& r : results) {
        EXPECT_TRUE(r.succeeded()) << r.errorDescription.value_or("");
    }
    // The actual frame is the one the window ended up with, and before is the one it had, which is
    // what an undo needs.
    EXPECT_EQ(resultFor(results, 2)->frameMutation->actual, left);
    EXPECT_EQ(resultFor(results, 2)->frameMutation->before, Rect(600, 0, 500, 400));
    // The request for window 1 only minimizes it, so there is no frame change to report.
    EXPECT_FALSE(resultFor(results, 1)->frameMutation);
    EXPECT_TRUE(desktop->window(1)->minimized);
    EXPECT_EQ(desktop->window(3)->frame, Rect(960, 25, 960, 540));
}

// One row looks at a single result. The first two rows of the table send the same pair of requests
// but look at different windows, which shows that the failing one does not stop the other.
struct FailureCase {
    std::string name;
    std::function<void(FakeDesktop&)> setUp;
    std::vector<AXMutationRequest> requests;
    std::uint32_t window;                 // the result looked at
    std::optional<std::string> errorText; // expected
    bool keepsFrameMutation;              // expected
};

// The on-screen list and every application's windows are read in one hop to
// a worker, not on the awaiting thread nor on one thread each.
TEST(AXWindowInventory, ReadsEverythingOnOneWorkerOffTheAwaitingThread) {
    auto desktop = twoApplications();
    desktop->addWindow(kEditor, window(1, {100, 100, 500, 400}));
    desktop->addWindow(kBrowser, window(2, {200, 100, 500, 400}));
    const auto states = await(AXWindowInventory::windows(desktop, kBoth, false));
    ASSERT_EQ(states.size(), 2u);
    const auto calls = desktop->calls();
    const auto list = std::find_if(calls.begin(), calls.end(), [](const FakeCall& call) {
        return call.kind == FakeCallKind::windowList;
    });
    // The thread of this call is the reference for the checks below, so the test has to stop if
    // there is none.
    ASSERT_NE(list, calls.end());
    EXPECT_NE(list->thread, std::this_thread::get_id());
    // Comparing with the thread of the list read proves one shared worker; merely differing from
    // the awaiting thread would also allow one thread per application.
    for (const FakeCall& call : calls) {
        EXPECT_EQ(call.thread, list->thread) << call.name;
    }
}

// Each row starts from window 1 at (100, 100, 500, 400), brings about one failure and checks the
// text of the result, whether a frame change is kept, and that the two agree with succeeded().
TEST(AXWindowInventoryApply, TurnsFailuresIntoResultTexts) {
    const Rect target(0, 25, 960, 540);
    const std::vector<FailureCase> cases = {
        {"a window the application no longer has",
         [](FakeDesktop&) {},
         {{{kEditor, 99}, target, std::nullopt}, {{kEditor, 1}, target, std::nullopt}},
         99,
         "The window is no longer available.",
         false},
        {"the other request of that process is still carried out",
         [](FakeDesktop&) {},
         {{{kEditor, 99}, target, std::nullopt}, {{kEditor, 1}, target, std::nullopt}},
         1,
         std::nullopt,
         true},
        {"a process whose window list cannot be read",
         [](FakeDesktop& d) {
             // When the list itself cannot be read, it is unknown whether the window still exists,
             // so the text speaks of the app and not of a missing window.
             d.setFaultHook(failing(kEditor, FakeCallKind::copyAttribute, "AXWindows"));
         },
         {{{kEditor, 1}, target, std::nullopt}},
         1,
         "The app did not answer.",
         false},
        {"a window that keeps its frame through both attempts",
         [](FakeDesktop& d) {
             // The writes are accepted but have no effect, so the frame read back is the starting
             // one, which the sentence shows after "got". As the window never moved, no frame
             // change is kept.
             d.updateWindow(1, [](FakeWindow& w) { w.constraint = FakeConstraints::ignoreAll(); });
         },
         {{{kEditor, 1}, target, std::nullopt}},
         1,
         "The app accepted the resize but kept a different frame (wanted (0.0, 25.0, 960.0, "
         "540.0), "
         "got (100.0, 100.0, 500.0, 400.0)).",
         false},
        {"a frame that cannot be read before the write",
         [](FakeDesktop& d) {
             // A plain number in place of a size makes the read of the old frame fail. Without
             // that frame there would be nothing to return to, so the request ends before it
             // writes.
             d.updateWindow(1,
                            [](FakeWindow& w) { w.overrides["AXSize"] = AXAttributeValue(3.0); });
         },
         {{{kEditor, 1}, target, std::nullopt}},
         1,
         "This app returned an invalid value for AXSize, so Marvolan left its window unchanged.",
         false},
        // The window really moved before the minimized write failed: the
        // result keeps the frame for undo and still reports the failure.
        {"a minimized write that fails after the frame was written",
         [](FakeDesktop& d) {
             d.setFaultHook(failing(kEditor, FakeCallKind::setAttribute, "AXMinimized"));
         },
         {{{kEditor, 1}, target, true}},
         1,
         "The app did not answer while Marvolan tried to set AXMinimized. Try again when the app "
         "is "
         "responsive.",
         true},
        // Closed after the window list was read: whichever call meets the
        // gone window first, the result says so, not what that call was.
        {"a window closed just before its frame is read",
         [](FakeDesktop& d) {
             // The window is still in the list that the worker read, so the request gets past the
             // lookup and fails only when the old frame is read.
             d.setFaultHook(closing(1, FakeCallKind::copyAttribute, "AXPosition"));
         },
         {{{kEditor, 1}, target, std::nullopt}},
         1,
         "The window is no longer available.",
         false},
        {"a window closed just before its size is written",
         [](FakeDesktop& d) { d.setFaultHook(closing(1, FakeCallKind::setAttribute, "AXSize")); },
         {{{kEditor, 1}, target, std::nullopt}},
         1,
         "The window is no longer available.",
         false},
        {"a window closed just before it is minimized",
         [](FakeDesktop& d) {
             // The request has no frame, so the minimized write is the call that meets the missing
             // window.
             d.setFaultHook(closing(1, FakeCallKind::setAttribute, "AXMinimized"));
         },
         {{{kEditor, 1}, std::nullopt, true}},
         1,
         "The window is no longer available.",
         false},
        {"a failed frame write skips the minimized write",
         [](FakeDesktop& d) { d.updateWindow(1, [](FakeWindow& w) { w.sizeSettable = false; }); },
         {{{kEditor, 1}, target, true}},
         1,
         "This window does not allow AXSize to be changed, so Marvolan left it unchanged.",
         false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = twoApplications();
        desktop->addWindow(kEditor, window(1, {100, 100, 500, 400}));
        // Runs after window 1 has been added, because several rows change that very window.
        c.setUp(*desktop);
        const auto results =
            await(AXWindowInventory::apply(desktop, c.requests, EnhancedUIMode::disableEnable));
        // A failure becomes a result of its own and does not throw, so the count still equals the
        // number of requests.
        ASSERT_EQ(results.size(), c.requests.size());
        const AXMutationResult* result = resultFor(results, c.window);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->errorDescription, c.errorText);
        // A kept frame change does not imply success: when only the minimized write fails, both
        // the frame change and an error text are present.
        EXPECT_EQ(result->frameMutation.has_value(), c.keepsFrameMutation);
        // Success is defined by the absence of an error text alone.
        EXPECT_EQ(result->succeeded(), !c.errorText.has_value());
    }
}

// Looks at the values that the table above only checks for presence, and at the window itself. A
// caller that dropped the change because of the failure could no longer put the window back.
TEST(AXWindowInventoryApply, MinimizedWriteFailureKeepsTheFrameThatWasWritten) {
    auto desktop = twoApplications();
    desktop->addWindow(kEditor, window(1, {100, 100, 500, 400}));
    desktop->setFaultHook(failing(kEditor, FakeCallKind::setAttribute, "AXMinimized"));
    const Rect target(0, 25, 960, 540);
    const auto results = await(AXWindowInventory::apply(desktop, {{{kEditor, 1}, target, true}},
                                                        EnhancedUIMode::disableOnly));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].frameMutation);
    EXPECT_EQ(results[0].frameMutation->before, Rect(100, 100, 500, 400));
    EXPECT_EQ(results[0].frameMutation->actual, target);
    // The fake's own window has the target frame too, so the reported value is not just an echo of
    // the request.
    EXPECT_EQ(desktop->window(1)->frame, target);
    EXPECT_FALSE(results[0].succeeded());
}

// When two elements carry the same window number, the earlier one in the application's list is
// changed and the other must stay where it was.
TEST(AXWindowInventoryApply, TwoElementsWithOneNumberChangeTheFirst) {
    auto desktop = twoApplications();
    desktop->addWindow(kEditor, window(5, {0, 0, 300, 300}, "first"));
    desktop->addWindow(kEditor, window(5, {400, 0, 300, 300}, "second"));
    const auto results = await(
        AXWindowInventory::apply(desktop, {{{kEditor, 5}, Rect(0, 500, 300, 300), std::nullopt}},
                                 EnhancedUIMode::disableEnable));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].succeeded());
    // Reads the windows through the application, by position, because looking them up by number 5
    // could not tell the two apart.
    const auto app = desktop->application(kEditor);
    EXPECT_EQ(app->windows[0].frame, Rect(0, 500, 300, 300));
    EXPECT_EQ(app->windows[1].frame, Rect(400, 0, 300, 300));
}

// Checks the limit in force at the time of each attribute write, so a time-out that was set too
// late, or on an element that does not cover the window, would show up here.
TEST(AXWindowInventoryApply, SetsTheWorkerTimeOutOnTheApplication) {
    auto desktop = twoApplications();
    desktop->addWindow(kEditor, window(1, {0, 0, 300, 300}));
    await(AXWindowInventory::apply(desktop, {{{kEditor, 1}, std::nullopt, true}},
                                   EnhancedUIMode::disableEnable));
    for (const FakeCall& call : desktop->calls()) {
        if (call.kind == FakeCallKind::setAttribute) {
            EXPECT_DOUBLE_EQ(call.timeoutInForce, 0.25);
        }
    }
}

// The toggle reads the current state and writes its opposite; the answer tells whether that write
// succeeded. The rows vary the read, the write and the window separately.
TEST(AXWindowInventoryFullScreen, WritesTheNegationAndReportsTheWrite) {
    struct Case {
        std::string name;
        std::function<void(FakeDesktop&)> setUp;
        std::uint32_t window;
        bool answer;
        bool fullScreenAfter;
    };
    const std::vector<Case> cases = {
        {"a window out of full screen goes in", [](FakeDesktop&) {}, 1, true, true},
        {"a window in full screen comes out",
         [](FakeDesktop& d) { d.updateWindow(1, [](FakeWindow& w) { w.fullScreen = true; }); }, 1,
         true, false},
        {"an application without the attribute is written true",
         [](FakeDesktop& d) {
             // Only the read fails. An unreadable state counts as not being in full screen, so
             // true is written, and the write itself goes through.
             d.setFaultHook(failing(kEditor, FakeCallKind::copyAttribute, "AXFullScreen",
                                    AXError::attributeUnsupported));
         },
         1, true, true},
        {"a failing write answers false",
         [](FakeDesktop& d) {
             // The read works here and the write does not, so the answer is false and the window
             // stays out of full screen.
             d.setFaultHook(failing(kEditor, FakeCallKind::setAttribute, "AXFullScreen"));
         },
         1, false, false},
        {"no such window answers false", [](FakeDesktop&) {}, 42, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto desktop = twoApplications();
        desktop->addWindow(kEditor, window(1, {0, 0, 300, 300}));
        c.setUp(*desktop);
        EXPECT_EQ(await(AXWindowInventory::toggleFullScreen(desktop, {kEditor, c.window})),
                  c.answer);
        // Looks at window 1 in all rows, so the row asking for window 42 also shows that no other
        // window is changed in its place.
        EXPECT_EQ(desktop->window(1)->fullScreen, c.fullScreenAfter);
    }
}

// A platform whose writes take effect later pays one wait per read-back step,
// not one per window: every window's writes go out before the first read-back,
// and each window is still verified.
TEST(AXWindowInventoryApply, WritesEveryWindowOfAProcessBeforeReadingAnyBack) {
    auto desktop = twoApplications();
    for (std::uint32_t number = 1; number <= 3; ++number) {
        // The starting frames (10, 20 and 30 across, 40 down, 300 by 200) all differ from the
        // targets, so each window really needs a write.
        desktop->addWindow(kEditor, window(number, {double(number) * 10, 40, 300, 200}));
    }
    const auto results =
        await(AXWindowInventory::apply(desktop,
                                       {{{kEditor, 1}, Rect(0, 25, 400, 300), std::nullopt},
                                        {{kEditor, 2}, Rect(400, 25, 400, 300), std::nullopt},
                                        {{kEditor, 3}, Rect(800, 25, 400, 300), true}},
                                       EnhancedUIMode::disableEnable));
    ASSERT_EQ(results.size(), 3u);
    for (const AXMutationResult& result : results) {
        EXPECT_TRUE(result.succeeded()) << *result.errorDescription;
        ASSERT_TRUE(result.frameMutation);
        // One attempt means that the first read-back already matched. A second attempt would write
        // again after reading, and the order checked below would no longer hold.
        EXPECT_EQ(result.frameMutation->attempts, 1);
    }
    // Zero means "not seen yet" for both indexes.
    std::size_t lastFrameWrite = 0, firstReadAfterWrites = 0;
    const auto calls = desktop->calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const bool frame = calls[i].name == "AXPosition" || calls[i].name == "AXSize";
        if (calls[i].kind == FakeCallKind::setAttribute && frame) {
            // This index moves on with each frame write, while the index of the first read-back is
            // set once. Reads of the old frames come before the first write and are passed over
            // because this is still 0.
            lastFrameWrite = i;
        } else if (calls[i].kind == FakeCallKind::copyAttribute && frame && lastFrameWrite != 0 &&
                   firstReadAfterWrites == 0) {
            firstReadAfterWrites = i;
        }
    }
    // With writes at 10 to 15 and the first read at 16, the check holds. Had one window been read
    // back at 12, between the writes, 12 would not exceed 15.
    EXPECT_GT(firstReadAfterWrites, lastFrameWrite);
    EXPECT_TRUE(desktop->window(3)->minimized);
}

// Each process's worker names the windows it is about to write before it
// reads anything of them, so that a platform can answer those reads from the
// listing that came before.
TEST(AXWindowInventoryApply, EachProcessNamesTheWindowsItWritesBeforeItsReads) {
    // The editor's requests deliberately mix a frame change, a minimize-only request and window 9,
    // which does not exist.
    auto desktop = twoApplications();
    desktop->addWindow(kEditor, window(1, {0, 0, 500, 400}));
    desktop->addWindow(kEditor, window(2, {600, 0, 500, 400}));
    desktop->addWindow(kBrowser, window(3, {0, 500, 500, 400}));
    const auto results =
        await(AXWindowInventory::apply(desktop,
                                       {{{kEditor, 2}, Rect(0, 25, 960, 540), std::nullopt},
                                        {{kBrowser, 3}, Rect(960, 25, 960, 540), std::nullopt},
                                        {{kEditor, 1}, std::nullopt, true},
                                        {{kEditor, 9}, Rect(0, 600, 400, 300), std::nullopt}},
                                       EnhancedUIMode::disableEnable));
    ASSERT_EQ(results.size(), 4u);
    const auto ahead = desktop->windowsReadAhead();
    // One announcement per process, not one per request or per window.
    ASSERT_EQ(ahead.size(), 2u);
    const auto calls = desktop->calls();
    // The editor's list follows the order of the requests, 2, 1, 9. It includes the window that is
    // only minimized and the one that turns out not to exist, since the announcement comes before
    // anything is looked up.
    for (const auto& [pid, windows] :
         std::vector<std::pair<std::int32_t, std::vector<std::uint32_t>>>{{kEditor, {2, 1, 9}},
                                                                          {kBrowser, {3}}}) {
        SCOPED_TRACE(pid);
        // Searches by process because the two announcements may come in either order.
        const auto named = std::find_if(ahead.begin(), ahead.end(), [&](const FakeWindowsAhead& a) {
            return a.processIdentifier == pid;
        });
        ASSERT_NE(named, ahead.end());
        EXPECT_EQ(named->windows, windows);
        EXPECT_NE(named->thread, std::this_thread::get_id());
        // Every call through this application's elements comes after, on the
        // same worker.
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Creating the application element and setting its time-out are left out: they prepare
            // the element and read nothing of a window, so they may come before the announcement.
            if (calls[i].element.processIdentifier() == pid &&
                calls[i].kind != FakeCallKind::createApplication &&
                calls[i].kind != FakeCallKind::setTimeout) {
                // callsBefore is the number of calls logged when the windows were named, so it is
                // also the index of the first call after that. With 4, calls 0 to 3 came earlier
                // and index 4 is the first one allowed.
                EXPECT_GE(i, named->callsBefore) << describe(calls[i]);
                EXPECT_EQ(calls[i].thread, named->thread) << describe(calls[i]);
            }
        }
    }
    // Naming them changes nothing of what the batch reads and writes.
    EXPECT_EQ(resultFor(results, 2)->frameMutation->before, Rect(600, 0, 500, 400));
    // Having been named ahead does not hide that the window is missing; its request still fails
    // with the usual text.
    EXPECT_EQ(resultFor(results, 9)->errorDescription, kWindowNoLongerAvailable);
    EXPECT_EQ(desktop->window(3)->frame, Rect(960, 25, 960, 540));
}

// A batch names the listing it was planned from to every process's worker,
// so that the platform may start it from that very reading; a batch that
// names none (every operation but the one that planned from the listing)
// passes none on, and each listing is told apart from the next.
TEST(AXWindowInventoryApply, EachProcessIsToldTheListingTheBatchWasPlannedFrom) {
    auto desktop = twoApplications();
    desktop->addWindow(kEditor, window(1, {0, 0, 500, 400}));
    desktop->addWindow(kBrowser, window(3, {0, 500, 500, 400}));
    // Nothing changes on the desktop between the two listings, so their tokens must differ because
    // they are separate readings and not because the windows do.
    const AXWindowListing first = await(AXWindowInventory::visibleWindowListing(desktop, kBoth));
    const AXWindowListing second = await(AXWindowInventory::visibleWindowListing(desktop, kBoth));
    EXPECT_TRUE(first.token);
    EXPECT_TRUE(second.token);
    EXPECT_NE(first.token, second.token);
    // The same windows as the listing without its token.
    EXPECT_EQ(listed(first.windows),
              listed(await(AXWindowInventory::visibleWindows(desktop, kBoth))));
    struct Case {
        const char* name;
        // A token built with {} names no listing, and it has to arrive at the workers just as
        // empty.
        ListingToken plannedFrom;
    };
    const Case cases[] = {
        {"planned from the first listing", first.token},
        {"planned from the latest listing", second.token},
        {"naming no listing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake keeps its announcements from one row to the next, so each row remembers the
        // count and looks only at what its own batch adds.
        const std::size_t before = desktop->windowsReadAhead().size();
        const auto results =
            await(AXWindowInventory::apply(desktop,
                                           {{{kEditor, 1}, Rect(0, 25, 960, 540), std::nullopt},
                                            {{kBrowser, 3}, Rect(960, 25, 960, 540), std::nullopt}},
                                           EnhancedUIMode::disableEnable, c.plannedFrom));
        ASSERT_EQ(results.size(), 2u);
        const auto ahead = desktop->windowsReadAhead();
        // Both processes have a request in the batch, which adds exactly two announcements.
        ASSERT_EQ(ahead.size(), before + 2);
        for (std::size_t i = before; i < ahead.size(); ++i) {
            // Both workers must get the same token, since the batch as a whole was planned from a
            // single listing.
            EXPECT_EQ(ahead[i].plannedFrom, c.plannedFrom) << ahead[i].processIdentifier;
        }
    }
    // Without the argument, as every other operation applies, none is named.
    const std::size_t before = desktop->windowsReadAhead().size();
    (void)await(AXWindowInventory::apply(desktop,
                                         {{{kEditor, 1}, Rect(0, 0, 500, 400), std::nullopt}},
                                         EnhancedUIMode::disableEnable));
    const auto ahead = desktop->windowsReadAhead();
    // Only the editor has a request this time, so the browser is not announced at all and one
    // entry is added.
    ASSERT_EQ(ahead.size(), before + 1);
    EXPECT_FALSE(ahead.back().plannedFrom);
}

} // namespace
} // namespace marvolan
