/*
 * Plays timed pointer, window and screen changes to a hover palette controller and checks when it
 * sends a hit-test query, opens or closes its panel, and parks its poll. A harness gives it fakes
 * and a clock that tests move by hand before each tick. Queries are recorded instead of answered,
 * which leaves a test free to answer late, with nothing or not at all. A table of traces is played
 * twice, with parked ticks run and with them skipped; further tests cover the panel's content, its
 * picks and what dismisses it.
 */
#include "overlays/HoverPaletteController.h"

#include "platform/fake/FakePointerService.h"
#include "widgets/GuiEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace marvolan {
namespace {

// One screen of 1280 × 1440 points: the flip is y' = 1440 − y.
constexpr double kPrimaryMaxY = 1440;
// A window at (100, 100) of 800 × 600 (top-left space): its left region spans
// x 100..250 and, in screen space, y 1285..1340.
const Rect kWindow(100, 100, 800, 600);
// Screen space, y up. The flip gives (110, 1440 − 1330) = (110, 110), which lies on the button
// below, 105 to 119 both ways.
constexpr Point kOnButton{110, 1330};
// Top-left space. The key repeats the process 42 and window 7 that window() gives its entries; the
// frame flips to y 1440 − 105 − 14 = 1321 on screen, the value tests expect for the trigger.
const AXHoverTarget kTarget{{42, 7}, Rect(105, 105, 14, 14)};

ScreenInfo screenInfo(const std::string& identifier, Rect frame) {
    ScreenInfo screen;
    screen.identifier = identifier;
    screen.frame = frame;
    screen.visibleFrame = frame;
    return screen;
}

// Bounds are in top-left space. Each entry gets the same window number and process, so tests tell
// windows apart by the arguments alone.
WindowListEntry window(Rect bounds, std::string owner = "XTerm", std::int64_t layer = 0) {
    WindowListEntry entry;
    entry.windowNumber = 7;
    entry.layer = layer;
    entry.ownerPID = 42;
    entry.ownerName = std::move(owner);
    entry.bounds = bounds;
    return entry;
}

// The ILMC layout of the test window manager: minimize on the left, maximize
// and close on the right.
const TitleButtonLayout kLayout{{TitleButton::minimize},
                                {TitleButton::close, TitleButton::maximize}};

// Holds the controller with what it talks to and records what it asks for. The callbacks capture
// `this`, so a harness must stay where it was built: after a move they would still write to the
// old one.
struct Harness {
    // Seconds, read by the controller through env.now. It changes only when a test sets it, so a
    // dwell lasts exactly as long as the steps say.
    double clock = 0;
    std::shared_ptr<FakePointerService> pointer = std::make_shared<FakePointerService>(Point{});
    std::shared_ptr<FakeDesktopWatcher> desktop = std::make_shared<FakeDesktopWatcher>();
    std::shared_ptr<FakeGlobalEventMonitor> events = std::make_shared<FakeGlobalEventMonitor>();
    struct Query {
        Point point;
        AXTrafficLightButton kind;
        HoverEnvironment::Answer answer;
    };
    std::vector<Query> queries;
    std::vector<AXHoverTarget> presented;
    std::vector<Rect> triggerFrames;
    std::vector<PaletteContent> contents;
    std::vector<Rect> frames; // where the controller asked the panel to go
    int orderedOut = 0;
    // Declared last so that it is destroyed first, while the fakes, vectors and counter its
    // callbacks reach through `this` still exist.
    std::unique_ptr<HoverPaletteController> controller;

    Harness() {
        desktop->setScreens({screenInfo("LEFT", Rect(0, 0, 1280, 1440))});
        desktop->setWindowList(std::vector<WindowListEntry>{window(kWindow)});
        HoverEnvironment env;
        env.pointer = pointer;
        env.desktop = desktop;
        // Only stores the request. Answering here would end each query in the tick that sent it,
        // and the traces about late, dropped and missing answers could not be played.
        env.hitTest = [this](Point query, AXTrafficLightButton kind,
                             HoverEnvironment::Answer answer) {
            queries.push_back({query, kind, std::move(answer)});
        };
        env.titleButtonLayout = [] { return kLayout; };
        env.globalEvents = events;
        env.now = [this] { return clock; };
        PalettePresenter presenter;
        presenter.show = [this](const PaletteContent& content,
                                const Rect& frame) -> std::optional<Rect> {
            presented.push_back(content.target);
            contents.push_back(content);
            frames.push_back(frame);
            triggerFrames.push_back(content.triggerFrame);
            // A palette of a fixed size below the button, its left edge aligned.
            const Rect& trigger = content.triggerFrame;
            // For the usual trigger at (105, 1321) this is x 105 to 405 and y 1121 to 1321. With
            // one grid and no actions the controller asks for 79 points of height, down to 1242,
            // yet tests treat y 1200 as inside, so they hold only if the controller goes by the
            // frame returned here.
            return Rect(trigger.minX(), trigger.minY() - 200, 300, 200);
        };
        presenter.orderOut = [this] { ++orderedOut; };
        controller = std::make_unique<HoverPaletteController>(std::move(env), presenter);
    }

