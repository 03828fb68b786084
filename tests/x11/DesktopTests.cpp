// The X11 plumbing against the private session: a window manager (openbox
// unless MARVOLAN_TEST_WM names another) on Xvfb with two monitors side by
// side (LEFT primary at 0,0 and RIGHT at 1280,0, each 1280x1440).
#include "EventLoop.h"
#include "TestClients.h"
#include "platform/x11/X11AXPlatform.h"
#include "platform/x11/X11DesktopChanges.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/XcbEventReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <signal.h>
#include <thread>

using namespace marvolan;
using namespace marvolan::testing;
using namespace std::chrono_literals;

namespace {

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = XcbConnection::open();
        ASSERT_TRUE(connection) << "no X display";
        desktop = std::make_shared<X11Desktop>(connection);
    }
    std::shared_ptr<X11Desktop> desktop;
};

} // namespace

TEST_F(Desktop, FindsTheManagerAndItsFeatures) {
    EXPECT_TRUE(desktop->windowManagerCheck());
    const std::map<std::string, std::string> names = {{"openbox", "Openbox"},
                                                      {"xfwm4", "Xfwm4"},
                                                      {"metacity", "Metacity"},
                                                      {"icewm", "IceWM"},
                                                      {"fluxbox", "Fluxbox"}};
    EXPECT_EQ(desktop->windowManagerName().rfind(names.at(testManager()), 0), 0u)
        << desktop->windowManagerName();
    EXPECT_TRUE(desktop->supports("_NET_MOVERESIZE_WINDOW"));
    EXPECT_TRUE(desktop->supports("_NET_REQUEST_FRAME_EXTENTS"));
    EXPECT_FALSE(desktop->supports("_MARVOLAN_NOT_AN_EWMH_ATOM"));
}

TEST_F(Desktop, FeaturesCountOnlyWhileTheManagerRuns) {
    TestWindowProgram program;
    const auto window = program.open("w", "100 100 400 300", *desktop);
    ASSERT_TRUE(desktop->supports("_NET_MOVERESIZE_WINDOW"));
    ASSERT_TRUE(stopWindowManager(*desktop));
    // Its list stays on the root, yet nobody answers requests now: the window
    // is configured directly and has no frame.
    EXPECT_FALSE(desktop->supports("_NET_MOVERESIZE_WINDOW"));
    ASSERT_TRUE(desktop->requestGeometry(window, Point{500, 400}, Size{600, 350}));
    EXPECT_EQ(desktop->visibleFrame(window), Rect(500, 400, 600, 350));
}

TEST_F(Desktop, AManagerThatNeverAnswersTheProbeGetsTheSettleWait) {
    TestWindowProgram program;
    const auto window = program.open("w", "100 100 400 300", *desktop);
    ASSERT_TRUE(stopWindowManager(*desktop));
    SilentManager silent({"_NET_REQUEST_FRAME_EXTENTS", "_NET_CLIENT_LIST"});
    ASSERT_EQ(desktop->windowManagerCheck(), silent.check());
    ASSERT_TRUE(desktop->supports("_NET_REQUEST_FRAME_EXTENTS"));
    for (int i = 0; i < 5; ++i) {
        const Point origin{100.0 + 10 * i, 100};
        ASSERT_TRUE(desktop->requestGeometry(window, origin, std::nullopt, 100ms));
        EXPECT_EQ(desktop->clientGeometry(window)->origin, origin);
    }
    // Two probes go unanswered; every later barrier waits for the window to
    // settle instead of for the time-out.
    EXPECT_EQ(silent.messages("_NET_REQUEST_FRAME_EXTENTS"),
              WindowManagerBarrier::kUnansweredProbes);
}

TEST_F(Desktop, WhetherTheManagerAnswersIsKnownBeforeTheFirstWrite) {
    // fluxbox lists the request and never answers it.
    EXPECT_EQ(desktop->learnBarrierAnswers(), testManager() != "fluxbox");

    TestWindowProgram program;
    const auto window = program.open("w", "100 100 400 300", *desktop);
    ASSERT_TRUE(stopWindowManager(*desktop));
    SilentManager silent({"_NET_REQUEST_FRAME_EXTENTS", "_NET_CLIENT_LIST"});
    ASSERT_EQ(desktop->windowManagerCheck(), silent.check());
    EXPECT_FALSE(desktop->learnBarrierAnswers());
    EXPECT_EQ(silent.messages("_NET_REQUEST_FRAME_EXTENTS"),
              WindowManagerBarrier::kUnansweredProbes);
    // The first write's read already takes the settle wait: no probe more.
    ASSERT_TRUE(desktop->requestGeometry(window, Point{150, 100}, std::nullopt, 100ms));
    EXPECT_EQ(desktop->clientGeometry(window)->origin, (Point{150, 100}));
    EXPECT_EQ(silent.messages("_NET_REQUEST_FRAME_EXTENTS"),
              WindowManagerBarrier::kUnansweredProbes);
}

