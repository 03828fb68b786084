// Faults of the X11 layer that show under load and with hostile clients:
// windows destroyed between the layer's calls, absurd extents, targets smaller
// than the decorations, panels of one process, a server without extensions and
// errors nobody reads. Against the private session of scripts/x11-session
// (the accessibility space equals the root there).
#include "RecordingPlatform.h"
#include "TestClients.h"
#include "ax/AXDockFrameReader.h"
#include "ax/AXHoverDetector.h"
#include "ax/AXWindowInventory.h"
#include "ax/AwaitTask.h"
#include "core/MarvolanLog.h"
#include "platform/x11/X11AXPlatform.h"
#include "platform/x11/X11DisplayService.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace marvolan {
namespace {

using testing::await;
using testing::eventually;
using testing::RecordingPlatform;
using testing::TestWindowProgram;

// A window's frame in a listing, or null when the listing left it out.
Rect frameIn(const std::vector<WindowState>& listed, xcb_window_t window) {
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const WindowState& s) { return s.key.windowID == window; });
    return found == listed.end() ? Rect::null() : found->frame;
}

class WindowFaults : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = XcbConnection::open();
        ASSERT_TRUE(connection) << "no X display";
        desktop = std::make_shared<X11Desktop>(connection);
        x11 =
            std::make_shared<X11AXPlatform>(desktop, std::make_shared<X11DisplayService>(desktop));
        platform = std::make_shared<RecordingPlatform>(x11);
    }

    std::vector<AXMutationResult> apply(std::vector<AXMutationRequest> requests) const {
        return await(
            AXWindowInventory::apply(platform, std::move(requests), EnhancedUIMode::disableEnable));
    }

    void activate(xcb_window_t window) const {
        desktop->connection().sendRootMessage(window, "_NET_ACTIVE_WINDOW",
                                              {2, XCB_CURRENT_TIME, 0, 0, 0});
        desktop->connection().flush();
        ASSERT_TRUE(eventually([&] { return desktop->activeWindow() == window; }));
    }

    // Another client's property, written as a hostile client would.
    void setCardinals(xcb_window_t window, std::string_view name,
                      std::vector<std::uint32_t> values) const {
        XcbConnection& c = desktop->connection();
        xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, c.atom(name), XCB_ATOM_CARDINAL,
                            32, static_cast<std::uint32_t>(values.size()), values.data());
        c.sync();
    }

    Rect visible(xcb_window_t window) const {
        return desktop->visibleFrame(window).value_or(Rect::null());
    }

    // A batch of a window and its sibling: each placed, and each reporting
    // the frame it was moved from; a window closed before its write
    // (`before` nothing) answers that it is gone.
    void expectPlaced(const std::vector<AXMutationResult>& results, xcb_window_t w,
                      std::optional<Rect> before, Rect target, xcb_window_t sibling,
                      Rect siblingBefore, Rect siblingTarget) const {
        ASSERT_EQ(results.size(), 2u);
        const AXMutationResult& moved = results[0].key.windowID == w ? results[0] : results[1];
        const AXMutationResult& other = results[0].key.windowID == w ? results[1] : results[0];
        if (!before) {
            EXPECT_EQ(moved.errorDescription, kWindowNoLongerAvailable);
        } else {
            ASSERT_TRUE(moved.succeeded()) << *moved.errorDescription;
            ASSERT_TRUE(moved.frameMutation);
            EXPECT_EQ(moved.frameMutation->before, *before);
            EXPECT_TRUE(approximatelyEqual(visible(w), target)) << describe(visible(w));
        }
        ASSERT_TRUE(other.succeeded()) << *other.errorDescription;
        ASSERT_TRUE(other.frameMutation);
        EXPECT_EQ(other.frameMutation->before, siblingBefore);
        EXPECT_TRUE(approximatelyEqual(visible(sibling), siblingTarget))
            << describe(visible(sibling));
    }

    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<X11AXPlatform> x11;
    std::shared_ptr<RecordingPlatform> platform;
};

