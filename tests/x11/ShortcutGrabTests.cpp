// Global shortcuts as key grabs on a real X server: keys pressed with
// xdotool (XTEST), so they reach the grabs the way a keyboard's do.
#include "EventLoop.h"
#include "TestClients.h"

#include "core/MarvolanLog.h"
#include "platform/fake/FakeUserDefaults.h"
#include "platform/x11/X11ShortcutRegistry.h"

#include <QElapsedTimer>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace marvolan {
namespace {

using namespace marvolan::testing;

// Presses and releases of one name.
struct Counter {
    int downs = 0;
    int ups = 0;
    Subscription down;
    Subscription up;
    Counter(ShortcutRegistry& registry, const ShortcutName& name)
        : down(registry.onKeyDown(name, [this] { ++downs; }))
        , up(registry.onKeyUp(name, [this] { ++ups; })) {}
};

void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ASSERT_EQ(runProgram(arguments), 0);
}

bool loggedError(const std::string& part) {
    for (const auto& entry : MarvolanLogStore::shared().entries()) {
        if (entry.message.find("Error: ") == 0 && entry.message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void processEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

// Counts the keyboard notifications that the registry reads the keyboard
// again on, as a client asking for the same ones is sent them.
class KeyboardNotifications {
public:
    KeyboardNotifications()
        : connection_(XcbConnection::open())
        , xkbEventBase_(X11ShortcutRegistry::watchLayoutChanges(*connection_).value_or(0)) {
        sent();
    }

    // Those sent so far: a round trip lets every earlier one arrive.
    int sent() {
        xcb_connection_t* c = connection_->raw();
        ReplyPtr<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const std::uint8_t type = event->response_type & 0x7f;
            const std::uint8_t detail = reinterpret_cast<const std::uint8_t*>(event)[1];
            if (type == XCB_MAPPING_NOTIFY) {
                count_ += reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request !=
                                  XCB_MAPPING_POINTER
                              ? 1
                              : 0;
            } else if (xkbEventBase_ != 0 && type == xkbEventBase_ &&
                       (detail == XCB_XKB_NEW_KEYBOARD_NOTIFY || detail == XCB_XKB_MAP_NOTIFY)) {
                ++count_;
            }
            std::free(event);
        }
        return count_;
    }

private:
    std::shared_ptr<XcbConnection> connection_;
    std::uint8_t xkbEventBase_ = 0;
    int count_ = 0;
};

class ShortcutGrabs : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        registry = X11ShortcutRegistry::open(storage);
        ASSERT_TRUE(registry) << "no X display";
    }
    FakeUserDefaults storage;
    std::unique_ptr<X11ShortcutRegistry> registry;
};

TEST_F(ShortcutGrabs, LocksDoNotMatterAndAHeldKeyPressesOnce) {
    EXPECT_TRUE(registry->detectsAutoRepeat());
    Counter deal(*registry, ShortcutNames::deal());
    Counter undo(*registry, ShortcutNames::undo());
    xdotool({"key", "Num_Lock", "Caps_Lock"});
    auto connection = XcbConnection::open();
    ReplyPtr<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        connection->raw(), xcb_query_pointer(connection->raw(), connection->root()), nullptr));
    ASSERT_TRUE(pointer);
    ASSERT_NE(pointer->mask & XCB_MOD_MASK_LOCK, 0) << "Caps Lock is not on";
    ASSERT_NE(pointer->mask & XCB_MOD_MASK_2, 0) << "Num Lock is not on";

    xdotool({"keydown", "ctrl+alt+super+d"});
    ASSERT_TRUE(processEventsUntil([&] { return deal.downs == 1; }));
    processEventsFor(1000); // held: the server repeats the key meanwhile
    xdotool({"keyup", "ctrl+alt+super+d"});
    ASSERT_TRUE(processEventsUntil([&] { return deal.ups == 1; }));
    EXPECT_EQ(deal.downs, 1);
    EXPECT_EQ(undo.downs, 0);
}