TEST_F(Desktop, AWrittenWindowSeenInPlaceNeedsNoBarrier) {
    // Some managers (metacity) answer the barrier's probe only once they have
    // redrawn every frame: the read of a window that stands where it was asked
    // to ends with the window's own ConfigureNotify, not with the answer.
    TestWindowProgram program;
    ASSERT_TRUE(stopWindowManager(*desktop));
    SilentManager silent(
        {"_NET_REQUEST_FRAME_EXTENTS", "_NET_CLIENT_LIST", "_NET_MOVERESIZE_WINDOW"});
    ASSERT_EQ(desktop->windowManagerCheck(), silent.check());
    // Opened now: no frame of the manager that left stays around it.
    const auto window = program.open("w", "100 100 400 300", *desktop, false);
    std::atomic<bool> learned = false;
    std::thread learner([&] { learned = desktop->learnBarrierAnswers(); });
    EXPECT_TRUE(eventually([&] { return silent.answerProbes() > 0; }));
    learner.join();
    ASSERT_TRUE(learned);

    // A write whose read may wait long for the probe's answer.
    ASSERT_TRUE(desktop->requestGeometry(window, Point{150, 120}, std::nullopt, 60s));
    std::atomic<bool> read = false;
    std::optional<Rect> frame;
    std::thread reader([&] {
        frame = desktop->visibleFrame(window);
        read = true;
    });
    EXPECT_TRUE(eventually([&] { return silent.messages("_NET_REQUEST_FRAME_EXTENTS") > 1; }));
    EXPECT_FALSE(read);
    ASSERT_EQ(silent.carryOutMoves(), 1);
    EXPECT_TRUE(eventually([&] { return read.load(); }, 20s));
    silent.answerProbes(); // releases a reader that still waits
    reader.join();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->origin, (Point{150, 120}));

    // The probe the reader stopped waiting for, answered since, covers the
    // write: a read that depends on every write (the next listing) sends no
    // probe of its own, and does not wait for one nobody answers.
    const int probes = silent.messages("_NET_REQUEST_FRAME_EXTENTS");
    desktop->connection().events()->sync(); // the answer has been seen
    {
        const X11Desktop::ReadTimeout bounded(1s);
        (void)desktop->stackingTopmostFirst();
    }
    EXPECT_EQ(silent.messages("_NET_REQUEST_FRAME_EXTENTS"), probes);
}

TEST_F(Desktop, AWindowReadInPlaceAsksAheadForTheNextListingsBarrier) {
    TestWindowProgram program;
    ASSERT_TRUE(stopWindowManager(*desktop));
    SilentManager silent(
        {"_NET_REQUEST_FRAME_EXTENTS", "_NET_CLIENT_LIST", "_NET_MOVERESIZE_WINDOW"});
    const auto window = program.open("w", "100 100 400 300", *desktop, false);
    std::thread learner([&] { desktop->learnBarrierAnswers(); });
    EXPECT_TRUE(eventually([&] { return silent.answerProbes() > 0; }));
    learner.join();

    // The move is carried out before the read: the read needs no barrier,
    // and sends a probe ahead without waiting for it.
    ASSERT_TRUE(desktop->requestGeometry(window, Point{150, 120}, std::nullopt, 60s));
    desktop->connection().sync(); // the manager holds the move now
    ASSERT_EQ(silent.carryOutMoves(), 1);
    // Counted once the server has handled everything sent so far.
    const auto probes = [&] {
        desktop->connection().sync();
        return silent.messages("_NET_REQUEST_FRAME_EXTENTS");
    };
    const int before = probes();
    EXPECT_EQ(desktop->visibleFrame(window)->origin, (Point{150, 120}));
    EXPECT_EQ(probes(), before + 1);

    // Its answer covers the write for the next listing, which sends none.
    ASSERT_EQ(silent.answerProbes(), 1);
    desktop->connection().events()->sync(); // the answer has been seen
    {
        const X11Desktop::ReadTimeout bounded(1s);
        (void)desktop->stackingTopmostFirst();
    }
    EXPECT_EQ(probes(), before + 1);
}

