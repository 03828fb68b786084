// Decoding the X server's key-and-button mask.
#include "platform/x11/X11PointerService.h"

#include <gtest/gtest.h>

using namespace marvolan;

// X counts the middle button as 2 and the right one as 3, so those two are checked by name. Button
// 5 is bit 12 of the X mask and comes out as bit 4, eight places lower.
TEST(X11PointerMask, ButtonsInTheDesktopsOrder) {
    EXPECT_EQ(X11PointerService::pressedButtons(0), 0u);
    EXPECT_EQ(X11PointerService::pressedButtons(XCB_BUTTON_MASK_1), mouse_buttons::left);
    EXPECT_EQ(X11PointerService::pressedButtons(XCB_BUTTON_MASK_3), mouse_buttons::right);
    EXPECT_EQ(X11PointerService::pressedButtons(XCB_BUTTON_MASK_2), mouse_buttons::middle);
    EXPECT_EQ(X11PointerService::pressedButtons(XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_5),
              mouse_buttons::left | (1u << 4));
    // Modifier bits are not buttons.
    EXPECT_EQ(X11PointerService::pressedButtons(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1), 0u);
}

// Which Mod bit stands for Alt or Super depends on the keymap, so the masks are passed in with the
// state.
TEST(X11PointerMask, AltAndSuperFollowTheKeymap) {
    struct Case {
        std::uint16_t mask;
        X11PointerService::ModifierMasks masks;
        KeyModifiers expected;
    };
    const X11PointerService::ModifierMasks usual;
    // With the two moved to Mod3 and Mod2, Mod1 alone means nothing, and Mod2, ignored under the
    // usual masks, now counts.
    const X11PointerService::ModifierMasks moved{XCB_MOD_MASK_3, XCB_MOD_MASK_2};
    const Case cases[] = {
        {XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL, usual, {true, true, false, false, false}},
        {XCB_MOD_MASK_1, usual, {false, false, true, false, false}},
        {XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK, usual, {false, false, false, true, true}},
        // NumLock (Mod2 on most keymaps) is not a modifier the user means.
        {XCB_MOD_MASK_2, usual, {}},
        {XCB_MOD_MASK_1, moved, {}},
        {XCB_MOD_MASK_3 | XCB_MOD_MASK_2, moved, {false, false, true, true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11PointerService::modifiers(c.mask, c.masks), c.expected) << c.mask;
    }
}