// Undo and Sweep restore "not minimized" on every window they touch: a window
// that is not minimized must not be raised or focused by that.
TEST_F(WindowFaults, RestoringAWindowThatIsNotMinimizedLeavesItAlone) {
    TestWindowProgram first, second;
    const auto a = first.open("a", "100 100 300 200", *desktop);
    const auto b = second.open("b", "200 150 300 200", *desktop);
    activate(a);
    const auto results = apply({{{second.pid(), b}, std::nullopt, false}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
    EXPECT_EQ(desktop->activeWindow(), a);
    EXPECT_EQ(desktop->stackingTopmostFirst().front(), a);
}

// No X11 application has the enhanced-user-interface attribute: moving
// windows again and again says so once, never once per move.
TEST_F(WindowFaults, TheMissingEnhancedInterfaceIsLoggedOnceNotPerMove) {
    const auto mentions = [] {
        std::vector<std::string> found;
        for (const auto& entry : MarvolanLogStore::shared().entries()) {
            if (entry.message.find("AXEnhancedUserInterface") != std::string::npos) {
                found.push_back(entry.message);
            }
        }
        return found;
    };
    const auto before = mentions();
    TestWindowProgram program;
    const auto w = program.open("w", "100 100 300 200", *desktop);
    for (const Rect frame : {Rect(300, 300, 400, 300), Rect(200, 250, 500, 320)}) {
        const auto results = apply({{{program.pid(), w}, frame, std::nullopt}});
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
    }
    auto added = mentions();
    added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(before.size()));
    EXPECT_EQ(added, (std::vector<std::string>{"AXEnhancedUserInterface does not exist on X11: "
                                               "window writes leave it alone"}));
}

// The window is closed between two calls of the layer, wherever the batch is:
// the answer is that it is gone, never a fault of the application.
TEST_F(WindowFaults, WindowClosedBetweenTheLayersCallsIsNoLongerAvailable) {
    struct Case {
        const char* name;
        bool onRead; // else before a write
        std::string_view attribute;
        std::optional<bool> minimized;
    };
    const Case cases[] = {
        {"before its frame is read", true, AXName::position, std::nullopt},
        {"before its size is written", false, AXName::size, std::nullopt},
        {"before it is minimized", false, AXName::minimized, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowProgram program;
        const auto w = program.open("w", "100 100 300 200", *desktop);
        std::atomic<bool> closed = false;
        const std::function<void(const AXUIElement&, std::string_view)> closeOnce =
            [&](const AXUIElement& element, std::string_view attribute) {
                if (element.id() == w && attribute == c.attribute && !closed.exchange(true)) {
                    program.close("w");
                }
            };
        (c.onRead ? platform->beforeRead : platform->beforeWrite) = closeOnce;
        const auto results = apply({{{program.pid(), w}, Rect(300, 300, 400, 300), c.minimized}});
        platform->beforeRead = nullptr;
        platform->beforeWrite = nullptr;
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(closed);
        EXPECT_EQ(results[0].errorDescription, "The window is no longer available.");
    }
}

// The first writes of a batch over several applications go out as one
// sending: each application still gets the answers of its own windows, a
// window closed before its write fails alone, and an application that
// writes nothing (its windows closed before they were read) holds no one
// back.
TEST_F(WindowFaults, OneSendingOfSeveralApplicationsAnswersEachWindowForItself) {
    struct Case {
        const char* name;
        std::vector<std::size_t> closedOnRead;  // before its frame is read
        std::vector<std::size_t> closedOnWrite; // before its frame is written
    };
    // Windows 0 and 1 are the first application's, 2 and 3 the second's.
    const Case cases[] = {
        {"every window placed", {}, {}},
        {"the first application's second window closed before its write", {}, {1}},
        {"the second application's first window closed before its write", {}, {2}},
        {"the second application's windows closed before they were read", {2, 3}, {}},
    };
    const Rect targets[] = {
        {100, 100, 400, 300}, {520, 100, 400, 300}, {100, 440, 400, 300}, {520, 440, 400, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowProgram first, second;
        std::vector<xcb_window_t> windows;
        std::vector<TestWindowProgram*> owners;
        for (std::size_t i = 0; i < 4; ++i) {
            TestWindowProgram& owner = i < 2 ? first : second;
            const std::string name = "w" + std::to_string(i);
            windows.push_back(owner.open(
                name, std::to_string(60 + 90 * i) + " " + std::to_string(80 + 70 * i) + " 300 200",
                *desktop));
            owners.push_back(&owner);
        }
        std::mutex closing;
        std::vector<bool> closed(windows.size(), false);
        const auto closeOn = [&](const std::vector<std::size_t>& which) {
            return [&, which](const AXUIElement& element, std::string_view) {
                for (const std::size_t i : which) {
                    std::lock_guard lock(closing);
                    if (element.id() == windows[i] && !closed[i]) {
                        closed[i] = true;
                        owners[i]->close("w" + std::to_string(i));
                    }
                }
            };
        };
        platform->beforeRead = closeOn(c.closedOnRead);
        platform->beforeWrite = closeOn(c.closedOnWrite);
        std::vector<AXMutationRequest> requests;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            requests.push_back({{owners[i]->pid(), windows[i]}, targets[i], std::optional<bool>{}});
        }
        const auto results = apply(requests);
        platform->beforeRead = nullptr;
        platform->beforeWrite = nullptr;
        ASSERT_EQ(results.size(), windows.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            SCOPED_TRACE(i);
            // The applications' answers come in the order they finished.
            const auto result =
                std::find_if(results.begin(), results.end(), [&](const AXMutationResult& r) {
                    return r.key.windowID == windows[i];
                });
            ASSERT_NE(result, results.end());
            if (closed[i]) {
                EXPECT_EQ(result->errorDescription, "The window is no longer available.");
                continue;
            }
            ASSERT_TRUE(result->succeeded()) << result->errorDescription.value_or("");
            ASSERT_TRUE(result->frameMutation);
            EXPECT_TRUE(approximatelyEqual(result->frameMutation->actual, targets[i]))
                << describe(result->frameMutation->actual);
            EXPECT_TRUE(approximatelyEqual(visible(windows[i]), targets[i]))
                << describe(visible(windows[i]));
        }
        for (const std::size_t i : c.closedOnRead) {
            EXPECT_TRUE(closed[i]) << i;
        }
        for (const std::size_t i : c.closedOnWrite) {
            EXPECT_TRUE(closed[i]) << i;
        }
    }
}

// A batch right after a listing starts from what the listing read only while
// the server tells of no change: a window moved, resized, maximized or closed
// by another client in between is read again, so that the batch reports the
// frame it found and still puts the window in place. Its sibling in the same
// batch, left alone, is placed as well.
TEST_F(WindowFaults, ABatchAfterAListingReadsAgainWhatAnotherClientChangedInBetween) {
    struct Case {
        const char* name;
        std::vector<std::string> wmctrl; // what another client asks of the manager
        bool close;
        // Whether the change shows in both the width and the height: a
        // manager may carry a maximize out one direction at a time (fluxbox),
        // and the first step alone is not yet what the batch then finds.
        bool bothWays = false;
    };
    const Case cases[] = {
        {"nothing in between", {}, false},
        {"moved", {"-e", "0,420,380,300,200"}, false},
        {"resized", {"-e", "0,-1,-1,360,260"}, false},
        {"maximized", {"-b", "add,maximized_vert,maximized_horz"}, false, true},
        {"closed", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowProgram program;
        const auto w = program.open("w", "100 100 300 200", *desktop);
        const auto sibling = program.open("s", "150 450 300 200", *desktop);
        const std::vector<xcb_window_t> both = {w, sibling};
        // Once the manager is done with the new windows, a listing serves
        // the batch after it, also where the manager holds a client in a
        // window of its own inside the frame (icewm).
        std::vector<WindowState> listed;
        ASSERT_TRUE(eventually([&] {
            listed = await(
                AXWindowInventory::visibleWindows(platform, {{program.pid(), "org.example.test"}}));
            return desktop->unchangedWindowFacts(program.pid(), both).has_value();
        }));
        const auto frameListed = [&](xcb_window_t window) { return frameIn(listed, window); };
        ASSERT_FALSE(frameListed(w).isNull());
        ASSERT_FALSE(frameListed(sibling).isNull());
        if (c.close) {
            program.close("w");
            ASSERT_TRUE(eventually([&] { return !desktop->exists(w); }));
        } else if (!c.wmctrl.empty()) {
            std::vector<std::string> command = {"wmctrl", "-i", "-r", std::to_string(w)};
            command.insert(command.end(), c.wmctrl.begin(), c.wmctrl.end());
            ASSERT_EQ(testing::runProgram(command), 0);
            ASSERT_TRUE(eventually([&] {
                const Rect now = visible(w);
                const Rect before = frameListed(w);
                return c.bothWays ? now.width() != before.width() && now.height() != before.height()
                                  : now != before;
            }));
            // Whatever else the manager makes of it comes before its answer.
            desktop->roundTripToWindowManager(std::chrono::seconds(2));
        }
        // The change has come in: the listing no longer serves.
        EXPECT_EQ(desktop->unchangedWindowFacts(program.pid(), both).has_value(),
                  c.wmctrl.empty() && !c.close);
        const Rect found = c.close ? Rect::null() : visible(w);
        const Rect target(700, 150, 400, 300);
        const Rect siblingTarget(700, 500, 400, 300);
        const auto results = apply({{{program.pid(), w}, target, std::nullopt},
                                    {{program.pid(), sibling}, siblingTarget, std::nullopt}});
        expectPlaced(results, w, c.close ? std::nullopt : std::optional<Rect>(found), target,
                     sibling, frameListed(sibling), siblingTarget);
    }
}

// A batch planned from a listing names it and starts from what that listing
// read of its windows without asking the server again: nothing goes over the
// event stream's connection before its first write. A batch that names no
// listing (every operation but the Deal) makes that round trip first. A
// change that came in since (another client moved the window, and its event
// has been read) or a write of the program's own makes even the named
// listing's batch read the window again: it reports the frame it found. The
// sibling left alone is served from the listing either way.
TEST_F(WindowFaults, ABatchPlannedFromItsListingStartsFromItUntilAChangeOrAWriteCameIn) {
    enum class Between { nothing, movedByAnotherClient, writtenByTheProgram };
    struct Case {
        const char* name;
        bool named; // the batch names the listing it was planned from
        Between between;
    };
    const Case cases[] = {
        {"named, nothing in between", true, Between::nothing},
        {"not named, nothing in between", false, Between::nothing},
        {"named, moved by another client", true, Between::movedByAnotherClient},
        {"not named, moved by another client", false, Between::movedByAnotherClient},
        {"named, written by the program", true, Between::writtenByTheProgram},
    };
    const std::shared_ptr<XcbEventStream> stream = desktop->connection().events();
    ASSERT_TRUE(stream);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowProgram program;
        const auto w = program.open("w", "100 100 300 200", *desktop);
        const auto sibling = program.open("s", "150 450 300 200", *desktop);
        const std::vector<xcb_window_t> both = {w, sibling};
        // Once the manager is done with the new windows, the listing keeps
        // both of them.
        AXWindowListing listing;
        ASSERT_TRUE(eventually([&] {
            listing = await(AXWindowInventory::visibleWindowListing(
                platform, {{program.pid(), "org.example.test"}}));
            return desktop->unchangedWindowFacts(program.pid(), both).has_value();
        }));
        ASSERT_TRUE(listing.token);
        const auto frameListed = [&](xcb_window_t window) {
            return frameIn(listing.windows, window);
        };
        ASSERT_FALSE(frameListed(w).isNull());
        ASSERT_FALSE(frameListed(sibling).isNull());
        if (c.between == Between::movedByAnotherClient) {
            ASSERT_EQ(testing::runProgram(
                          {"wmctrl", "-i", "-r", std::to_string(w), "-e", "0,420,380,300,200"}),
                      0);
            ASSERT_TRUE(eventually([&] { return visible(w) != frameListed(w); }));
            desktop->roundTripToWindowManager(std::chrono::seconds(2));
        } else if (c.between == Between::writtenByTheProgram) {
            ASSERT_TRUE(desktop->requestGeometry(w, Point{420, 380}, std::nullopt));
            ASSERT_TRUE(desktop->waitForWindowManager(w, std::chrono::seconds(2)));
            ASSERT_TRUE(eventually([&] { return visible(w) != frameListed(w); }));
        }
        // Whatever came in has been read from the event stream.
        stream->sync();
        const Rect found = visible(w);
        std::mutex lock;
        std::optional<std::uint64_t> atFirstWrite;
        const std::uint64_t atStart = stream->connection().requestsSent();
        platform->beforeWrite = [&](const AXUIElement&, std::string_view) {
            std::lock_guard guard(lock);
            if (!atFirstWrite) {
                atFirstWrite = stream->connection().requestsSent();
            }
        };
        const Rect target(700, 150, 400, 300);
        const Rect siblingTarget(700, 500, 400, 300);
        const auto results = await(AXWindowInventory::apply(
            platform,
            {{{program.pid(), w}, target, std::nullopt},
             {{program.pid(), sibling}, siblingTarget, std::nullopt}},
            EnhancedUIMode::disableEnable, c.named ? listing.token : ListingToken{}));
        platform->beforeWrite = nullptr;
        {
            std::lock_guard guard(lock);
            ASSERT_TRUE(atFirstWrite);
            EXPECT_EQ(*atFirstWrite > atStart, !(c.named && c.between == Between::nothing));
        }
        expectPlaced(results, w, found, target, sibling, frameListed(sibling), siblingTarget);
    }
}

TEST_F(WindowFaults, EveryCallOnADestroyedWindowAnswersInvalidElement) {
    TestWindowProgram program;
    const auto w = program.open("w", "100 100 300 200", *desktop);
    const AXUIElement window(AXElementKind::window, program.pid(), w);
    const AXUIElement button = window.derive(AXElementKind::titleBarButton, program.pid(), w,
                                             std::string(AXName::minimizeButton));
    program.close("w");
    for (const std::string_view attribute :
         {AXName::position, AXName::size, AXName::minimized, AXName::fullScreen, AXName::role,
          AXName::subrole, AXName::title, AXName::minimizeButton, AXName::enabled}) {
        SCOPED_TRACE(attribute);
        AXAttributeValue value;
        bool settable = true;
        EXPECT_EQ(x11->copyAttributeValue(window, attribute, value), AXError::invalidUIElement);
        EXPECT_EQ(x11->isAttributeSettable(window, attribute, settable), AXError::invalidUIElement);
        EXPECT_EQ(x11->copyAttributeValue(button, attribute, value), AXError::invalidUIElement);
    }
    EXPECT_EQ(x11->setAttributeValue(window, AXName::minimized, AXAttributeValue(false)),
              AXError::invalidUIElement);
    EXPECT_EQ(x11->setAttributeValue(window, AXName::position,
                                     AXAttributeValue(AXValue::point({10, 10}))),
              AXError::invalidUIElement);
    EXPECT_EQ(x11->performAction(button, AXName::press), AXError::invalidUIElement);
}

// Smaller than the manager's frame: the window becomes as small as the frame
// lets it, and the result shows the frame it took instead of blaming the app.
TEST_F(WindowFaults, TargetSmallerThanTheDecorationsGetsTheSmallestWindow) {
    TestWindowProgram program;
    const auto w = program.open("w", "100 100 400 300", *desktop);
    const FrameExtents f = desktop->frameExtents(w);
    ASSERT_GT(f.top, 0);
    const Rect target(200, 200, 2, 2);
    const auto results = apply({{{program.pid(), w}, target, std::nullopt}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].succeeded()) << results[0].errorDescription.value_or("");
    ASSERT_TRUE(results[0].frameMutation);
    const Rect actual = results[0].frameMutation->actual;
    EXPECT_EQ(actual, visible(w));
    EXPECT_LT(actual.width(), 400);
    EXPECT_LT(actual.height(), 300);
}

TEST_F(WindowFaults, ClientShadowsThatLeaveNoWindowAreIgnored) {
    TestWindowProgram program;
    const auto w = program.open("w", "100 100 300 200", *desktop);
    const Rect outer = *desktop->outerFrame(w);
    struct Case {
        const char* name;
        std::vector<std::uint32_t> extents; // left, right, top, bottom
        FrameExtents expected;
    };
    const Case cases[] = {
        {"a shadow the window holds", {10, 10, 0, 20}, {10, 10, 0, 20}},
        {"far above the window", {0, 0, 40000, 0}, {}},
        {"top and bottom together taller than it", {0, 0, 120, 90}, {}},
        {"wider than it", {4000000000u, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCardinals(w, "_GTK_FRAME_EXTENTS", c.extents);
        EXPECT_EQ(desktop->clientSideExtents(w), c.expected);
    }
    // Ignored, they move nothing: the window lands where it was asked to.
    const Rect target(400, 300, outer.width(), outer.height());
    ASSERT_TRUE(desktop->requestGeometry(w, target.origin, target.size));
    ASSERT_TRUE(desktop->waitForWindowManager(w, std::chrono::milliseconds(1000)));
    EXPECT_EQ(visible(w), target);
}

TEST_F(WindowFaults, ManagerFrameExtentsAreClampedToTheWindow) {
    TestWindowProgram program;
    const auto w = program.open("w", "100 100 300 200", *desktop);
    setCardinals(w, "_NET_FRAME_EXTENTS", {50000, 3, 4000000000u, 4});
    EXPECT_EQ(desktop->frameExtents(w), (FrameExtents{300, 3, 200, 4}));
}

// One process with a top bar and a bottom panel: the panel with the bottom
// strut is the Dock, whichever the process mapped last.
TEST_F(WindowFaults, DockFrameIsThePanelChosenAsTheDock) {
    TestWindowProgram panels;
    panels.open("bottom", "0 1400 1280 40 type=dock strut=0,0,0,40", *desktop);
    panels.open("top", "0 0 1280 30 type=dock strut=0,0,30,0", *desktop);
    EXPECT_EQ(AXDockFrameReader::frame(*platform), Rect(0, 1400, 1280, 40));
}

// The manager draws no title bar on a window that decorates itself: there is
// no button to hover, so none is guessed either.
TEST_F(WindowFaults, NoEstimatedButtonWithoutTheManagersTitleBar) {
    TestWindowProgram program;
    const auto w = program.open("w", "400 400 420 330 csd=10,10,0,20", *desktop);
    ASSERT_EQ(desktop->frameExtents(w), FrameExtents{});
    const Rect frame = visible(w);
    // Where the estimate for a window without button elements lies.
    const Point estimate(frame.minX() + 31, frame.minY() + 12);
    EXPECT_EQ(await(AXHoverDetector::minimizeButton(platform, estimate)), std::nullopt);
}

// Requests nobody checks (to windows that are gone) leave their errors on the
// shared connection; they must not pile up there for the life of the process.
TEST_F(WindowFaults, ErrorsOfUncheckedRequestsDoNotPileUp) {
    TestWindowProgram program;
    const auto w = program.open("w", "100 100 300 200", *desktop);
    program.close("w");
    for (int i = 0; i < 50; ++i) {
        desktop->title(w);
        desktop->clientGeometry(w);
        desktop->connection().sendRootMessage(w, "_NET_ACTIVE_WINDOW", {2, 0, 0, 0, 0});
        xcb_map_window(desktop->connection().raw(), w);
    }
    desktop->connection().flush();
    desktop->connection().sync();
    desktop->title(w);
    int queued = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(desktop->connection().raw())) {
        std::free(event);
        ++queued;
    }
    EXPECT_EQ(queued, 0);
}

// Many windows are read in one pass: one that is gone by then, with its
// client, is told apart without costing the others their process or title,
// and a title kept only in the older property is still read.
TEST_F(WindowFaults, AWindowGoneBeforeABatchedReadingLeavesTheOthersWhole) {
    TestWindowProgram first, killed, last;
    const auto a = first.open("a", "100 100 300 200 title=first oldtitle", *desktop);
    const auto g = killed.open("g", "150 150 300 200 title=killed", *desktop);
    const auto b = last.open("b", "200 200 300 200 title=last", *desktop);
    killed.kill(SIGKILL);
    ASSERT_TRUE(eventually([&] { return !desktop->exists(g); }));

    const auto summaries = desktop->summaries({a, g, b});
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_TRUE(summaries[0].exists);
    EXPECT_EQ(summaries[0].processIdentifier, first.pid());
    EXPECT_FALSE(summaries[1].exists);
    EXPECT_EQ(summaries[1].processIdentifier, std::nullopt);
    EXPECT_EQ(summaries[1].visibleFrame, std::nullopt);
    EXPECT_TRUE(summaries[2].exists);
    EXPECT_EQ(summaries[2].processIdentifier, last.pid());
    XcbConnection& x = desktop->connection();
    for (const auto& [window, expectedGone] : {std::pair{a, false}, {g, true}}) {
        bool gone = !expectedGone;
        (void)x.property(x.requestProperty(window, x.atom("WM_STATE"), 8), &gone);
        EXPECT_EQ(gone, expectedGone) << window;
    }

    const auto listed = await(AXWindowInventory::visibleWindows(
        platform, {{first.pid(), "first"}, {killed.pid(), "killed"}, {last.pid(), "last"}}));
    std::map<xcb_window_t, std::pair<std::int32_t, std::string>> found;
    for (const WindowState& window : listed) {
        found[window.key.windowID] = {window.key.processIdentifier, window.title};
    }
    const std::map<xcb_window_t, std::pair<std::int32_t, std::string>> expected = {
        {a, {first.pid(), "first"}}, {b, {last.pid(), "last"}}};
    EXPECT_EQ(found, expected);
}

// Listings keep the windows' properties and places from one to the next:
// each change another client or the manager makes in between shows in the
// next listing, and a destroyed window leaves what is kept.
TEST_F(WindowFaults, AListingSeesEveryChangeOfAWindowSinceTheLastOne) {
    XcbConnection& x = desktop->connection();
    struct Case {
        const char* name;
        std::function<void(xcb_window_t)> change;
        // Of the window in the listing after the change, when listed.
        std::function<void(const WindowState* before, const WindowState* after)> check;
    };
    const Case cases[] = {
        {"a new title",
         [&](xcb_window_t w) {
             const std::string_view title = "renamed";
             xcb_change_property(x.raw(), XCB_PROP_MODE_REPLACE, w, x.atom("_NET_WM_NAME"),
                                 x.atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()),
                                 title.data());
             x.sync();
         },
         [](const WindowState*, const WindowState* after) {
             ASSERT_TRUE(after);
             EXPECT_EQ(after->title, "renamed");
         }},
        {"minimized by the manager",
         [&](xcb_window_t w) {
             ASSERT_TRUE(desktop->setMinimized(w, true, std::chrono::seconds(5)));
         },
         [](const WindowState*, const WindowState* after) { EXPECT_FALSE(after); }},
        {"a dock now",
         [&](xcb_window_t w) {
             const xcb_atom_t dock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
             xcb_change_property(x.raw(), XCB_PROP_MODE_REPLACE, w, x.atom("_NET_WM_WINDOW_TYPE"),
                                 XCB_ATOM_ATOM, 32, 1, &dock);
             x.sync();
         },
         [](const WindowState*, const WindowState* after) { EXPECT_FALSE(after); }},
        {"a fixed size",
         [&](xcb_window_t w) {
             std::vector<std::uint32_t> hints(18, 0);
             hints[0] = 16 | 32; // minimum and maximum
             hints[5] = hints[7] = 300;
             hints[6] = hints[8] = 200;
             setCardinals(w, "WM_NORMAL_HINTS", hints);
         },
         [](const WindowState* before, const WindowState* after) {
             ASSERT_TRUE(before && after);
             EXPECT_TRUE(before->isResizable);
             EXPECT_FALSE(after->isResizable);
         }},
        {"moved and resized by the manager",
         [&](xcb_window_t w) {
             const auto at = desktop->visibleFrame(w);
             ASSERT_TRUE(at);
             ASSERT_TRUE(desktop->requestGeometry(w, Point{at->minX() + 37, at->minY() + 23},
                                                  Size{at->width() + 30, at->height() + 20}));
         },
         [](const WindowState* before, const WindowState* after) {
             ASSERT_TRUE(before && after);
             EXPECT_EQ(after->frame, Rect(before->frame.minX() + 37, before->frame.minY() + 23,
                                          before->frame.width() + 30, before->frame.height() + 20));
         }},
        {"a shadow the client draws",
         [&](xcb_window_t w) {
             setCardinals(w, "_GTK_FRAME_EXTENTS", {10, 10, 10, 10});
         },
         [](const WindowState* before, const WindowState* after) {
             ASSERT_TRUE(before && after);
             EXPECT_EQ(after->frame, Rect(before->frame.minX() + 10, before->frame.minY() + 10,
                                          before->frame.width() - 20, before->frame.height() - 20));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowProgram program;
        const auto w = program.open("w", "100 100 300 200 title=named", *desktop);
        const auto list = [&] {
            return await(AXWindowInventory::visibleWindows(platform, {{program.pid(), "app"}}));
        };
        const auto find = [&](const std::vector<WindowState>& states) -> const WindowState* {
            const auto found =
                std::find_if(states.begin(), states.end(),
                             [&](const WindowState& s) { return s.key.windowID == w; });
            return found == states.end() ? nullptr : &*found;
        };
        // The first listing watches the window, the second keeps its
        // parent and place, the third takes them from what was kept.
        list();
        list();
        const auto before = list();
        ASSERT_TRUE(find(before));
        EXPECT_EQ(find(before)->title, "named");
        ASSERT_TRUE(x.watchesProperties(w));
        c.change(w);
        const auto after = list();
        c.check(find(before), find(after));
    }

    TestWindowProgram program;
    const auto w = program.open("w", "100 100 300 200", *desktop);
    (void)desktop->summaries({w});
    ASSERT_TRUE(x.watchesProperties(w));
    program.close("w");
    ASSERT_TRUE(eventually([&] { return !desktop->exists(w); }));
    (void)desktop->summaries({w});
    EXPECT_FALSE(x.watchesProperties(w));
}

// A server of the test's own, where the test plays the manager's part: it
// makes the frames and publishes the stacking list.
class PlayedManager : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string number = server_.readLine();
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        const std::string display = ":" + number;
        manager = XcbConnection::open(display.c_str());
        ASSERT_TRUE(manager);
        connection = XcbConnection::open(display.c_str());
        ASSERT_TRUE(connection);
    }

    // A mapped window of 300 x 200.
    xcb_window_t create(xcb_window_t parent, std::int16_t x = 0, std::int16_t y = 0) {
        const xcb_window_t window = xcb_generate_id(manager->raw());
        xcb_create_window(manager->raw(), XCB_COPY_FROM_PARENT, window, parent, x, y, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(manager->raw(), window);
        return window;
    }
    void listClients(const std::vector<xcb_window_t>& bottomFirst) {
        xcb_change_property(manager->raw(), XCB_PROP_MODE_REPLACE, manager->root(),
                            manager->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(bottomFirst.size()), bottomFirst.data());
        manager->sync();
    }

private:
    testing::ChildProcess server_{
        {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, true};

protected:
    std::shared_ptr<XcbConnection> manager;    // the test's part
    std::shared_ptr<XcbConnection> connection; // the program's
};

// A client's parent, kept between listings, goes when the client is
// reparented: the order then follows its new top-level window. On a server
// of the test's own, where the test plays the manager's part (frames and the
// stacking list).
TEST_F(PlayedManager, AReparentedClientStacksWithItsNewTopLevel) {
    // Frames are stacked in the order they are made, the first at the bottom.
    const xcb_window_t lower = create(manager->root());
    const xcb_window_t middle = create(manager->root());
    const xcb_window_t upper = create(manager->root());
    const xcb_window_t moved = create(lower);
    const xcb_window_t staying = create(middle);
    listClients({moved, staying});
    const X11Desktop desktop(connection);
    const auto order = [&] {
        std::vector<xcb_window_t> windows;
        for (const WindowSummary& summary : desktop.stackedSummaries()) {
            windows.push_back(summary.window);
        }
        return windows;
    };
    // The first listing watches the clients, the second keeps their parents
    // and the third takes them from the cache.
    for (int listing = 0; listing < 3; ++listing) {
        EXPECT_EQ(order(), (std::vector<xcb_window_t>{staying, moved}));
    }
    xcb_reparent_window(manager->raw(), moved, upper, 0, 0);
    manager->sync();
    EXPECT_EQ(order(), (std::vector<xcb_window_t>{moved, staying}));
}

// The root's client list and current desktop, kept between listings, follow
// every change the manager makes of them, and the root's children their
// stacking: the next listing shows the windows of the list and the desktop,
// topmost first, as they are then. On a server of the test's own, where the
// test plays the manager's part.
TEST_F(PlayedManager, AListingSeesTheClientListAndTheDesktopTheManagerSetsSinceTheLastOne) {
    xcb_connection_t* m = manager->raw();
    const auto setDesktop = [&](xcb_window_t window, const char* name, std::uint32_t desktop) {
        xcb_change_property(m, XCB_PROP_MODE_REPLACE, window, manager->atom(name),
                            XCB_ATOM_CARDINAL, 32, 1, &desktop);
    };
    const X11Desktop desktop(connection);
    const auto listed = [&] {
        std::vector<xcb_window_t> windows;
        for (const auto& [window, facts] : desktop.applicationWindowFacts({getpid()})) {
            windows.push_back(window);
        }
        return windows;
    };
    // The listed client and another one, each in a frame of its own, the
    // other's above; both on desktop 0, which is shown.
    struct Windows {
        xcb_window_t frame, client, otherFrame, other;
    };
    struct Case {
        const char* name;
        std::function<void(const Windows& w)> change;
        // What shows after it, topmost first: 'c' the client, 'o' the other.
        std::string expected;
    };
    const Case cases[] = {
        {"nothing", [](const Windows&) {}, "c"},
        {"another client listed",
         [&](const Windows& w) {
             listClients({w.client, w.other});
         },
         "oc"},
        {"another client listed, its frame lowered",
         [&](const Windows& w) {
             listClients({w.other, w.client});
             const std::uint32_t below = XCB_STACK_MODE_BELOW;
             xcb_configure_window(m, w.otherFrame, XCB_CONFIG_WINDOW_STACK_MODE, &below);
         },
         "co"},
        {"left the list", [&](const Windows&) { listClients({}); }, ""},
        {"another desktop shown",
         [&](const Windows&) { setDesktop(manager->root(), "_NET_CURRENT_DESKTOP", 1); }, ""},
        {"moved to another desktop, which is shown",
         [&](const Windows& w) {
             setDesktop(w.client, "_NET_WM_DESKTOP", 1);
             setDesktop(manager->root(), "_NET_CURRENT_DESKTOP", 1);
         },
         "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDesktop(manager->root(), "_NET_CURRENT_DESKTOP", 0);
        Windows w{};
        w.frame = create(manager->root(), 100, 100);
        w.client = create(w.frame, 5, 20);
        w.otherFrame = create(manager->root(), 500, 300);
        w.other = create(w.otherFrame, 5, 20);
        setDesktop(w.client, "_NET_WM_DESKTOP", 0);
        setDesktop(w.other, "_NET_WM_DESKTOP", 0);
        listClients({w.client});
        // The first listing starts watching the root and the windows, the
        // next ones take what the first kept.
        for (int listing = 0; listing < 3; ++listing) {
            ASSERT_EQ(listed(), std::vector<xcb_window_t>{w.client});
        }
        c.change(w);
        manager->sync();
        std::vector<xcb_window_t> expected;
        for (const char which : c.expected) {
            expected.push_back(which == 'c' ? w.client : w.other);
        }
        EXPECT_EQ(listed(), expected);
        for (const xcb_window_t window : {w.client, w.frame, w.other, w.otherFrame}) {
            xcb_destroy_window(m, window);
        }
        listClients({});
    }
}

// A client's place and map state, kept between listings, follow every change
// of the client and of the frame holding it, also the frame's own moves,
// which tell the client nothing, and borders, and of every window between a
// client held deeper and the root; but not events another client only sent. On a server of the
// test's own, where the test plays the manager's part.
TEST_F(PlayedManager, AClientsKeptPlaceFollowsItsFrame) {
    xcb_connection_t* m = manager->raw();
    const auto move = [&](xcb_window_t window, std::uint32_t x, std::uint32_t y) {
        const std::uint32_t values[] = {x, y};
        xcb_configure_window(m, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    };
    const auto setBorder = [&](xcb_window_t window, std::uint32_t width) {
        xcb_configure_window(m, window, XCB_CONFIG_WINDOW_BORDER_WIDTH, &width);
    };
    // What any client can send to a window's watchers, as if the server told it.
    const auto forge = [&](xcb_window_t window, const auto& event) {
        char wire[32] = {};
        static_assert(sizeof event <= sizeof wire);
        std::memcpy(wire, &event, sizeof event);
        xcb_send_event(m, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, wire);
    };
    // A client in a frame, a frame in another frame (held two levels deep),
    // and a spare frame.
    const xcb_window_t frame = create(manager->root(), 100, 100);
    const xcb_window_t spare = create(manager->root(), 600, 400);
    const xcb_window_t outer = create(manager->root(), 50, 500);
    const xcb_window_t inner = create(outer, 4, 4);
    const xcb_window_t client = create(frame, 5, 20);
    const xcb_window_t deep = create(inner, 1, 1);
    listClients({client, deep});
    const X11Desktop desktop(connection);
    const auto summaryOf = [&](xcb_window_t window) {
        for (const WindowSummary& summary : desktop.stackedSummaries()) {
            if (summary.window == window) {
                return summary;
            }
        }
        return WindowSummary{};
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        xcb_window_t window;
        bool viewable;
        Rect frame;
    };
    const Step steps[] = {
        {"as made", [] {}, client, true, Rect(105, 120, 300, 200)},
        {"its frame moved", [&] { move(frame, 200, 150); }, client, true, Rect(205, 170, 300, 200)},
        {"moved in its frame", [&] { move(client, 8, 30); }, client, true,
         Rect(208, 180, 300, 200)},
        {"resized",
         [&] {
             const std::uint32_t size[] = {320, 240};
             xcb_configure_window(m, client, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                  size);
         },
         client, true, Rect(208, 180, 320, 240)},
        {"its frame unmapped", [&] { xcb_unmap_window(m, frame); }, client, false,
         Rect(208, 180, 320, 240)},
        {"its frame mapped again", [&] { xcb_map_window(m, frame); }, client, true,
         Rect(208, 180, 320, 240)},
        {"put in another frame", [&] { xcb_reparent_window(m, client, spare, 2, 3); }, client, true,
         Rect(602, 403, 320, 240)},
        {"the other frame moved", [&] { move(spare, 500, 300); }, client, true,
         Rect(502, 303, 320, 240)},
        {"events another client sent",
         [&] {
             xcb_unmap_notify_event_t unmap{};
             unmap.response_type = XCB_UNMAP_NOTIFY;
             unmap.event = unmap.window = client;
             forge(client, unmap);
             xcb_gravity_notify_event_t gravity{};
             gravity.response_type = XCB_GRAVITY_NOTIFY;
             gravity.event = gravity.window = spare;
             forge(spare, gravity);
         },
         client, true, Rect(502, 303, 320, 240)},
        {"bordered, its frame too",
         [&] {
             setBorder(spare, 1);
             setBorder(client, 2);
         },
         client, true, Rect(505, 306, 320, 240)},
        {"put straight below the root",
         [&] { xcb_reparent_window(m, client, manager->root(), 40, 50); }, client, true,
         Rect(42, 52, 320, 240)},
        {"moved below the root", [&] { move(client, 70, 80); }, client, true,
         Rect(72, 82, 320, 240)},
        {"unmapped below the root", [&] { xcb_unmap_window(m, client); }, client, false,
         Rect(72, 82, 320, 240)},
        {"two levels deep, the outer frame moved", [&] { move(outer, 60, 510); }, deep, true,
         Rect(65, 515, 300, 200)},
        {"two levels deep, the inner frame moved", [&] { move(inner, 10, 12); }, deep, true,
         Rect(71, 523, 300, 200)},
        {"two levels deep, the inner frame unmapped", [&] { xcb_unmap_window(m, inner); }, deep,
         false, Rect(71, 523, 300, 200)},
        {"two levels deep, the inner frame mapped again", [&] { xcb_map_window(m, inner); }, deep,
         true, Rect(71, 523, 300, 200)},
        {"two levels deep, the inner frame put in another frame",
         [&] { xcb_reparent_window(m, inner, spare, 3, 4); }, deep, true, Rect(505, 306, 300, 200)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        manager->sync();
        // The first listing after a change reads it; the next ones take what
        // the first kept, until the next change.
        for (int listing = 0; listing < 3; ++listing) {
            const WindowSummary summary = summaryOf(step.window);
            EXPECT_TRUE(summary.exists);
            EXPECT_EQ(summary.viewable, step.viewable);
            EXPECT_EQ(summary.visibleFrame, step.frame);
        }
    }
}

// What a listing read of a window serves the frame writes that follow it,
// until the server tells of a change of anything they depend on (place, map
// state, parent, decorations, states, allowed actions, size hints, desktop)
// or the program writes the window: then it is read again. A new title or a
// new window of the process changes nothing a write depends on. The client
// sits in its frame, or in a window of its own inside the frame (as icewm
// holds clients), whose moves, map changes and reparenting count as the
// frame's do. Writes planned from that very listing take it with what the
// events read so far tell, without a round trip; the same change or write
// makes them read again. Writes planned from an older listing, or from none,
// make the round trip first. On a server of the test's own, where the test
// plays the manager's part.
TEST_F(PlayedManager, AListingServesTheWritesAfterItUntilTheServerTellsOfAChange) {
    xcb_connection_t* m = manager->raw();
    X11Desktop desktop(connection);
    const auto set = [&](xcb_window_t window, const char* name, xcb_atom_t type,
                         std::vector<std::uint32_t> values) {
        xcb_change_property(m, XCB_PROP_MODE_REPLACE, window, manager->atom(name), type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
    };
    const auto move = [&](xcb_window_t window, std::uint32_t x, std::uint32_t y) {
        const std::uint32_t values[] = {x, y};
        xcb_configure_window(m, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    };
    // A client and the windows holding it.
    struct Held {
        xcb_window_t frame;  // straight below the root
        xcb_window_t parent; // the client's: the frame, or a window inside it
        xcb_window_t client;
    };
    struct Case {
        const char* name;
        std::function<void(const Held& held)> change;
        bool serves;
    };
    const Case cases[] = {
        {"nothing", [](const Held&) {}, true},
        {"a new title",
         [&](const Held& held) {
             const std::string title = "renamed";
             xcb_change_property(m, XCB_PROP_MODE_REPLACE, held.client,
                                 manager->atom("_NET_WM_NAME"), manager->atom("UTF8_STRING"), 8,
                                 static_cast<std::uint32_t>(title.size()), title.data());
         },
         true},
        {"another window of the process",
         [&](const Held& held) {
             listClients({held.client, create(held.frame, 50, 60)});
         },
         true},
        {"its frame moved", [&](const Held& held) { move(held.frame, 300, 200); }, false},
        {"its parent moved", [&](const Held& held) { move(held.parent, 9, 24); }, false},
        {"moved in its parent", [&](const Held& held) { move(held.client, 8, 30); }, false},
        {"resized",
         [&](const Held& held) {
             const std::uint32_t size[] = {320, 240};
             xcb_configure_window(m, held.client,
                                  XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
         },
         false},
        {"its frame unmapped", [&](const Held& held) { xcb_unmap_window(m, held.frame); }, false},
        {"its parent unmapped", [&](const Held& held) { xcb_unmap_window(m, held.parent); }, false},
        {"put straight below the root",
         [&](const Held& held) { xcb_reparent_window(m, held.client, manager->root(), 40, 50); },
         false},
        // Where the parent is the frame, the frame itself goes into another
        // window.
        {"its parent put in another frame",
         [&](const Held& held) {
             xcb_reparent_window(m, held.parent, create(manager->root(), 400, 300), 5, 20);
         },
         false},
        {"destroyed", [&](const Held& held) { xcb_destroy_window(m, held.client); }, false},
        {"new decorations",
         [&](const Held& held) {
             set(held.client, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {2, 2, 24, 2});
         },
         false},
        {"maximized",
         [&](const Held& held) {
             set(held.client, "_NET_WM_STATE", XCB_ATOM_ATOM,
                 {manager->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                  manager->atom("_NET_WM_STATE_MAXIMIZED_HORZ")});
         },
         false},
        {"no longer movable",
         [&](const Held& held) {
             set(held.client, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM,
                 {manager->atom("_NET_WM_ACTION_RESIZE")});
         },
         false},
        {"a fixed size",
         [&](const Held& held) {
             std::vector<std::uint32_t> hints(18, 0);
             hints[0] = 16 | 32; // minimum and maximum size
             hints[5] = hints[7] = 300;
             hints[6] = hints[8] = 200;
             set(held.client, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, hints);
         },
         false},
        {"on another desktop",
         [&](const Held& held) { set(held.client, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, {1}); },
         false},
        // A write the manager holds shows in no event: the program's own
        // record of it tells.
        {"written by the program",
         [&](const Held& held) {
             const std::uint32_t redirect[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
             xcb_change_window_attributes(m, held.parent, XCB_CW_EVENT_MASK, redirect);
             manager->sync();
             EXPECT_TRUE(desktop.requestGeometry(held.client, Point{20, 20}, std::nullopt));
         },
         false},
    };
    // Atoms are interned once per connection: the counts below leave that out.
    for (const char* name : {"_NET_MOVERESIZE_WINDOW", "_NET_WM_STATE_MAXIMIZED_VERT",
                             "_NET_WM_STATE_MAXIMIZED_HORZ"}) {
        (void)connection->atom(name);
    }
    // Which listing the writes were planned from.
    enum class Planned { fromNone, fromTheListing, fromAnOlderListing };
    const std::shared_ptr<XcbEventStream> stream = connection->events();
    ASSERT_TRUE(stream);
    for (const Planned planned :
         {Planned::fromNone, Planned::fromTheListing, Planned::fromAnOlderListing}) {
        for (const bool inner : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                SCOPED_TRACE(inner ? "in a window inside its frame" : "in its frame");
                SCOPED_TRACE(planned == Planned::fromNone ? "planned from no listing"
                             : planned == Planned::fromTheListing
                                 ? "planned from the listing"
                                 : "planned from an older listing");
                const xcb_window_t frame = create(manager->root(), 100, 100);
                const xcb_window_t parent = inner ? create(frame, 5, 20) : frame;
                const xcb_window_t client = inner ? create(parent) : create(frame, 5, 20);
                listClients({client});
                // The first listing starts watching the window and the windows
                // holding it, the second keeps their parents; the third reads all
                // of it watched.
                (void)desktop.applicationWindowFacts({getpid()});
                std::uint64_t older = 0;
                std::uint64_t latest = 0;
                (void)desktop.applicationWindowFacts({getpid()}, nullptr, &older);
                const auto listed = desktop.applicationWindowFacts({getpid()}, nullptr, &latest);
                ASSERT_EQ(listed.size(), 1u);
                ASSERT_EQ(listed.front().first, client);
                ASSERT_NE(older, latest);
                c.change({frame, parent, client});
                manager->sync();
                // The change's events have been read: they count however the
                // writes were planned.
                stream->sync();
                const std::uint64_t streamRequests = stream->connection().requestsSent();
                const auto facts =
                    desktop.unchangedWindowFacts(getpid(), {client},
                                                 planned == Planned::fromNone         ? 0
                                                 : planned == Planned::fromTheListing ? latest
                                                                                      : older);
                ASSERT_EQ(facts.has_value(), c.serves);
                // A change or a write counted before needs no round trip to
                // tell; otherwise only writes planned from the very listing go
                // without one.
                const bool roundTrip = c.serves && planned != Planned::fromTheListing;
                EXPECT_EQ(stream->connection().requestsSent() > streamRequests, roundTrip);
                if (facts) {
                    ASSERT_EQ(facts->size(), 1u);
                    EXPECT_EQ(facts->front().first, client);
                    EXPECT_EQ(facts->front().second.visibleFrame,
                              listed.front().second.visibleFrame);
                    EXPECT_EQ(facts->front().second.resizable, listed.front().second.resizable);
                    // The write that follows starts from the same reading: it
                    // sends its request and reads nothing (at most the manager's
                    // features, when they were read too long ago). Without a
                    // manager the client goes where it was asked to within its
                    // parent.
                    const std::uint64_t before = connection->requestsSent();
                    EXPECT_TRUE(desktop.requestGeometry(client, Point{30, 40}, Size{310, 210}));
                    EXPECT_LE(connection->requestsSent() - before, 2u);
                    const Rect written =
                        inner ? Rect(135, 160, 310, 210) : Rect(130, 140, 310, 210);
                    EXPECT_TRUE(eventually([&] {
                        return desktop.visibleFrame(client) == std::optional<Rect>(written);
                    }));
                }
                // Another process's windows are not vouched for through this one.
                EXPECT_FALSE(desktop.unchangedWindowFacts(getpid() + 1, {client}));
                xcb_destroy_window(m, client);
                if (inner) {
                    xcb_destroy_window(m, parent);
                }
                xcb_destroy_window(m, frame);
                listClients({});
            }
        }
    }
}

// A server without X-Resource and RandR: the process comes from _NET_WM_PID
// and the root is the one screen, and the connection survives both.
TEST(ServerWithoutExtensions, PidFromThePropertyAndTheRootAsTheScreen) {
    testing::ChildProcess server({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-extension",
                                  "X-Resource", "-extension", "RANDR", "-screen", "0",
                                  "1024x768x24"},
                                 true);
    const std::string number = server.readLine();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number;
    auto connection = XcbConnection::open(display.c_str());
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->hasXResource());
    EXPECT_FALSE(connection->hasRandr());
    auto desktop = std::make_shared<X11Desktop>(connection);

    // A client of its own that says which process and host it belongs to.
    auto client = XcbConnection::open(display.c_str());
    ASSERT_TRUE(client);
    const xcb_window_t window = xcb_generate_id(client->raw());
    xcb_create_window(client->raw(), XCB_COPY_FROM_PARENT, window, client->root(), 0, 0, 100, 100,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(client->raw(), XCB_PROP_MODE_REPLACE, window, client->atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    xcb_change_property(client->raw(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(std::strlen(host)), host);
    client->sync();

    EXPECT_EQ(desktop->processIdentifier(window), getpid());
    X11DisplayService displays(desktop);
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_FALSE(connection->hasError());
}

} // namespace
} // namespace marvolan