TEST_F(Desktop, AReadWaitsForTheManagerNoLongerThanItsOwnTimeOut) {
    TestWindowProgram program;
    const auto window = program.open("w", "100 100 400 300", *desktop);
    ASSERT_TRUE(stopWindowManager(*desktop));
    SilentManager silent({"_NET_REQUEST_FRAME_EXTENTS"});
    ASSERT_EQ(desktop->windowManagerCheck(), silent.check());
    // A write whose handle gives the manager a minute, read through a handle
    // that gives it a tenth of a second.
    ASSERT_TRUE(desktop->requestGeometry(window, Point{200, 100}, std::nullopt, 1min));
    const auto start = std::chrono::steady_clock::now();
    {
        const X11Desktop::ReadTimeout bounded(100ms);
        EXPECT_EQ(desktop->clientGeometry(window)->origin, (Point{200, 100}));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "waited out the write's time-out";
    EXPECT_EQ(silent.messages("_NET_REQUEST_FRAME_EXTENTS"), 1);
}

// A listing whose barrier gave up (a busy manager on a loaded machine; the
// settle wait of fluxbox, which answers none, ends the same way) comes before
// the manager has carried out a move: the written window is listed where it
// arrives, not where it stood.
TEST_F(Desktop, AListingAfterABarrierThatGaveUpShowsTheWrittenWindowWhereItArrives) {
    TestWindowProgram program;
    ASSERT_TRUE(stopWindowManager(*desktop));
    SilentManager silent({"_NET_REQUEST_FRAME_EXTENTS", "_NET_CLIENT_LIST",
                          "_NET_CLIENT_LIST_STACKING", "_NET_MOVERESIZE_WINDOW"});
    const auto window = program.open("w", "100 100 400 300", *desktop, false);
    silent.listClients({window});
    std::thread learner([&] { desktop->learnBarrierAnswers(); });
    EXPECT_TRUE(eventually([&] { return silent.answerProbes() > 0; }));
    learner.join();

    ASSERT_TRUE(desktop->requestGeometry(window, Point{150, 120}, Size{420, 310}, 60s));
    auto listed = std::async(std::launch::async, [&] {
        const X11Desktop::ReadTimeout bounded(50ms);
        return desktop->applicationWindowFacts({program.pid()});
    });
    // The manager gets round to the move once the listing has given up on it.
    EXPECT_TRUE(eventually([&] { return silent.probesGivenUp() > 0; }));
    EXPECT_EQ(silent.carryOutMoves(), 1);
    const auto facts = listed.get();
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts.front().second.visibleFrame, Rect(150, 120, 420, 310));
}

// A manager busy elsewhere (metacity on a loaded machine) comes to a minimize
// or restore only after the request's own time-out: the state it sets then
// counts, and a request it handles without setting the state is refused.
TEST_F(Desktop, AStateChangeWaitsForAManagerThatComesToItLate) {
    struct Case {
        const char* name;
        bool minimize;
        const char* request;
        bool carriedOut;
    };
    const Case cases[] = {
        {"minimized", true, "WM_CHANGE_STATE", true},
        {"restored", false, "_NET_ACTIVE_WINDOW", true},
        {"minimizing refused", true, "WM_CHANGE_STATE", false},
        {"restoring refused", false, "_NET_ACTIVE_WINDOW", false},
    };
    constexpr std::uint32_t kNormal = 1, kIconic = 3;
    TestWindowProgram program;
    const auto window = program.open("w", "100 100 400 300", *desktop);
    ASSERT_TRUE(stopWindowManager(*desktop));
    SilentManager silent({"_NET_REQUEST_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST"});
    ASSERT_EQ(desktop->windowManagerCheck(), silent.check());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        silent.setWindowState(window, c.minimize ? kNormal : kIconic);
        const int requests = silent.messages(c.request);
        auto changed = std::async(std::launch::async,
                                  [&] { return desktop->setMinimized(window, c.minimize, 100ms); });
        // The manager gets round to the request once the layer, past its
        // time-out, asks whether it has.
        EXPECT_TRUE(eventually([&] {
            return silent.messages(c.request) > requests &&
                   silent.messagesAfter("_NET_REQUEST_FRAME_EXTENTS", c.request) > 0;
        }));
        if (c.carriedOut) {
            silent.setWindowState(window, c.minimize ? kIconic : kNormal);
        }
        silent.answerProbes();
        EXPECT_EQ(changed.get(), c.carriedOut);
    }
}

TEST_F(Desktop, ReadsTheTitleLayoutWhereTheManagerKeepsIt) {
    using B = TitleButton;
    // The session gives every manager minimize at the left and maximize and
    // close at the right, each where it keeps it (scripts/x11-title-layout):
    // a layout read from the manager differs from the built-in default.
    const TitleButtonLayout session{{B::minimize}, {B::close, B::maximize}};
    EXPECT_EQ(desktop->titleButtonLayout(), session);
}

TEST_F(Desktop, ReadsAChangedTitleLayoutAndTheManagersOwnDefault) {
    using B = TitleButton;
    ASSERT_EQ(runProgram({MARVOLAN_SOURCE_DIR "/scripts/x11-title-layout", "menu:close"}), 0);
    EXPECT_EQ(desktop->titleButtonLayout(), (TitleButtonLayout{{B::other}, {B::close}}));

    // Each manager's own default: metacity's (GNOME's) has no minimize
    // button; xfwm4's shade, icewm's menu, depth, rollup and hide buttons
    // (its default theme's layout) take places of their own.
    const std::map<std::string, TitleButtonLayout> defaults = {
        {"openbox", {{B::other}, {B::close, B::maximize, B::minimize}}},
        {"xfwm4", {{B::other}, {B::close, B::maximize, B::minimize, B::other}}},
        {"metacity", {{B::other}, {B::close}}},
        {"fluxbox", {{B::other}, {B::close, B::maximize, B::minimize}}},
        {"icewm", {{B::other, B::other}, {B::close, B::maximize, B::minimize, B::other, B::other}}},
    };
    ASSERT_EQ(runProgram({MARVOLAN_SOURCE_DIR "/scripts/x11-title-layout", "default"}), 0);
    EXPECT_EQ(desktop->titleButtonLayout(), defaults.at(testManager()));
}