TEST_F(ShortcutGrabs, APressTellsItsHandlersWhereThePointerWasWhenTheKeyWentDown) {
    // Placed by the locator the registry is given (here root coordinates as
    // they are), from the key event itself.
    registry->locatePressesWith([](std::int16_t rootX, std::int16_t rootY) {
        return Point{static_cast<double>(rootX), static_cast<double>(rootY)};
    });
    std::vector<std::optional<Point>> told;
    const Subscription down = registry->onKeyDown(
        ShortcutNames::deal(), [&] { told.push_back(registry->pressLocation()); });
    const Point places[] = {{10, 20}, {300, 200}};
    for (const Point& place : places) {
        SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y));
        xdotool({"mousemove", std::to_string(static_cast<int>(place.x)),
                 std::to_string(static_cast<int>(place.y))});
        const std::size_t before = told.size();
        xdotool({"key", "ctrl+alt+super+d"});
        ASSERT_TRUE(processEventsUntil([&] { return told.size() == before + 1; }));
        ASSERT_TRUE(told.back().has_value());
        EXPECT_EQ(told.back()->x, place.x);
        EXPECT_EQ(told.back()->y, place.y);
        // Only while the press's handlers run.
        EXPECT_FALSE(registry->pressLocation().has_value());
    }
}

