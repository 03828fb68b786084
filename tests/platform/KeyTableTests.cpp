/*
 * Checks the translation between Carbon key codes and modifier bits and X keysyms and modifier
 * masks, in both directions. The default shortcuts must survive the round trip, while values with
 * no counterpart give an empty result rather than a near match. Lock modifiers named by the caller
 * are left out of account.
 */
#include "platform/KeyTable.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace marvolan {
namespace {

using namespace KeyTable;

TEST(KeyTableTest, TheDefaultsTranslateAndReadBack) {
    struct Case {
        const ShortcutName& name;
        std::uint32_t keysym;
        std::uint16_t modifiers;
    };
    const std::uint16_t controlAltSuper = kControlMask | kMod1Mask | kMod4Mask;
    const Case cases[] = {
        {ShortcutNames::moveFocusedWindowLeftHalf(), XK_Left, kControlMask | kMod1Mask},
        {ShortcutNames::deal(), XK_d, controlAltSuper},
        {ShortcutNames::sweep(), XK_s, controlAltSuper},
        {ShortcutNames::sweepOthers(), XK_s, controlAltSuper | kShiftMask},
        {ShortcutNames::undo(), XK_z, controlAltSuper},
        {ShortcutNames::nextGrid(), XK_g, controlAltSuper},
        {ShortcutNames::commandBar(), XK_m, controlAltSuper},
        {ShortcutNames::popupController(), XK_space, controlAltSuper},
    };
    for (const Case& c : cases) {
        const auto x = xCombination(c.name.defaultCombination);
        ASSERT_TRUE(x) << c.name.name;
        EXPECT_EQ(x->keysym, c.keysym) << c.name.name;
        EXPECT_EQ(x->modifiers, c.modifiers) << c.name.name;
        // The way back starts from the expected X values, not from the result above, so two errors
        // that cancel out cannot pass.
        EXPECT_EQ(carbonKeyCode(c.keysym), c.name.defaultCombination.carbonKeyCode);
        EXPECT_EQ(carbonModifiers(c.modifiers, 0), c.name.defaultCombination.carbonModifiers);
    }
    // Upper-case letters and the PC keys at a Mac key's place read back.
    EXPECT_EQ(carbonKeyCode(XK_D), 0x02);
    EXPECT_EQ(carbonKeyCode(XK_Print), 0x69);
    // Print and F13 share code 0x69, so the way back yields F13: not every keysym survives a round
    // trip.
    EXPECT_EQ(keysym(0x69), std::optional<std::uint32_t>(XK_F13));
}

TEST(KeyTableTest, CodesAndBitsOutsideTheTableTranslateToNothing) {
    // 1 << 40 has only zeros in its low 32 bits, so narrowing it before the lookup would turn it
    // into code 0.
    for (const std::int64_t code : {std::int64_t{-1}, std::int64_t{0x34}, std::int64_t{0x7F},
                                    std::int64_t{0x80}, std::int64_t{1} << 40}) {
        EXPECT_FALSE(keysym(code).has_value()) << code;
        EXPECT_FALSE(xCombination({code, CarbonModifiers::command}).has_value()) << code;
    }
    // Caps Lock's Carbon bit, a negative value and a stray high bit.
    for (const std::int64_t bits : {std::int64_t{0x400}, std::int64_t{-1},
                                    CarbonModifiers::command | (std::int64_t{1} << 33)}) {
        EXPECT_FALSE(xModifiers(bits).has_value()) << bits;
        // Key code 0x02 is D and translates, so the refusal can only come from the bits. Cut to 32
        // bits, the last value would pass as plain Command.
        EXPECT_FALSE(xCombination({0x02, bits}).has_value()) << bits;
    }
    EXPECT_FALSE(carbonKeyCode(XK_Num_Lock).has_value());
}

TEST(KeyTableTest, LockModifiersAreIgnoredAndOthersRefused) {
    const std::uint16_t numLock = 1u << 4; // Mod2 on most keyboards
    // Lock and Mod2 are in the ignored mask; 0x2000 is not, but lies above the eight modifier bits
    // and must not cause a refusal.
    EXPECT_EQ(carbonModifiers(kControlMask | kLockMask | numLock | 0x2000, kLockMask | numLock),
              CarbonModifiers::control);
    // Mod3 or Mod5 down: no combination of the four.
    EXPECT_FALSE(carbonModifiers(kControlMask | (1u << 5), kLockMask).has_value());
    EXPECT_FALSE(carbonModifiers(kControlMask | (1u << 7), kLockMask).has_value());
}

} // namespace
} // namespace marvolan