TEST_F(Desktop, TellsClientsApartByProcess) {
    TestWindowProgram first, second;
    const auto a = first.open("a", "100 100 300 200", *desktop);
    const auto b = second.open("b", "150 150 300 200", *desktop);
    EXPECT_EQ(desktop->processIdentifier(a), first.pid());
    EXPECT_EQ(desktop->processIdentifier(b), second.pid());
    EXPECT_NE(first.pid(), second.pid());
    // Listings keep what the server told of each window's owner: the first
    // asks, the next ones take it from what was kept.
    for (int listing = 0; listing < 3; ++listing) {
        std::map<xcb_window_t, std::optional<pid_t>> owners;
        for (const WindowSummary& summary : desktop->stackedSummaries()) {
            owners[summary.window] = summary.processIdentifier;
        }
        EXPECT_EQ(owners[a], first.pid()) << listing;
        EXPECT_EQ(owners[b], second.pid()) << listing;
    }
}

TEST_F(Desktop, CountsTheRequestsSentOnItsConnectionLeavingOutItsOwnProbes) {
    XcbConnection& x = desktop->connection();
    (void)x.values32(x.root(), "_NET_CLIENT_LIST"); // the atom interned before counting
    const std::uint64_t before = x.requestsSent();
    (void)x.values32(x.root(), "_NET_CLIENT_LIST");
    (void)x.values32(x.root(), "_NET_CLIENT_LIST");
    x.sync();
    EXPECT_EQ(x.requestsSent(), before + 3);
    EXPECT_EQ(x.requestsSent(), before + 3);
}

TEST_F(Desktop, AListingReadAheadBringsTheCoordinateSpaceOfItsFrames) {
    TestWindowProgram program;
    const auto window = program.open("a", "200 150 300 200", *desktop);
    // A platform of its own, which has not read the space yet.
    X11AXPlatform platform(desktop, std::make_shared<X11DisplayService>(desktop));
    ASSERT_NE(platform.readWindowListsAhead({platform.createApplication(program.pid())}).value, 0u);
    // The space was asked for with the listing's round trip: giving the
    // listed frames in it sends nothing.
    XcbConnection& x = desktop->connection();
    const std::uint64_t before = x.requestsSent();
    const auto listed = platform.copyOnScreenWindowList();
    EXPECT_EQ(x.requestsSent(), before);
    ASSERT_TRUE(listed);
    const auto entry = std::find_if(listed->begin(), listed->end(), [&](const WindowListEntry& e) {
        return e.windowNumber == window;
    });
    ASSERT_NE(entry, listed->end());
    // The space equals the root here (LEFT, the primary, at 0,0).
    EXPECT_EQ(entry->bounds, desktop->visibleFrame(window));
}

// The screens' change count as the program keeps it: over a connection of
// the main thread, which its event loop reads.
struct ScreenCount {
    explicit ScreenCount(std::shared_ptr<X11Desktop> desktop) {
        ensureApplication();
        if (mainThread) {
            changes = X11DesktopChanges::over(mainThread, std::move(desktop));
            screens = changes->screens();
        }
    }
    std::shared_ptr<XcbConnection> mainThread = XcbConnection::open();
    std::shared_ptr<X11DesktopChanges> changes;
    std::shared_ptr<ChangeCount> screens;
};

TEST_F(Desktop, ScreenCountsMadeWhileAnEventIsHandedOutAskForDefinedMonitorsOnce) {
    const ScreenCount count(desktop);
    ASSERT_TRUE(count.screens);
    const auto& [mainThread, changes, screens] = count;
    ASSERT_TRUE(screens->beginReading());
    // RIGHT has no output: a client defined it, so a count asks for the
    // monitors.
    ASSERT_TRUE(changes->asksForMonitors());
    // Outside of an event, every count asks.
    const std::uint64_t before = mainThread->requestsSent();
    EXPECT_TRUE(screens->changes());
    EXPECT_TRUE(screens->changes());
    EXPECT_EQ(mainThread->requestsSent() - before, 2u);
    // The counts made by a reader of the connection as it is handed an
    // event (a command's, as it handles a key press) share one answer.
    const xcb_atom_t ping = mainThread->atom("MARVOLAN_TEST_PING");
    std::optional<std::uint64_t> asked;
    const XcbEventReader reader(mainThread, [&](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY || asked ||
            reinterpret_cast<const xcb_property_notify_event_t&>(event).atom != ping) {
            return;
        }
        const std::uint64_t at = mainThread->requestsSent();
        for (int count = 0; count < 3; ++count) {
            EXPECT_TRUE(screens->changes());
        }
        asked = mainThread->requestsSent() - at;
    });
    XcbConnection& other = desktop->connection();
    const std::uint32_t value = 1;
    xcb_change_property(other.raw(), XCB_PROP_MODE_REPLACE, other.root(), ping, XCB_ATOM_CARDINAL,
                        32, 1, &value);
    other.flush();
    ASSERT_TRUE(processEventsUntil([&] { return asked.has_value(); }));
    EXPECT_EQ(*asked, 1u);
    // The next counts, outside of it, ask again.
    const std::uint64_t after = mainThread->requestsSent();
    EXPECT_TRUE(screens->changes());
    EXPECT_EQ(mainThread->requestsSent() - after, 1u);
}