TEST_F(ShortcutGrabs, ACombinationHeldElsewhereIsAConflictAndTheOthersWork) {
    registry.reset();
    // Another program grabs Control-Alt-Super-G first.
    auto other = XcbConnection::open();
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other->raw());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_g);
    ASSERT_TRUE(codes && codes[0] != XCB_NO_SYMBOL);
    ReplyPtr<xcb_generic_error_t> error(xcb_request_check(
        other->raw(), xcb_grab_key_checked(other->raw(), 1, other->root(),
                                           XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4,
                                           codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    std::free(codes);
    xcb_key_symbols_free(symbols);
    ASSERT_FALSE(error);

    registry = X11ShortcutRegistry::open(storage);
    EXPECT_EQ(registry->conflict(ShortcutNames::nextGrid()),
              ShortcutConflict::takenByAnotherProgram);
    // Named as the user types it, not by its stored numbers.
    EXPECT_TRUE(loggedError("\"nextGrid\" (Ctrl+Alt+Super+G) is held by another program"));
    EXPECT_EQ(registry->conflict(ShortcutNames::deal()), ShortcutConflict::none);
    Counter deal(*registry, ShortcutNames::deal());
    xdotool({"key", "ctrl+alt+super+d"});
    EXPECT_TRUE(processEventsUntil([&] { return deal.downs == 1 && deal.ups == 1; }));
}

// icewm grabs the Super keys themselves (to open its menu), with any
// modifiers: the combination's own grab succeeds, but pressing Super hands
// the keyboard to icewm, so no Super combination can ever be typed.
TEST_F(ShortcutGrabs, AModifierKeyHeldElsewhereMakesItsCombinationsTaken) {
    registry.reset();
    auto other = XcbConnection::open();
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other->raw());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_Super_L);
    ASSERT_TRUE(codes && codes[0] != XCB_NO_SYMBOL);
    const xcb_keycode_t super = codes[0];
    std::free(codes);
    xcb_key_symbols_free(symbols);
    ReplyPtr<xcb_generic_error_t> error(xcb_request_check(
        other->raw(), xcb_grab_key_checked(other->raw(), 1, other->root(), XCB_MOD_MASK_ANY, super,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    ASSERT_FALSE(error) << "the session's manager holds Super_L already";

    registry = X11ShortcutRegistry::open(storage);
    EXPECT_EQ(registry->conflict(ShortcutNames::deal()), ShortcutConflict::takenByAnotherProgram);
    EXPECT_TRUE(loggedError("\"deal\" (Ctrl+Alt+Super+D) is held by another program"));
    // A combination without Super is not touched by it.
    const KeyCombination controlAltJ{0x26, CarbonModifiers::control | CarbonModifiers::option};
    registry->setShortcut(ShortcutNames::undo(), controlAltJ);
    EXPECT_EQ(registry->conflict(ShortcutNames::undo()), ShortcutConflict::none);
    // The probes took nothing from the other program: its grab stands.
    ReplyPtr<xcb_generic_error_t> again(xcb_request_check(
        other->raw(), xcb_grab_key_checked(other->raw(), 1, other->root(), XCB_MOD_MASK_ANY, super,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EXPECT_FALSE(again);

    // Once it lets go, the combination is bound again when set.
    xcb_ungrab_key(other->raw(), super, other->root(), XCB_MOD_MASK_ANY);
    other->sync();
    registry->reset(ShortcutNames::deal());
    EXPECT_EQ(registry->conflict(ShortcutNames::deal()), ShortcutConflict::none);
    Counter deal(*registry, ShortcutNames::deal());
    xdotool({"key", "ctrl+alt+super+d"});
    EXPECT_TRUE(processEventsUntil([&] { return deal.downs == 1; }));
}

TEST_F(ShortcutGrabs, AChangedOrClearedCombinationAppliesAtOnce) {
    Counter deal(*registry, ShortcutNames::deal());
    Counter undo(*registry, ShortcutNames::undo());
    registry->setShortcut(
        ShortcutNames::deal(),
        KeyCombination{0x03, ShortcutNames::deal().defaultCombination.carbonModifiers});
    // Events arrive in order: once F's press is seen, D's would have been.
    xdotool({"key", "ctrl+alt+super+d", "ctrl+alt+super+f"});
    ASSERT_TRUE(processEventsUntil([&] { return deal.downs == 1; }));

    registry->setShortcut(ShortcutNames::deal(), std::nullopt);
    xdotool({"key", "ctrl+alt+super+f", "ctrl+alt+super+z"});
    ASSERT_TRUE(processEventsUntil([&] { return undo.downs == 1; }));
    EXPECT_EQ(deal.downs, 1);
    EXPECT_EQ(registry->conflict(ShortcutNames::deal()), ShortcutConflict::none);

    registry->reset(ShortcutNames::deal());
    xdotool({"key", "ctrl+alt+super+d"});
    EXPECT_TRUE(processEventsUntil([&] { return deal.downs == 2; }));
}

// The server tells every client of a new keyboard when another device types
// (xdotool's at the session's first key, a second keyboard) or a layout is
// loaded again, mostly with the same keys. Grabs torn down and made again at
// each would leave a moment in which a chord typed goes to the focused
// window instead: the first shortcut typed on a loaded machine went missing.
TEST_F(ShortcutGrabs, ANewKeyboardWithTheSameKeysLeavesTheGrabsStanding) {
    Counter undo(*registry, ShortcutNames::undo());
    const int readings = registry->keyboardReadings();
    const int renewed = registry->grabsRenewed();
    KeyboardNotifications notifications;
    const int before = notifications.sent();
    xdotool({"key", "shift"});
    ASSERT_EQ(runProgram({"setxkbmap", "us"}), 0); // the session's own layout
    const int sent = notifications.sent() - before;
    ASSERT_GT(sent, 0);
    ASSERT_TRUE(
        processEventsUntil([&] { return registry->keyboardReadings() >= readings + sent; }));
    EXPECT_EQ(registry->grabsRenewed(), renewed);
    xdotool({"key", "ctrl+alt+super+z"});
    EXPECT_TRUE(processEventsUntil([&] { return undo.downs == 1; }));
}

TEST_F(ShortcutGrabs, ShortcutsFollowAnotherLayout) {
    Counter undo(*registry, ShortcutNames::undo());
    const int readings = registry->keyboardReadings();
    const int renewed = registry->grabsRenewed();
    KeyboardNotifications notifications;
    const int before = notifications.sent();
    // On the French layout Z sits where W is on the US one.
    ASSERT_EQ(runProgram({"setxkbmap", "fr"}), 0);
    // Grabbed again after the last of the layout's notifications.
    const int sent = notifications.sent() - before;
    ASSERT_GT(sent, 0);
    ASSERT_TRUE(
        processEventsUntil([&] { return registry->keyboardReadings() >= readings + sent; }));
    EXPECT_GT(registry->grabsRenewed(), renewed); // Z moved
    xdotool({"key", "ctrl+alt+super+z"});
    EXPECT_TRUE(processEventsUntil([&] { return undo.downs == 1; }));
    runProgram({"setxkbmap", "us"});
}

TEST_F(ShortcutGrabs, StoredCombinationsOutsideTheTableStayStoredAndUnbound) {
    const KeyCombination unknownKey{0x7F, CarbonModifiers::command};
    const KeyCombination unknownModifier{0x02, CarbonModifiers::command | 0x400};
    registry->setShortcut(ShortcutNames::deal(), unknownKey);
    registry->setShortcut(ShortcutNames::undo(), unknownModifier);
    EXPECT_EQ(registry->shortcut(ShortcutNames::deal()), unknownKey);
    EXPECT_EQ(registry->shortcut(ShortcutNames::undo()), unknownModifier);
    for (const ShortcutName& name : {ShortcutNames::deal(), ShortcutNames::undo()}) {
        EXPECT_EQ(registry->conflict(name), ShortcutConflict::notOnThisKeyboard) << name.name;
        EXPECT_TRUE(loggedError("\"" + name.name + "\"")) << name.name;
    }
    // Super-D alone is nobody's shortcut now.
    Counter deal(*registry, ShortcutNames::deal());
    Counter sweep(*registry, ShortcutNames::sweep());
    xdotool({"key", "super+d", "ctrl+alt+super+s"});
    ASSERT_TRUE(processEventsUntil([&] { return sweep.downs == 1; }));
    EXPECT_EQ(deal.downs, 0);
}

} // namespace
} // namespace marvolan
