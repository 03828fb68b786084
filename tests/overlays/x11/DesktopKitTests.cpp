// The X11 pieces of the overlay kit on a real server: the watched window list
// and screens, raw global events, screen capture and the compositor check.
#include "X11Session.h"
#include "platform/x11/X11DesktopWatcher.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11SystemNotifications.h"
#include "platform/x11/XcbEventReader.h"
#include "x11/TestClients.h"

#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::waitUntil;

struct Kit {
    std::shared_ptr<XcbConnection> connection = XcbConnection::open();
    std::shared_ptr<X11Desktop> desktop = std::make_shared<X11Desktop>(connection);
};

const WindowListEntry* entryOf(const std::vector<WindowListEntry>& list, xcb_window_t window) {
    for (const WindowListEntry& entry : list) {
        if (entry.windowNumber == static_cast<std::int64_t>(window)) {
            return &entry;
        }
    }
    return nullptr;
}

// Waits until every reader of `events` has been handed every event the server
// sent before now: a property written on the root reaches that connection
// after them, and each event goes to each reader of a connection in turn.
bool handledSoFar(const std::shared_ptr<XcbConnection>& events, XcbConnection& writer) {
    const xcb_atom_t marker = writer.atom("MARVOLAN_TEST_MARK");
    bool heard = false;
    XcbEventReader reader(events, [&](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == marker) {
            heard = true;
        }
    });
    reader.select(events->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    events->sync();
    const std::uint32_t value = 1;
    xcb_change_property(writer.raw(), XCB_PROP_MODE_REPLACE, writer.root(), marker,
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    writer.flush();
    return waitUntil([&] { return heard; });
}

// Moves the window and waits until the manager has moved its frame.
bool moveAndWait(X11Desktop& desktop, xcb_window_t window, int x, int y) {
    const auto before = desktop.visibleFrame(window);
    testing::runProgram(
        {"xdotool", "windowmove", std::to_string(window), std::to_string(x), std::to_string(y)});
    return waitUntil([&] { return desktop.visibleFrame(window) != before; });
}

TEST(DesktopWatcher, RenewsTheListOnlyAfterTheServerReportsAChange) {
    Kit kit;
    ASSERT_TRUE(kit.connection);
    auto watcher = X11DesktopWatcher::open(*kit.connection, 1);
    ASSERT_TRUE(watcher);
    int changes = 0;
    watcher->addListener([&](DesktopWatcher::Change) { ++changes; });

    testing::XTermProgram xterm("80x24+300+200");
    const xcb_window_t window = xterm.window(*kit.desktop);
    ASSERT_TRUE(waitUntil([&] {
        const auto list = watcher->windowList();
        return list && entryOf(*list, window);
    }));
    const auto list = *watcher->windowList();
    const WindowListEntry& entry = *entryOf(list, window);
    EXPECT_EQ(entry.ownerName, "XTerm");
    EXPECT_EQ(entry.ownerPID, xterm.pid());
    EXPECT_EQ(entry.layer, 0);
    EXPECT_EQ(entry.bounds, kit.desktop->visibleFrame(window));

    // Read again without a change: from the cache.
    const int renewals = watcher->windowListRenewals();
    for (int i = 0; i < 5; ++i) {
        watcher->windowList();
    }
    EXPECT_EQ(watcher->windowListRenewals(), renewals);

    // A move is reported, and the next read shows it.
    const int before = changes;
    testing::runProgram({"xdotool", "windowmove", std::to_string(window), "500", "300"});
    ASSERT_TRUE(waitUntil([&] { return changes > before; }));
    ASSERT_TRUE(waitUntil([&] {
        const auto moved = watcher->windowList();
        const WindowListEntry* e = moved ? entryOf(*moved, window) : nullptr;
        return e && e->bounds == kit.desktop->visibleFrame(window) &&
               e->bounds->minX() != entry.bounds->minX();
    }));
    EXPECT_GT(watcher->windowListRenewals(), renewals);
}

TEST(DesktopWatcher, SharesTheMainThreadsConnectionWithTheDesktopsNotifications) {
    // As the application wires them: both read events on one connection, the
    // watcher reads the desktop on another. The notifications' selection on
    // the root, made later, adds to the watcher's instead of replacing it.
    const auto mainThread = XcbConnection::open();
    Kit kit;
    ASSERT_TRUE(mainThread && kit.connection);
    X11DesktopWatcher watcher(mainThread, kit.desktop, 1);
    X11SystemNotifications notifications(mainThread);
    int changes = 0, activations = 0;
    watcher.addListener([&](DesktopWatcher::Change) { ++changes; });
    const auto activated = notifications.onApplicationActivated([&] { ++activations; });
    ASSERT_TRUE(watcher.windowList());

    testing::XTermProgram xterm("80x24+300+200");
    const xcb_window_t window = xterm.window(*kit.desktop);
    EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
    ASSERT_TRUE(waitUntil([&] {
        const auto list = watcher.windowList();
        return list && entryOf(*list, window);
    }));
    ASSERT_EQ(testing::runProgram({"xdotool", "windowactivate", std::to_string(window)}), 0);
    EXPECT_TRUE(waitUntil([&] { return activations > 0; }));
    // What the activation changed is told before the move: the move alone
    // moves a frame, which only the watcher's selection on the root reports.
    ASSERT_TRUE(handledSoFar(mainThread, *kit.connection));
    const int before = changes;
    testing::runProgram({"xdotool", "windowmove", std::to_string(window), "500", "300"});
    EXPECT_TRUE(waitUntil([&] { return changes > before; }));
}

// The hover poll reads the list and parks until it hears of a change; a
// change that came in with the read's replies must not leave the next one
// untold. Each of two moves, with no read between, is announced.
TEST(DesktopWatcher, TellsOfEachChangeAlsoWithoutAReadBetween) {
    const auto mainThread = XcbConnection::open();
    Kit kit;
    ASSERT_TRUE(mainThread && kit.connection);
    X11DesktopWatcher watcher(mainThread, kit.desktop, 1);
    int changes = 0;
    watcher.addListener([&](DesktopWatcher::Change) { ++changes; });

    testing::XTermProgram xterm("80x24+300+200");
    const xcb_window_t window = xterm.window(*kit.desktop);
    ASSERT_TRUE(waitUntil([&] {
        const auto list = watcher.windowList();
        return list && entryOf(*list, window);
    }));
    const int renewals = watcher.windowListRenewals();
    for (const auto& [x, y] : {std::pair{500, 300}, std::pair{700, 400}}) {
        ASSERT_TRUE(handledSoFar(mainThread, *kit.connection));
        const int before = changes;
        ASSERT_TRUE(moveAndWait(*kit.desktop, window, x, y));
        EXPECT_TRUE(waitUntil([&] { return changes > before; })) << "moved to " << x << "," << y;
    }
    EXPECT_EQ(watcher.windowListRenewals(), renewals);
    // The next read shows where the window stands now.
    const auto list = watcher.windowList();
    ASSERT_TRUE(list && entryOf(*list, window));
    EXPECT_EQ(entryOf(*list, window)->bounds, kit.desktop->visibleFrame(window));
}

TEST(DesktopWatcher, NamesDocksAndNotificationsAsThePreFilterKnowsThem) {
    Kit kit;
    auto watcher = X11DesktopWatcher::open(*kit.connection, 1);
    ASSERT_TRUE(watcher);
    testing::TestWindowProgram program;
    const auto dock = program.open("dock", "0 1400 2560 40 type=dock strut=0,0,0,40", *kit.desktop);
    const auto note = program.open("note", "2200 40 300 80 type=notification", *kit.desktop, false);
    ASSERT_TRUE(waitUntil([&] {
        const auto list = watcher->windowList();
        return list && entryOf(*list, dock);
    }));
    const auto list = *watcher->windowList();
    EXPECT_EQ(entryOf(list, dock)->ownerName, "Dock");
    EXPECT_EQ(entryOf(list, dock)->layer, 20);
    if (const WindowListEntry* entry = entryOf(list, note)) {
        EXPECT_EQ(entry->ownerName, "Notification Center");
    }
    // The dock's strut shrinks the visible frame of the screen it sits on.
    ASSERT_TRUE(waitUntil([&] {
        const auto screens = watcher->screens();
        return !screens.empty() && screens.front().visibleFrame.minY() == 40;
    }));
}

TEST(GlobalEvents, RawButtonsKeysAndMotionOnlyWhileSelected) {
    Kit kit;
    auto events = X11GlobalEventMonitor::open(*kit.connection);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->selectedMask(), 0u);
    std::vector<GlobalEvent> seen;
    const auto token = events->addMonitor(kMouseDownEvents | kMouseUpEvents | kKeyDownEvents,
                                          [&](const GlobalEvent& e) { seen.push_back(e); });
    testing::runProgram({"xdotool", "mousemove", "700", "700", "click", "3"});
    testing::runProgram({"xdotool", "click", "4"}); // a wheel step: no mouse down
    testing::runProgram({"xdotool", "key", "a"});
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(seen.begin(), seen.end(), [](const GlobalEvent& e) {
            return e.kind == GlobalEvent::Kind::keyDown;
        });
    }));
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(kit.connection->raw());
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, 'a');
    ASSERT_TRUE(keycodes);
    const std::uint8_t a = keycodes[0];
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    const std::vector<GlobalEvent> expected = {
        {GlobalEvent::Kind::mouseDown, 3, 0},
        {GlobalEvent::Kind::mouseUp, 3, 0},
        {GlobalEvent::Kind::keyDown, 0, 'a', a},
    };
    EXPECT_EQ(seen, expected);
    // No motion was asked for, none came.
    events->removeMonitor(token);
    EXPECT_EQ(events->selectedMask(), 0u);

    bool moved = false;
    const auto motion = events->addMonitor(kMouseMovedEvents, [&](const GlobalEvent& e) {
        moved = e.kind == GlobalEvent::Kind::mouseMoved;
    });
    testing::runProgram({"xdotool", "mousemove_relative", "20", "20"});
    EXPECT_TRUE(waitUntil([&] { return moved; }));
    events->removeMonitor(motion);
}

