/*
 * Checks the shortcut names and their defaults, how recorded shortcuts survive a restart, and how
 * key events become presses and releases. The stored registry is tested over a real settings file
 * opened twice. The fake one is driven either by naming a shortcut directly or by handing it raw
 * key events, and the tests count what its subscribers hear.
 */
#include "platform/StoredShortcutRegistry.h"
#include "platform/fake/FakeShortcutRegistry.h"
#include "platform/freedesktop/SettingsUserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace marvolan {
namespace {

TEST(ShortcutRegistryTest, EightNamesWithTheirDefaultsInTheCarbonEncoding) {
    const auto& names = ShortcutNames::all();
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names.front().name, "moveFocusedWindowLeftHalf");
    EXPECT_EQ(names.back().name, "popupController");
    // Control-Option-Left Arrow; Shift-Control-Option-Command-S.
    EXPECT_EQ(ShortcutNames::moveFocusedWindowLeftHalf().defaultCombination,
              (KeyCombination{0x7B, CarbonModifiers::control | CarbonModifiers::option}));
    EXPECT_EQ(ShortcutNames::sweepOthers().defaultCombination,
              (KeyCombination{0x01, CarbonModifiers::control | CarbonModifiers::option |
                                        CarbonModifiers::command | CarbonModifiers::shift}));
    // The flags hold one bit per modifier: 0x40000 + 0x80000 + 0x100000 = 0x1c0000.
    EXPECT_EQ(carbonModifiersFromEventFlags(0x1c0000),
              CarbonModifiers::control | CarbonModifiers::option | CarbonModifiers::command);
    EXPECT_EQ(ShortcutNames::named("deal"), ShortcutNames::deal());
    // Lookup is case-sensitive, and an unknown name gives no value.
    EXPECT_FALSE(ShortcutNames::named("Deal").has_value());
}

TEST(ShortcutRegistryTest, ARestartTellsRecordedClearedAndNeverSetApart) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("shortcuts.json"));
    {
        // Closed at the end of this block, so the registry below can know only what reached the
        // file.
        SettingsUserDefaults storage(file);
        StoredShortcutRegistry registry(storage);
        registry.setShortcut(ShortcutNames::deal(), KeyCombination{0x02, CarbonModifiers::command});
        // Clearing is itself recorded: after the restart this name has no shortcut, rather than
        // its default.
        registry.setShortcut(ShortcutNames::undo(), std::nullopt);
        registry.setShortcut(ShortcutNames::sweep(), std::nullopt);
        // Takes back the clearing just above, so the name counts as never set and gets its default
        // again.
        registry.reset(ShortcutNames::sweep());
    }
    SettingsUserDefaults storage(file);
    StoredShortcutRegistry registry(storage);
    EXPECT_EQ(registry.shortcut(ShortcutNames::deal()),
              (KeyCombination{0x02, CarbonModifiers::command}));
    EXPECT_FALSE(registry.shortcut(ShortcutNames::undo()).has_value());
    EXPECT_EQ(registry.shortcut(ShortcutNames::sweep()), ShortcutNames::sweep().defaultCombination);
    EXPECT_EQ(registry.shortcut(ShortcutNames::nextGrid()),
              ShortcutNames::nextGrid().defaultCombination);

    // Text that does not describe a shortcut falls back to the default. The registry already
    // exists here, so it must notice a change made directly in the storage.
    storage.setValue("shortcuts.nextGrid", std::string("7 up"));
    EXPECT_EQ(registry.shortcut(ShortcutNames::nextGrid()),
              ShortcutNames::nextGrid().defaultCombination);
}

TEST(ShortcutRegistryTest, PressesAndReleasesReachOnlyTheirNamesSubscribers) {
    FakeShortcutRegistry registry;
    int dealDowns = 0;
    int dealUps = 0;
    int undoDowns = 0;
    // Each subscription is held in a variable, since its handler stays attached only as long as it
    // does.
    auto a = registry.onKeyDown(ShortcutNames::deal(), [&] { ++dealDowns; });
    auto b = registry.onKeyUp(ShortcutNames::deal(), [&] { ++dealUps; });
    auto c = registry.onKeyDown(ShortcutNames::undo(), [&] { ++undoDowns; });
    registry.press(ShortcutNames::deal());
    registry.release(ShortcutNames::deal());
    a.reset();
    registry.press(ShortcutNames::deal());
    // The second press came after the subscription was reset, so only the first is counted.
    EXPECT_EQ(dealDowns, 1);
    EXPECT_EQ(dealUps, 1);
    EXPECT_EQ(undoDowns, 0);
}