TEST_F(Desktop, ScreenCountsLeaveOutFramesAndHiddenWindowsThatMove) {
    const ScreenCount count(desktop);
    ASSERT_TRUE(count.screens);
    const auto& [mainThread, changes, screens] = count;
    // Windows nobody manages: one that never shows (as a manager's helper
    // window resized with each move) and one that shows.
    XcbConnection& x = desktop->connection();
    const auto unmanaged = [&](bool shown) {
        const xcb_window_t window = xcb_generate_id(x.raw());
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(x.raw(), XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        if (shown) {
            xcb_map_window(x.raw(), window);
        }
        return window;
    };
    const xcb_window_t hidden = unmanaged(false);
    const xcb_window_t shown = unmanaged(true);
    TestWindowProgram program;
    const auto managed = program.open("a", "100 100 300 200", *desktop);
    x.sync();
    ASSERT_TRUE(screens->beginReading());
    const auto before = screens->changes();
    ASSERT_TRUE(before);
    // What the screens are read from stays: the hidden window resized, the
    // managed one moved (its frame, override-redirect under icewm).
    const std::uint32_t size[] = {310, 234};
    xcb_configure_window(x.raw(), hidden, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    ASSERT_TRUE(desktop->requestGeometry(managed, Point{400, 300}, std::nullopt));
    ASSERT_TRUE(desktop->waitForWindowManager(managed, 2s));
    ASSERT_TRUE(eventually([&] {
        const auto frame = desktop->visibleFrame(managed);
        return frame && frame->origin == Point{400, 300};
    }));
    x.sync();
    mainThread->sync(); // every event of those changes has come
    EXPECT_EQ(screens->changes(), before);
    // The window that shows, moved, takes an edge off a work area.
    const std::uint32_t origin[] = {40, 50};
    xcb_configure_window(x.raw(), shown, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, origin);
    x.sync();
    mainThread->sync();
    EXPECT_NE(screens->changes(), before);
    xcb_destroy_window(x.raw(), hidden);
    xcb_destroy_window(x.raw(), shown);
    x.flush();
}

TEST_F(Desktop, ConcurrentListingsAgreeAndAWriteIsSeenByTheNextOne) {
    TestWindowProgram program;
    const auto a = program.open("a", "100 100 300 200", *desktop);
    const auto b = program.open("b", "500 300 300 200", *desktop);
    const auto listed = [](const std::vector<WindowSummary>& summaries) {
        std::map<xcb_window_t, std::optional<Rect>> frames;
        for (const WindowSummary& summary : summaries) {
            frames.emplace(summary.window, summary.visibleFrame);
        }
        return frames;
    };
    const auto alone = listed(desktop->stackedSummaries());
    ASSERT_TRUE(alone.contains(a) && alone.contains(b));
    std::vector<std::map<xcb_window_t, std::optional<Rect>>> answers(8);
    std::vector<std::thread> readers;
    for (auto& answer : answers) {
        readers.emplace_back([&] { answer = listed(desktop->stackedSummaries()); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, alone);
    }
    ASSERT_TRUE(desktop->requestGeometry(a, Point{160, 140}, std::nullopt));
    const auto moved = listed(desktop->stackedSummaries());
    ASSERT_TRUE(moved.at(a).has_value());
    EXPECT_EQ(moved.at(a)->origin, (Point{160, 140}));
    EXPECT_EQ(moved.at(b), alone.at(b));
}

TEST_F(Desktop, VisibleFramesIncludeTheManagersFrameAndLeaveOutClientShadows) {
    TestWindowProgram program;
    const auto framed = program.open("framed", "200 200 400 300", *desktop);
    const auto client = desktop->clientGeometry(framed);
    const FrameExtents f = desktop->frameExtents(framed);
    ASSERT_TRUE(client);
    EXPECT_GT(f.top, 0);
    EXPECT_EQ(desktop->visibleFrame(framed), Rect(client->minX() - f.left, client->minY() - f.top,
                                                  400 + f.left + f.right, 300 + f.top + f.bottom));

    // A client-decorated window: 10-pixel shadows at the sides, 20 at the bottom.
    const auto shadowed = program.open("shadowed", "300 300 420 330 csd=10,10,0,20", *desktop);
    const auto shadowedClient = desktop->clientGeometry(shadowed);
    ASSERT_TRUE(shadowedClient);
    EXPECT_EQ(desktop->frameExtents(shadowed), FrameExtents{});
    EXPECT_EQ(desktop->visibleFrame(shadowed),
              Rect(shadowedClient->minX() + 10, shadowedClient->minY(), 400, 310));
}

TEST_F(Desktop, MovesAndResizesTheVisibleFrame) {
    TestWindowProgram program;
    const auto window = program.open("w", "100 100 400 300", *desktop);
    const auto shadowed = program.open("s", "300 300 420 330 csd=10,10,0,20", *desktop);
    // Bounds against hangs only: a loaded machine may keep the manager busy.
    for (const auto target : {window, shadowed}) {
        ASSERT_TRUE(desktop->requestGeometry(target, Point{500, 400}, Size{600, 350}, 10s));
        EXPECT_TRUE(desktop->waitForWindowManager(target, 10s));
        EXPECT_EQ(desktop->visibleFrame(target), Rect(500, 400, 600, 350));
    }
}

TEST_F(Desktop, RefusesFramesThatDoNotFitXIntegers) {
    TestWindowProgram program;
    const auto window = program.open("w", "100 100 400 300", *desktop);
    EXPECT_FALSE(desktop->requestGeometry(window, Point{std::nan(""), 0}, std::nullopt));
    EXPECT_FALSE(desktop->requestGeometry(window, Point{40000, 0}, std::nullopt));
    EXPECT_FALSE(desktop->requestGeometry(window, std::nullopt, Size{1e9, 100}));
    EXPECT_EQ(desktop->clientGeometry(window)->size, (Size{400, 300}));
}

TEST_F(Desktop, TheBarrierReturnsAfterARefusedWrite) {
    // A fixed-size window: the manager refuses the size and sends nothing.
    TestWindowProgram program;
    const auto window = program.open("fixed", "100 100 300 200 fixed", *desktop);
    ASSERT_TRUE(desktop->requestGeometry(window, std::nullopt, Size{900, 700}));
    EXPECT_TRUE(desktop->waitForWindowManager(window, 250ms));
    if (testManager() != "icewm" && testManager() != "fluxbox") { // they ignore size hints
        EXPECT_EQ(desktop->clientGeometry(window)->size, (Size{300, 200}));
    }
    EXPECT_FALSE(desktop->canResize(window));
    EXPECT_TRUE(desktop->canMove(window));
}

TEST_F(Desktop, MinimizesAndRestoresThroughWmState) {
    TestWindowProgram program;
    const auto window = program.open("w", "100 100 300 200", *desktop);
    EXPECT_FALSE(desktop->isMinimized(window));
    EXPECT_TRUE(desktop->setMinimized(window, true, 1s));
    EXPECT_TRUE(desktop->isMinimized(window));
    EXPECT_TRUE(desktop->setMinimized(window, false, 1s));
    EXPECT_FALSE(desktop->isMinimized(window));
}

TEST_F(Desktop, FindsTheTopmostClientAtAPoint) {
    TestWindowProgram program;
    const auto below = program.open("below", "100 100 400 300", *desktop);
    const auto above = program.open("above", "300 200 400 300", *desktop);
    EXPECT_EQ(desktop->clientAt({350, 250}), above);
    EXPECT_EQ(desktop->clientAt({150, 150}), below);
    // The title bar belongs to the frame window, yet answers the client.
    const Rect outer = *desktop->outerFrame(below);
    EXPECT_EQ(desktop->clientAt({outer.minX() + 50, outer.minY() + 3}), below);
}

TEST_F(Desktop, StackingFollowsTheServerWhereTheManagersListLags) {
    TestWindowProgram program;
    const auto a = program.open("a", "100 100 400 300", *desktop);
    const auto b = program.open("b", "300 200 400 300", *desktop);
    ASSERT_TRUE(stopWindowManager(*desktop));
    // A manager whose list still has b on top after a was raised.
    SilentManager lagging({"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"});
    lagging.listClients({a, b});
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(desktop->connection().raw(), a, XCB_CONFIG_WINDOW_STACK_MODE, above);
    desktop->connection().sync();
    EXPECT_EQ(desktop->stackingTopmostFirst(), (std::vector<xcb_window_t>{a, b}));
    EXPECT_EQ(desktop->clientAt({350, 250}), a);
}

TEST_F(Desktop, AWindowNobodyManagesHidesTheClientsBelowIt) {
    TestWindowProgram program;
    const auto below = program.open("below", "100 100 400 300", *desktop);
    const Rect outer = *desktop->outerFrame(below);
    // A menu over the window's title bar, as toolkits open them.
    program.open("menu",
                 std::to_string(int(outer.minX())) + " " + std::to_string(int(outer.minY())) +
                     " 200 100 override",
                 *desktop, false);
    const Point onMenu{outer.minX() + 50, outer.minY() + 3};
    ASSERT_TRUE(eventually([&] { return !desktop->clientAt(onMenu); }));
    EXPECT_EQ(desktop->clientAt({outer.minX() + 300, outer.minY() + 3}), below);
}

TEST_F(Desktop, ListsADocksStrutAndCutsTheVisibleFrame) {
    TestWindowProgram program;
    const auto dock = program.open("dock", "0 1400 1280 40 type=dock strut=0,0,0,40", *desktop);
    const auto found = desktop->dock();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->window, dock);
    EXPECT_EQ(found->bottom, 40);
    EXPECT_FALSE(desktop->isApplicationWindow(dock));

    X11DisplayService displays(desktop);
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].identifier, "LEFT");
    EXPECT_TRUE(screens[0].isPrimary);
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1280, 1440));
    // Screen space is y-up: the bottom strut raises the visible frame's origin.
    EXPECT_EQ(screens[0].visibleFrame, Rect(0, 40, 1280, 1400));
    EXPECT_EQ(screens[1].identifier, "RIGHT");
    EXPECT_EQ(screens[1].frame, Rect(1280, 0, 1280, 1440));
    EXPECT_EQ(screens[1].visibleFrame, Rect(1280, 40, 1280, 1400));
    EXPECT_EQ(screens[0].physicalSizeMillimeters, (Size{338, 381}));
}