    // A palette opens only while there is a grid to offer.
    void offerAGrid() { controller->update(Grid::columns("Whole", {1}, {}, 1, GridGaps{}), {}); }

    // The position changes before the event goes out, so whatever the event wakes finds the
    // pointer in its new place. The fake's own moveTo makes a move that no event tells of.
    void moveTo(Point p) {
        pointer->moveTo(p);
        events->send({GlobalEvent::Kind::mouseMoved});
    }
    // Takes the whole button mask. A larger value than before is sent as a press and anything else
    // as a release, so 0 to 1 is a press, and the same mask again would go out as a release.
    void setButtons(std::uint32_t buttons) {
        auto state = *pointer->state();
        const bool down = buttons > state.pressedButtons;
        state.pressedButtons = buttons;
        pointer->setState(state);
        events->send({down ? GlobalEvent::Kind::mouseDown : GlobalEvent::Kind::mouseUp, 1});
    }
    void answer(std::size_t query, std::optional<AXHoverTarget> target) {
        ASSERT_LT(query, queries.size());
        queries[query].answer(target);
    }
};

// Ticks `first` to `last` of the 0.125 s grid.
void tickSteps(Harness& h, int first, int last) {
    for (int step = first; step <= last; ++step) {
        h.clock = step * 0.125;
        h.controller->tick();
    }
}

// Something that happens just before the tick at the given time.
struct Act {
    // In seconds. The acts of a trace must be listed by rising time, since run() stops at the
    // first one not yet due.
    double at;
    std::function<void(Harness&)> act;
};

Act moveTo(double at, Point p) {
    return {at, [p](Harness& h) { h.moveTo(p); }};
}
Act press(double at, unsigned buttons = 1) {
    return {at, [buttons](Harness& h) { h.setButtons(buttons); }};
}
// The index is looked up when the act runs, so it may name a query that has yet to be sent; the
// time must fall after the tick that sends it.
Act answer(double at, std::size_t query, std::optional<AXHoverTarget> target = kTarget) {
    return {at, [query, target](Harness& h) { h.answer(query, target); }};
}
Act act(double at, std::function<void(Harness&)> f) {
    return {at, std::move(f)};
}

struct Trace {
    const char* name;
    std::vector<Act> acts;
    // The last tick, inclusive: 2 gives 16 ticks and 0.375 gives 3. An act timed later than this
    // is never played.
    double until = 2;
    // Not a multiple of 0.125, so 0.15 is reached on the second tick after the one that first sees
    // the pointer at rest.
    double dwell = 0.15;
    std::size_t queries;
    std::size_t presented;
    std::function<void(const Harness&)> check = nullptr;
    // Parked, the poll skips the repeats of a query that found nothing.
    std::optional<std::size_t> queriesWhenParked = std::nullopt;
};

// Ticks every 0.125 s (exact in binary, so "exactly the dwell" means it), the
// acts due before each tick first. With `honourParking` a parked poll is not
// ticked, as its stopped timer would not fire: the decisions must not change.
void run(Harness& h, const Trace& trace, bool honourParking) {
    h.controller->dwellInterval = trace.dwell;
    h.offerAGrid();
    h.controller->start();
    std::size_t next = 0;
    for (int step = 1; step * 0.125 <= trace.until; ++step) {
        h.clock = step * 0.125;
        // Acts due by now run before the tick. One at 0.375 therefore sees the state left by the
        // tick at 0.25, while one at 0.376 waits for step 4 and sees what the tick at 0.375 did.
        while (next < trace.acts.size() && trace.acts[next].at <= h.clock) {
            trace.acts[next++].act(h);
        }
        // Only the tick is left out. The clock and the acts go on, so an act can wake a parked
        // poll, and the tick of that same step then runs.
        if (!h.controller->isStarted() || (honourParking && h.controller->isParked())) {
            continue;
        }
        h.controller->tick();
    }
}

const Point kTwoAway{kOnButton.x + 2, kOnButton.y};
const Point kJustOver{kOnButton.x + 2.01, kOnButton.y};

// Rows are filled by position: name, acts, last tick, dwell, queries sent, palettes presented,
// then the optional check and the query count when parked ticks are skipped.
std::vector<Trace> traces() {
    return {
        {"resting on the button: one query after the dwell, its answer presented",
         {moveTo(0, kOnButton), answer(0.5, 0)},
         2,
         0.15,
         1,
         1,
         [](const Harness& h) {
             // The tick at 0.125 first sees the pointer here, the one at 0.25 is 0.125 s in, short
             // of 0.15, and the one at 0.375 is 0.25 s in and sends the query. That is why answers
             // in these traces come at 0.5 or later.
             EXPECT_EQ(h.queries[0].point.x, 110);
             EXPECT_EQ(h.queries[0].point.y, 110); // flipped by the first screen's top
             EXPECT_EQ(h.queries[0].kind, AXTrafficLightButton::minimize);
             EXPECT_EQ(h.triggerFrames[0], Rect(105, 1321, 14, 14));
         }},
        {"still for exactly the dwell: the query starts on that tick",
         {moveTo(0, kOnButton), act(0.375, [](Harness& h) { EXPECT_EQ(h.queries.size(), 0u); }),
          act(0.376, [](Harness& h) { EXPECT_EQ(h.queries.size(), 1u); })},
         0.5,
         0.25,
         1,
         0},
        {"dwell 0: the first still tick queries",
         {moveTo(0, kOnButton), act(0.26, [](Harness& h) { EXPECT_EQ(h.queries.size(), 1u); })},
         0.375,
         0,
         1,
         0},
        {"2 points away counts as still",
         {moveTo(0, kOnButton), moveTo(0.25, kTwoAway)},
         0.375,
         0.25,
         1,
         0},
        {"2.01 points away restarts the dwell",
         {moveTo(0, kOnButton), moveTo(0.25, kJustOver)},
         0.375,
         0.25,
         0,
         0},
        {"a slow drift restarts the dwell once it passes 2 points in all",
         {moveTo(0, kOnButton), moveTo(0.25, {111, 1330}), moveTo(0.375, {112, 1330}),
          moveTo(0.5, {113, 1330})},
         0.625,
         0.375,
         0,
         0},
        {"over the Dock: no query",
         {act(0,
              [](Harness& h) { h.desktop->setWindowList(std::vector{window(kWindow, "Dock")}); }),
          moveTo(0, kOnButton)},
         1,
         0.15,
         0,
         0},
        {"over the notification centre: no query",
         {act(0,
              [](Harness& h) {
                  // Same bounds and layer as the window that passes, so the owner's name alone
                  // holds the query back.
                  h.desktop->setWindowList(std::vector{window(kWindow, "Notification Center")});
              }),
          moveTo(0, kOnButton)},
         1,
         0.15,
         0,
         0},
        {"a window of layer 21 in front: no query, though one behind would pass",
         {act(0,
              [](Harness& h) {
                  h.desktop->setWindowList(
                      std::vector{window(kWindow, "Shield", 21), window(kWindow, "XTerm", 20)});
              }),
          moveTo(0, kOnButton)},
         1,
         0.15,
         1,
         0},
        {"150 points right of the left edge: no query", {moveTo(0, {250, 1330})}, 1, 0.15, 0, 0},
        {"149 points right of the left edge: a query", {moveTo(0, {249, 1330})}, 1, 0.15, 1, 0},
        {"more than 55 points below the top edge: no query",
         {moveTo(0, {110, 1284.5})},
         1,
         0.15,
         0,
         0},
        {"the pointer moves 3 points while the query is out: its answer is dropped",
         {moveTo(0, kOnButton), moveTo(0.5, {113, 1330}), answer(0.625, 0),
          act(0.626, [](Harness& h) { EXPECT_EQ(h.queries.size(), 1u); })},
         1.5,
         0.15,
         2,
         0},
        {"the left button goes down while the query is out: dropped",
         {moveTo(0, kOnButton), press(0.5), answer(0.625, 0)},
         1,
         0.15,
         1,
         0},
        {"a drag across the button never queries",
         {press(0), moveTo(0, kOnButton), moveTo(0.5, {150, 1330}), moveTo(1, {200, 1330})},
         1.5,
         0.15,
         0,
         0},
        {"the trigger changes while the query is out: dropped",
         {moveTo(0, kOnButton),
          act(0.5, [](Harness& h) { h.controller->setTrigger(AXTrafficLightButton::close); }),
          answer(0.625, 0)},
         1,
         0.15,
         1,
         0},
        {"trigger none: the palette never opens",
         {act(0, [](Harness& h) { h.controller->setTrigger(AXTrafficLightButton::none); }),
          moveTo(0, kOnButton)},
         1,
         0.15,
         0,
         0},
        {"zoom trigger: the region is at the right edge",
         {act(0, [](Harness& h) { h.controller->setTrigger(AXTrafficLightButton::zoom); }),
          moveTo(0, {880, 1330}), answer(0.5, 0, AXHoverTarget{{42, 7}, Rect(875, 105, 14, 14)})},
         1,
         0.15,
         1,
         1,
         [](const Harness& h) { EXPECT_EQ(h.queries[0].kind, AXTrafficLightButton::zoom); }},
        {"zoom trigger: the left corner is no longer a region",
         {act(0, [](Harness& h) { h.controller->setTrigger(AXTrafficLightButton::zoom); }),
          moveTo(0, kOnButton)},
         1,
         0.15,
         0,
         0},
        {"an answer of nothing: no palette; the poll tries again only after a change",
         {moveTo(0, kOnButton), answer(0.5, 0, std::nullopt), moveTo(1, {111, 1330}),
          answer(1.25, 1, std::nullopt)},
         2,
         0.15,
         3,
         0,
         nullptr,
         2},
        {"an answer after stop() is dropped",
         {moveTo(0, kOnButton), act(0.4, [](Harness& h) { h.controller->stop(); }), answer(0.5, 0)},
         1,
         0.15,
         1,
         0},
        {"an answer that never comes blocks further queries, nothing else",
         {moveTo(0, kOnButton)},
         2,
         0.15,
         1,
         0},
        {"a late answer, after the pointer left and came back, is dropped; a fresh query follows",
         {moveTo(0, kOnButton), moveTo(0.5, {400, 900}), moveTo(0.75, kOnButton), answer(1.125, 0)},
         2,
         0.15,
         2,
         0},
        {"left button held inside the palette or on the trigger: it stays",
         {moveTo(0, kOnButton), answer(0.5, 0), moveTo(0.625, {150, 1200}), press(0.75),
          moveTo(0.875, {112, 1325}), moveTo(1, {150, 1200})},
         1.5,
         0.15,
         1,
         1,
         [](const Harness& h) {
             EXPECT_TRUE(h.controller->isPanelShown());
             EXPECT_EQ(h.orderedOut, 0);
         }},
        {"left button held elsewhere: it closes and stays closed while held",
         {moveTo(0, kOnButton), answer(0.5, 0),
          act(0.625,
              [](Harness& h) {
                  h.moveTo({600, 400});
                  h.setButtons(1);
              }),
          moveTo(0.75, kOnButton)},
         1.5,
         0.15,
         1,
         1,
         [](const Harness& h) {
             // The button is not released again in this trace. The pointer is back on the trigger
             // from 0.75 to 1.5, far longer than the dwell, and still no second query goes out.
             EXPECT_FALSE(h.controller->isPanelShown());
             EXPECT_EQ(h.orderedOut, 1);
         }},
        {"leaving palette and button closes it; resting on the button reopens it",
         {moveTo(0, kOnButton), answer(0.5, 0), moveTo(0.625, {600, 400}), moveTo(0.75, kOnButton),
          answer(1.25, 1)},
         1.5,
         0.15,
         2,
         2},
        {"two screens: the flip uses the first screen's top wherever the pointer is",
         {act(0,
              [](Harness& h) {
                  h.desktop->setScreens({screenInfo("LEFT", Rect(0, 0, 1280, 1440)),
                                         screenInfo("RIGHT", Rect(1280, 400, 1280, 720))});
                  h.desktop->setWindowList(std::vector{window(Rect(1380, 400, 800, 600))});
              }),
          moveTo(0, {1390, 1030}), answer(0.5, 0, AXHoverTarget{{42, 7}, Rect(1385, 405, 14, 14)})},
         1,
         0.15,
         1,
         1,
         [](const Harness& h) {
             // 1440 − 1030 = 410, ten points below the window's top edge at 400. Flipped by
             // RIGHT's own top it would be 1120 − 1030 = 90, above the window altogether.
             EXPECT_EQ(h.queries[0].point.y, 410);
             EXPECT_EQ(h.triggerFrames[0], Rect(1385, 1021, 14, 14));
         }},
        {"the first screen's top is read again when the answer comes",
         {moveTo(0, kOnButton),
          act(0.4,
              [](Harness& h) {
                  // Shrinks the screen while the query is out. The answer's frame is then flipped
                  // by the new top, 1000 − 105 − 14 = 881, instead of the 1321 that the old top
                  // would give.
                  h.desktop->setScreens({screenInfo("LEFT", Rect(0, 0, 1280, 1000))});
              }),
          answer(0.5, 0)},
         1,
         0.15,
         1,
         1,
         [](const Harness& h) { EXPECT_EQ(h.triggerFrames[0], Rect(105, 881, 14, 14)); }},
        {"no screens: no query",
         {act(0, [](Harness& h) { h.desktop->setScreens({}); }), moveTo(0, kOnButton)},
         1,
         0.15,
         0,
         0},
        {"no window list: no query; a list arriving later wakes the poll",
         {act(0, [](Harness& h) { h.desktop->setWindowList(std::nullopt); }), moveTo(0, kOnButton),
          act(1, [](Harness& h) { h.desktop->setWindowList(std::vector{window(kWindow)}); })},
         1.5,
         0.15,
         1,
         0},
        {"a window moving under the resting pointer wakes the poll",
         {act(0,
              [](Harness& h) {
                  // This window starts at x 500, so it is not under the pointer and the poll can
                  // park. With parked ticks skipped, only a wake by the new list at 1 s can lead
                  // to the query expected here.
                  h.desktop->setWindowList(std::vector{window(Rect(500, 500, 400, 300))});
              }),
          moveTo(0, kOnButton),
          act(1, [](Harness& h) { h.desktop->setWindowList(std::vector{window(kWindow)}); })},
         1.5,
         0.15,
         1,
         0},
    };
}

TEST(HoverPaletteController, Traces) {
    for (const bool honourParking : {false, true}) {
        for (const Trace& trace : traces()) {
            SCOPED_TRACE(std::string(trace.name) + (honourParking ? " (parked)" : ""));
            Harness h;
            run(h, trace, honourParking);
            // The trace answered with nothing is the one that sets its own parked count. Ticked
            // throughout, it asks again after each empty answer and gets to 3; with parked ticks
            // skipped, the second query waits for the move at 1 s and nothing follows it, so 2.
            EXPECT_EQ(h.queries.size(), honourParking && trace.queriesWhenParked
                                            ? *trace.queriesWhenParked
                                            : trace.queries);
            EXPECT_EQ(h.presented.size(), trace.presented);
            if (trace.check) {
                trace.check(h);
            }
        }
    }
}

TEST(HoverPaletteController, InitialState) {
    Harness h;
    HoverPaletteController& c = *h.controller;
    EXPECT_EQ(c.dwellInterval, 0.15);
    EXPECT_EQ(c.scale, 1.0);
    EXPECT_EQ(c.trigger(), AXTrafficLightButton::minimize);
    EXPECT_FALSE(c.onPlacement || c.onGridSelection || c.onCommand || c.gridProvider);
    EXPECT_FALSE(c.isStarted());
    EXPECT_FALSE(c.isPanelShown());
    EXPECT_EQ(c.queries().generation, 0);
    EXPECT_FALSE(c.queries().pending.has_value());
    EXPECT_FALSE(c.grid().has_value());
    EXPECT_TRUE(c.alternateGrids().empty());
}

TEST(HoverPaletteController, StartTwiceMakesOneTimer) {
    Harness h;
    h.controller->start();
    h.controller->start();
    // The timer is a child of the controller, so a second start that made another one would be
    // found here as 2.
    EXPECT_EQ(h.controller->findChildren<QTimer*>().size(), 1);
}

TEST(HoverPaletteController, StopIsSafeBeforeStartAndTwice) {
    Harness h;
    h.controller->stop();
    EXPECT_FALSE(h.controller->isStarted());
    h.controller->start();
    h.controller->stop();
    h.controller->stop();
    EXPECT_FALSE(h.controller->isStarted());
    h.controller->start();
    EXPECT_TRUE(h.controller->isStarted());
}

TEST(HoverPaletteController, UpdateStoresGridsWithoutTouchingThePalette) {
    Harness h;
    const Grid grid = Grid::columns("Halves", {1, 1}, {}, 1, GridGaps{});
    h.controller->update(grid, {grid, grid});
    ASSERT_TRUE(h.controller->grid().has_value());
    EXPECT_EQ(h.controller->grid()->name, "Halves");
    // The repeated grid counts twice, as storing drops nothing; it is HoverPaletteDesign::choices
    // that offers the same grid once.
    EXPECT_EQ(h.controller->alternateGrids().size(), 2u);
    EXPECT_EQ(h.orderedOut, 0);
}

TEST(HoverPaletteController, ParksOnlyWhenSettledAndAsksForMotionOnlyWhileParked) {
    Harness h;
    h.controller->start();
    h.moveTo({600, 400}); // a window body: the pre-filter fails
    tickSteps(h, 1, 4);
    EXPECT_TRUE(h.controller->isParked());
    EXPECT_EQ(h.events->selectedMask(), kMouseMovedEvents | kMouseDownEvents | kMouseUpEvents);
    // The first motion wakes it and is the last one asked for.
    h.moveTo({601, 400});
    // The event itself wakes the poll, with no tick in between. From then on ticks read the
    // pointer, so the event mask drops to 0.
    EXPECT_FALSE(h.controller->isParked());
    EXPECT_EQ(h.events->selectedMask(), 0u);
    // A trigger change wakes it too.
    h.clock += 0.125;
    h.controller->tick();
    EXPECT_TRUE(h.controller->isParked());
    // The region that was ruled out belonged to the old trigger, so a parked decision no longer
    // holds once the trigger changes.
    h.controller->setTrigger(AXTrafficLightButton::close);
    EXPECT_FALSE(h.controller->isParked());
    EXPECT_EQ(h.events->selectedMask(), 0u);
}

// The pointer comes to rest on the button while the poll, about to park,
// reads the window list: that move came before motion was asked for, so no
// event tells of it, and the palette opens all the same.
TEST(HoverPaletteController, AMoveJustBeforeTheParkStillOpensThePalette) {
    Harness h;
    h.offerAGrid();
    h.controller->start();
    h.moveTo({600, 400}); // a window body: the pre-filter fails
    h.desktop->whileListing = [&h] {
        h.desktop->whileListing = nullptr;
        // Moves the fake directly and not through Harness::moveTo, so no mouseMoved is sent. The
        // controller has to find this move by looking at the pointer again.
        h.pointer->moveTo(kOnButton);
    };
    // As the timer would: a parked poll is not ticked.
    for (int step = 1; step <= 10 && h.queries.empty(); ++step) {
        h.clock = step * 0.125;
        // If the poll parked on the old position, nothing would wake it: the loop would run
        // through its remaining steps without a tick and the check below would fail for want of a
        // query.
        if (!h.controller->isParked()) {
            h.controller->tick();
        }
    }
    ASSERT_EQ(h.queries.size(), 1u);
    EXPECT_EQ(h.queries[0].point.x, kOnButton.x);
    h.answer(0, kTarget);
    EXPECT_TRUE(h.controller->isPanelShown());
}

TEST(HoverPaletteController, NeverParksWhileAQueryIsOutOrThePaletteIsShown) {
    Harness h;
    h.offerAGrid();
    h.controller->start();
    h.moveTo(kOnButton);
    for (int step = 1; step <= 6; ++step) {
        h.clock = step * 0.125;
        h.controller->tick();
        EXPECT_FALSE(h.controller->isParked());
    }
    h.answer(0, kTarget);
    ASSERT_TRUE(h.controller->isPanelShown());
    // While the panel is shown the controller listens for presses and keys but not for motion, so
    // it needs its ticks to notice the pointer leaving.
    for (int step = 7; step <= 12; ++step) {
        h.clock = step * 0.125;
        h.controller->tick();
        EXPECT_FALSE(h.controller->isParked());
    }
}

TEST(HoverPaletteController, StopWhileParkedLeavesNoMonitor) {
    Harness h;
    h.controller->start();
    h.moveTo({600, 400});
    tickSteps(h, 1, 4);
    ASSERT_TRUE(h.controller->isParked());
    h.controller->stop();
    EXPECT_FALSE(h.controller->isParked());
    // A mask left behind would keep events coming to a controller that no longer polls.
    EXPECT_EQ(h.events->selectedMask(), 0u);
    h.desktop->setWindowList(std::vector{window(kWindow)}); // no listener left to wake
    EXPECT_FALSE(h.controller->isStarted());
}

// Rests on the button until the query goes out, then answers it.
void openPalette(Harness& h, std::size_t query = 0) {
    h.controller->start();
    h.moveTo(kOnButton);
    // At most 8 ticks, or 1 s, so a controller that never asks fails the assertion below instead
    // of hanging the test. The clock is added to, which lets a test open the palette from any
    // point in time.
    for (int step = 0; step < 8 && h.queries.size() <= query; ++step) {
        h.clock += 0.125;
        h.controller->tick();
    }
    ASSERT_GT(h.queries.size(), query);
    h.answer(query, kTarget);
}

Grid namedColumns(const std::string& name, int count) {
    return Grid::columns(name, std::vector<double>(static_cast<std::size_t>(count), 1.0), {}, 1,
                         GridGaps{});
}

TEST(HoverPalettePresent, BuildsTheContentFromTheProvidedGrids) {
    Harness h;
    h.desktop->setScreens({screenInfo("LEFT", Rect(0, 0, 1280, 1440)),
                           screenInfo("RIGHT", Rect(1280, 0, 1280, 1440))});
    auto screens = h.desktop->screens();
    // screenInfo() leaves the screen number at its default, and the row for moving to a display
    // takes its id from it: 12 here becomes "display-12" below.
    screens[0].screenNumber = 11;
    screens[1].screenNumber = 12;
    screens[1].localizedName = "Right";
    h.desktop->setScreens(screens);
    const Grid one = namedColumns("Whole", 1);
    const Grid three = namedColumns("Thirds", 3);
    int provided = 0;
    // This grid must not be shown: the provider's result replaces it when the palette opens, and
    // grid() returns "Thirds" at the end.
    h.controller->update(namedColumns("Stale", 2), {});
    h.controller->gridProvider = [&] {
        ++provided;
        return HoverPaletteController::Grids{three, {one, three}};
    };
    // It does nothing, but its presence brings the action rows; without a receiver they are left
    // out.
    h.controller->onCommand = [](const AXHoverTarget&, const HoverPaletteCommand&) {};
    h.controller->scale = 1.5;
    openPalette(h);
    ASSERT_EQ(h.contents.size(), 1u);
    EXPECT_EQ(provided, 1);
    const PaletteContent& content = h.contents[0];
    EXPECT_EQ(content.target.key, kTarget.key);
    EXPECT_EQ(content.triggerFrame, Rect(105, 1321, 14, 14));
    ASSERT_EQ(content.sections.size(), 2u);
    EXPECT_EQ(content.sections[0].choices[0].grid.name, "Whole");
    EXPECT_EQ(content.sections[1].choices[0].grid.name, "Thirds");
    ASSERT_EQ(content.actions.size(), 3u); // full screen, arrange, move to RIGHT
    // The wording for an unknown application, although the window on the list belongs to XTerm:
    // the list's owner name is not used for it.
    EXPECT_EQ(content.actions[1].title, "Arrange All App Windows");
    EXPECT_EQ(content.actions[2].id, "display-12");
    EXPECT_EQ(content.arrangeChoices.size(), 4u);
    EXPECT_EQ(content.metrics, HoverPaletteDesign::metrics({1, 1}, 3, 1.5));
    EXPECT_EQ(content.scale, 1.5);
    // The sections take 20 + 2·21 + 2·38 + 17 and the actions 17 + 3·24, 244 in all and 366 at
    // scale 1.5, so the panel runs from 1321 down to 955. Its width is 226 · 1.5 = 339, which fits
    // on LEFT without a shift.
    EXPECT_EQ(h.frames[0],
              Rect(105, 1321 - content.metrics.panelHeight, 339, content.metrics.panelHeight));
    EXPECT_EQ(h.controller->grid()->name, "Thirds");
}

TEST(HoverPalettePresent, NoActionRowsWithoutACommandReceiver) {
    Harness h;
    h.offerAGrid();
    openPalette(h);
    ASSERT_EQ(h.contents.size(), 1u);
    EXPECT_TRUE(h.contents[0].actions.empty());
    // One section of one row: 20 once, 21 for the section, 38 for the row. Without actions,
    // neither their rows nor the 17 that comes with them is added.
    EXPECT_EQ(h.contents[0].metrics.panelHeight, 20 + 21 + 38);
}

TEST(HoverPalettePresent, NoPaletteWithoutAGridOrWithControlHeld) {
    Harness none;
    // The query is still sent and answered; the empty result matters only when the palette is
    // about to be shown.
    none.controller->gridProvider = [] { return HoverPaletteController::Grids{}; };
    openPalette(none);
    EXPECT_FALSE(none.controller->isPanelShown());
    EXPECT_TRUE(none.contents.empty());

    // Control held while the dwell completes: no palette, and the next still
    // tick asks again, so releasing Control while resting opens it.
    Harness h;
    h.offerAGrid();
    h.controller->start();
    h.moveTo(kOnButton);
    PointerState state = *h.pointer->state();
    state.modifiers.control = true;
    h.pointer->setState(state);
    // Control does not hold back the query, which goes out on step 3 as usual; it is the answer
    // that opens nothing.
    tickSteps(h, 1, 3);
    ASSERT_EQ(h.queries.size(), 1u);
    h.answer(0, kTarget);
    EXPECT_FALSE(h.controller->isPanelShown());
    state.modifiers.control = false;
    h.pointer->setState(state);
    // One further tick asks again: the dwell is already complete and does not start over.
    tickSteps(h, 4, 4);
    ASSERT_EQ(h.queries.size(), 2u);
    h.answer(1, kTarget);
    EXPECT_TRUE(h.controller->isPanelShown());
}

TEST(HoverPalettePresent, PicksCloseThePaletteThenCallOut) {
    const Grid one = namedColumns("Whole", 1);
    const Grid three = namedColumns("Thirds", 3);
    struct Received {
        std::vector<std::string> calls;
        std::vector<CellPath> paths;
        // Starts out true so that a callback that never ran fails the check for false.
        bool shownAtCall = true;
    };
    // Opens a palette whose first section has the one-cell grid and whose second has the
    // three-cell grid. Each callback notes its call and whether the panel was still shown at that
    // moment.
    auto rig = [&](Harness& h, Received& r) {
        h.controller->update(one, {one, three});
        h.controller->onPlacement = [&](const AXHoverTarget& target, const Grid& grid,
                                        const std::vector<CellPath>& paths,
                                        const std::string& name) {
            r.calls.push_back("placement " + grid.name + " " + name);
            r.paths = paths;
            r.shownAtCall = h.controller->isPanelShown();
            EXPECT_EQ(target.key, kTarget.key);
        };
        h.controller->onGridSelection = [&](const AXHoverTarget&, const Grid& grid) {
            r.calls.push_back("selection " + grid.name);
            r.shownAtCall = h.controller->isPanelShown();
        };
        h.controller->onCommand = [&](const AXHoverTarget&, const HoverPaletteCommand& command) {
            r.calls.push_back(std::holds_alternative<HoverPaletteCommand::FullScreen>(command.value)
                                  ? "full screen"
                                  : "other command");
            r.shownAtCall = h.controller->isPanelShown();
        };
        openPalette(h);
        ASSERT_EQ(h.contents.size(), 1u);
    };
    {
        Harness h;
        Received r;
        rig(h, r);
        const PaletteContent content = h.contents[0];
        // A one-cell grid leaves no cell to choose, so the pick is a placement at once. It reports
        // the path of that single cell and the grid's name.
        content.pick(content.sections[0].choices[0]);
        EXPECT_EQ(r.calls, (std::vector<std::string>{"placement Whole Whole"}));
        ASSERT_EQ(r.paths.size(), 1u);
        EXPECT_EQ(r.paths[0], one.cells(Rect(0, 0, 100, 64))[0].path);
        EXPECT_FALSE(r.shownAtCall);
        EXPECT_EQ(h.orderedOut, 1);
        // A second pick after the palette closed does nothing.
        content.pick(content.sections[0].choices[0]);
        EXPECT_EQ(r.calls.size(), 1u);
    }
    {
        Harness h;
        Received r;
        rig(h, r);
        // With three cells the position is still open, so the grid alone is reported through
        // onGridSelection and no placement is made.
        h.contents[0].pick(h.contents[0].sections[1].choices[0]);
        EXPECT_EQ(r.calls, (std::vector<std::string>{"selection Thirds"}));
        EXPECT_FALSE(r.shownAtCall);
    }
    {
        Harness h;
        Received r;
        rig(h, r);
        h.contents[0].command(HoverPaletteCommand{HoverPaletteCommand::FullScreen{}});
        EXPECT_EQ(r.calls, (std::vector<std::string>{"full screen"}));
        EXPECT_FALSE(r.shownAtCall);
    }
    {
        Harness h;
        Received r;
        rig(h, r);
        h.contents[0].close();
        EXPECT_TRUE(r.calls.empty());
        EXPECT_FALSE(h.controller->isPanelShown());
    }
}

TEST(HoverPalettePresent, DismissalMonitors) {
    constexpr std::uint32_t kEscape = 0xff1b;
    struct Case {
        const char* name;
        std::optional<Point> pointerAt; // where the pointer is when the event comes
        GlobalEvent event;
        bool staysOpen;
    };
    // Inside the frame the harness returned. A press here leaves the panel open, whereas a press
    // on the trigger closes it, even though the pointer may rest there.
    const Point insidePanel{200, 1200};
    const std::vector<Case> cases = {
        {"Escape closes", std::nullopt, {GlobalEvent::Kind::keyDown, 0, kEscape}, false},
        {"another key does not", std::nullopt, {GlobalEvent::Kind::keyDown, 0, 'a'}, true},
        {"a left press outside closes", Point{900, 300}, {GlobalEvent::Kind::mouseDown, 1}, false},
        {"a right press outside closes", Point{900, 300}, {GlobalEvent::Kind::mouseDown, 3}, false},
        {"a back-button press outside closes",
         Point{900, 300},
         {GlobalEvent::Kind::mouseDown, 8},
         false},
        {"a press inside passes on", insidePanel, {GlobalEvent::Kind::mouseDown, 1}, true},
        {"a press on the trigger closes", kOnButton, {GlobalEvent::Kind::mouseDown, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.offerAGrid();
        openPalette(h);
        ASSERT_TRUE(h.controller->isPanelShown());
        EXPECT_EQ(h.events->selectedMask(), kMouseDownEvents | kKeyDownEvents);
        if (c.pointerAt) {
            // Moved without an event and without a tick, so whatever closes the panel is the event
            // sent next.
            h.pointer->moveTo(*c.pointerAt);
        }
        h.events->send(c.event);
        EXPECT_EQ(h.controller->isPanelShown(), c.staysOpen);
        if (!c.staysOpen) {
            EXPECT_EQ(h.events->selectedMask(), 0u); // removed with the panel
        }
    }
}

} // namespace
} // namespace marvolan