TEST(ScreenCapture, SharedMemoryAndGetImageReadTheSamePixels) {
    MARVOLAN_SKIP_UNLESS_BOTH_MONITORS_REACHABLE();
    Kit kit;
    testing::TestWindowProgram program;
    program.open("white", "1300 300 400 300", *kit.desktop); // the helper paints white
    X11ScreenCapture shared(kit.connection, true);
    X11ScreenCapture plain(kit.connection, false);
    const Rect area(1350, 380, 64, 32);
    std::optional<CapturedImage> a, b;
    ASSERT_TRUE(waitUntil([&] {
        a = shared.capture(area);
        return a && a->pixels[0] == 0xff && a->pixels[1] == 0xff && a->pixels[2] == 0xff;
    }));
    b = plain.capture(area);
    ASSERT_TRUE(b);
    EXPECT_TRUE(shared.usesSharedMemory());
    EXPECT_FALSE(plain.usesSharedMemory());
    EXPECT_EQ(a->width, 64);
    EXPECT_EQ(a->height, 32);
    EXPECT_EQ(a->pixels, b->pixels);
    // Clipped to the root; nothing off it.
    const auto edge = plain.capture(Rect(2540, 1430, 40, 40));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->width, 20);
    EXPECT_EQ(edge->height, 10);
    EXPECT_FALSE(plain.capture(Rect(3000, 0, 10, 10)));
    EXPECT_FALSE(plain.capture(Rect::null()));
}

} // namespace
} // namespace marvolan