TEST_F(Desktop, StrutsOfWindowsNobodyManagesCutTheVisibleFrame) {
    // A panel that stays out of the manager's hands, as some desktops' are.
    TestWindowProgram program;
    program.open("panel", "0 1410 2560 30 override strut=0,0,0,30", *desktop, false);
    X11DisplayService displays(desktop);
    ASSERT_TRUE(eventually([&] { return !desktop->struts().empty(); }));
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].visibleFrame, Rect(0, 30, 1280, 1410));
    EXPECT_EQ(screens[1].visibleFrame, Rect(1280, 30, 1280, 1410));
    EXPECT_FALSE(desktop->dock()) << "only dock windows play the Dock";
}

TEST_F(Desktop, DesktopsOfOneDisplayShareAStrutReadingAndSeeTheNextChange) {
    // The application's two connections, as the screens and the Dock use them.
    const auto share = std::make_shared<X11DesktopShare>();
    const std::array<std::shared_ptr<X11Desktop>, 2> shared = {
        std::make_shared<X11Desktop>(XcbConnection::open(), share),
        std::make_shared<X11Desktop>(XcbConnection::open(), share)};
    const auto held = [](const std::vector<Strut>& struts) {
        std::map<xcb_window_t, std::array<double, 4>> sides;
        for (const Strut& s : struts) {
            sides[s.window] = {s.left, s.right, s.top, s.bottom};
        }
        return sides;
    };
    TestWindowProgram program;
    const auto dock = program.open("dock", "0 1400 1280 40 type=dock strut=0,0,0,40", *desktop);
    const auto alone = held(desktop->struts());
    ASSERT_TRUE(alone.contains(dock));
    std::vector<std::map<xcb_window_t, std::array<double, 4>>> answers(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        readers.emplace_back([&, i] { answers[i] = held(shared[i % 2]->struts()); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, alone);
    }
    // Nothing is kept past a reading: a panel that came since is in the next.
    const auto panel = program.open("panel", "1280 0 1280 30 type=dock strut=0,0,30,0", *desktop);
    for (const auto& one : shared) {
        const auto next = held(one->struts());
        ASSERT_TRUE(next.contains(panel));
        EXPECT_EQ(next.at(panel)[2], 30);
        EXPECT_EQ(next.at(dock), alone.at(dock));
    }
    X11DisplayService displays(shared[0]);
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1].visibleFrame, Rect(1280, 40, 1280, 1370));
}