TEST(ShortcutRegistryTest, KeysHandedOverByAWindowHoldingTheKeyboardPressOncePerHold) {
    FakeShortcutRegistry registry;
    int downs = 0;
    int ups = 0;
    auto a = registry.onKeyDown(ShortcutNames::deal(), [&] { ++downs; });
    auto b = registry.onKeyUp(ShortcutNames::deal(), [&] { ++ups; });
    const KeyCombination deal = ShortcutNames::deal().defaultCombination;
    // Key events carry unsigned numbers, so the combination's two parts are converted once for the
    // calls below.
    const auto code = static_cast<std::uint32_t>(deal.carbonKeyCode);
    const auto modifiers = static_cast<std::uint32_t>(deal.carbonModifiers);
    EXPECT_TRUE(registry.matches(ShortcutNames::deal(), code, modifiers));
    EXPECT_FALSE(registry.matches(ShortcutNames::undo(), code, modifiers));

    // Held: the repeats are no new presses; the release ends the hold.
    EXPECT_TRUE(registry.handleKeyEvent(true, code, modifiers));
    // A repeat still returns true, so the window does not treat it as ordinary typing, but no
    // second press is announced.
    EXPECT_TRUE(registry.handleKeyEvent(true, code, modifiers));
    // The release carries no modifiers, as when they are let go before the key. It is matched by
    // the held key alone.
    EXPECT_TRUE(registry.handleKeyEvent(false, code, 0));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    // Another key, or the key without its modifiers, is no shortcut.
    EXPECT_FALSE(registry.handleKeyEvent(true, code, 0));
    // With no hold in progress, a release belongs to no shortcut.
    EXPECT_FALSE(registry.handleKeyEvent(false, code, 0));
    // A cleared name no longer matches.
    registry.setShortcut(ShortcutNames::deal(), std::nullopt);
    EXPECT_FALSE(registry.handleKeyEvent(true, code, modifiers));
    EXPECT_EQ(downs, 1);
}

TEST(ShortcutRegistryTest, APressIsPlacedOnlyWhenAHandlerAsksAndThenOnce) {
    const KeyCombination deal = ShortcutNames::deal().defaultCombination;
    const auto code = static_cast<std::uint32_t>(deal.carbonKeyCode);
    const auto modifiers = static_cast<std::uint32_t>(deal.carbonModifiers);
    // The cases vary how often the handler asks and whether the event knows a place. The last
    // column counts how often the place is actually worked out, at most once per press.
    const struct {
        const char* label;
        int asks; // by the press's handler
        std::optional<Point> placed;
        int placings;
    } cases[] = {
        {"not asked", 0, Point{5, 6}, 0},
        {"asked once", 1, Point{5, 6}, 1},
        {"asked three times", 3, Point{5, 6}, 1},
        {"asked, the event tells nothing", 2, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeShortcutRegistry registry;
        int placings = 0;
        std::vector<std::optional<Point>> told;
        // Subscribed before the event is handed over, because the location can be asked for only
        // from within this handler.
        const Subscription down = registry.onKeyDown(ShortcutNames::deal(), [&] {
            for (int ask = 0; ask < c.asks; ++ask) {
                told.push_back(registry.pressLocation());
            }
        });
        // The callback is handed over unevaluated and runs on the handler's first request; a press
        // nobody asks about never runs it.
        ASSERT_TRUE(registry.handleKeyEvent(true, code, modifiers, {}, PressLocation([&] {
                                                ++placings;
                                                return c.placed;
                                            })));
        // In the last case two requests still make one placing, so an answer of no location is
        // remembered like any other.
        EXPECT_EQ(placings, c.placings);
        // Expects the same answer once per request, and an empty list when nothing was asked.
        EXPECT_EQ(told, std::vector<std::optional<Point>>(c.asks, c.placed));
        // Only while the press's handlers run.
        EXPECT_FALSE(registry.pressLocation().has_value());
        // The request after the press was refused without running the callback again.
        EXPECT_EQ(placings, c.placings);
        registry.handleKeyEvent(false, code, 0);
    }
}

} // namespace
} // namespace marvolan