TEST_F(Desktop, WithoutStrutsTheManagersWorkAreaClippedToEachMonitor) {
    ASSERT_TRUE(stopWindowManager(*desktop));
    // A manager whose toolbar publishes no strut, only the work area, which
    // covers the left monitor only.
    SilentManager manager({"_NET_WORKAREA"});
    manager.setRootCardinals("_NET_CURRENT_DESKTOP", {0});
    manager.setRootCardinals("_NET_WORKAREA", {0, 0, 1280, 1420});
    ASSERT_EQ(desktop->windowManagerCheck(), manager.check());
    X11DisplayService displays(desktop);
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].visibleFrame, Rect(0, 20, 1280, 1420));
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
}

TEST_F(Desktop, ScreensWithoutPanelsAreWhole) {
    X11DisplayService displays(desktop);
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), 2u);
    if (testManager() == "icewm" || testManager() == "fluxbox") {
        // Their own panel along the bottom: icewm's taskbar publishes a
        // strut, fluxbox's toolbar only the work area.
        EXPECT_EQ(screens[0].visibleFrame.maxY(), screens[0].frame.maxY());
        EXPECT_GT(screens[0].visibleFrame.minY(), screens[0].frame.minY());
    } else {
        EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
    }
    const CoordinateSpace space = displays.coordinateSpace();
    EXPECT_EQ(space.primaryHeight, 1440);
    EXPECT_EQ(space.primaryOrigin, (Point{0, 0}));
}

namespace {

using Read = WindowManagerBarrier::Read;
using Write = WindowManagerBarrier::Write;

// A write to the window, or (nothing) the window seen standing where its
// writes so far asked it to be: confirm() through the latest write sent.
struct CoverStep {
    xcb_window_t window;
    std::optional<Write> write;
};
constexpr std::optional<Write> seenInPlace = std::nullopt;

struct CoverCase {
    const char* name;
    std::vector<CoverStep> steps;
    xcb_window_t readWindow;
    Read read;
    int barriers;
    std::vector<xcb_window_t> watched; // by the barrier, when one runs
};

} // namespace

TEST_F(Desktop, AReadWaitsOnlyForTheWritesItDependsOn) {
    const xcb_window_t all = XCB_WINDOW_NONE;
    const CoverCase cases[] = {
        {"no write yet", {}, 7, Read::geometry, 0, {}},
        {"a write to another window", {{8, Write::geometry}}, 7, Read::geometry, 0, {}},
        {"a move, read as geometry", {{7, Write::geometry}}, 7, Read::geometry, 1, {7}},
        {"a move, read as state", {{7, Write::geometry}}, 7, Read::state, 0, {}},
        {"a state change, read as state", {{7, Write::state}}, 7, Read::state, 1, {7}},
        {"any window's write, read of all", {{8, Write::geometry}}, all, Read::geometry, 1, {8}},
        {"moves seen in place, read of all",
         {{7, Write::geometry}, {8, Write::geometry}, {7, seenInPlace}, {8, seenInPlace}},
         all,
         Read::geometry,
         0,
         {}},
        {"a move seen in place, read of it",
         {{7, Write::geometry}, {7, seenInPlace}},
         7,
         Read::geometry,
         0,
         {}},
        {"one move not seen among moves seen, read of all",
         {{7, Write::geometry},
          {8, Write::geometry},
          {9, Write::geometry},
          {7, seenInPlace},
          {9, seenInPlace}},
         all,
         Read::geometry,
         1,
         {8}},
        {"a move sent after the sighting, read of all",
         {{7, Write::geometry}, {7, seenInPlace}, {7, Write::geometry}},
         all,
         Read::geometry,
         1,
         {7}},
        {"a move sent after the sighting, read of it",
         {{7, Write::geometry}, {7, seenInPlace}, {7, Write::geometry}},
         7,
         Read::geometry,
         1,
         {7}},
        {"a sighting of another window",
         {{7, Write::geometry}, {8, Write::geometry}, {8, seenInPlace}},
         7,
         Read::geometry,
         1,
         {7}},
        {"a state change seen in place, read of all",
         {{7, Write::state}, {7, seenInPlace}},
         all,
         Read::geometry,
         1,
         {7}},
        {"a state change seen in place, read as state",
         {{7, Write::state}, {7, seenInPlace}},
         7,
         Read::state,
         1,
         {7}},
        {"a state change before a move seen in place, read of it",
         {{7, Write::state}, {7, Write::geometry}, {7, seenInPlace}},
         7,
         Read::geometry,
         1,
         {7}},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowManagerBarrier barrier(desktop->connection());
        std::uint64_t latest = 0;
        for (const auto& [window, write] : c.steps) {
            if (write) {
                latest = barrier.recordWrite(window, *write, 250ms);
            } else {
                barrier.confirm(window, latest);
            }
        }
        int runs = 0;
        EXPECT_TRUE(barrier.cover(c.readWindow, c.read, 250ms, [&](const auto& pending, auto) {
            ++runs;
            auto watched = pending;
            std::sort(watched.begin(), watched.end());
            EXPECT_EQ(watched, c.watched);
            return true;
        }));
        EXPECT_EQ(runs, c.barriers);
    }
}

TEST_F(Desktop, ConcurrentReadersShareOneBarrierAndALaterWriteNeedsAnother) {
    WindowManagerBarrier barrier(desktop->connection());
    const std::vector<xcb_window_t> windows{11, 12, 13, 14, 15, 16};
    for (const xcb_window_t window : windows) {
        barrier.recordWrite(window, Write::geometry, 1s);
    }
    std::atomic<int> runs = 0;
    const auto runner = [&](const std::vector<xcb_window_t>& pending, auto) {
        ++runs;
        // Sent while this barrier is on its way: not covered by it.
        barrier.recordWrite(99, Write::geometry, 1s);
        EXPECT_EQ(pending.size(), windows.size());
        std::this_thread::sleep_for(5ms); // time for the other readers to arrive
        return true;
    };
    std::vector<std::thread> readers;
    for (const xcb_window_t window : windows) {
        readers.emplace_back(
            [&, window] { EXPECT_TRUE(barrier.cover(window, Read::geometry, 1s, runner)); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(barrier.cover(99, Read::geometry, 1s, [&](const auto& pending, auto) {
        EXPECT_EQ(pending, std::vector<xcb_window_t>{99});
        ++runs;
        return true;
    }));
    EXPECT_EQ(runs, 2);
}

TEST_F(Desktop, AWriteReturnsAtOnceAndTheNextReadSeesIt) {
    TestWindowProgram program;
    const auto window = program.open("w", "100 100 400 300", *desktop);
    ASSERT_TRUE(desktop->requestGeometry(window, Point{300, 250}, std::nullopt, 1s));
    ASSERT_TRUE(desktop->requestGeometry(window, std::nullopt, Size{500, 320}, 1s));
    EXPECT_EQ(desktop->visibleFrame(window), Rect(300, 250, 500, 320));
}
