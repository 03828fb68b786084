/*
 * Translates shortcuts between Carbon key codes with modifier bits and X11 keysyms with modifier
 * masks, and builds their display text. Two tables drive it: one pairs key codes with keysyms, the
 * other pairs modifier bits. Each conversion answers nothing when some part has no counterpart, so
 * a shortcut is never silently reduced to a different one. Answers are optional because zero is a
 * valid value: key code 0x00 is the A key, and a modifier mask of 0 means no modifiers.
 */
#include "platform/KeyTable.h"

#include <X11/keysym.h>

#include <array>
#include <utility>

namespace marvolan::KeyTable {

namespace {

// Carbon virtual key codes (positions on the ANSI keyboard) and the keysyms
// of those keys on a US layout. The first row of a code is the key it grabs;
// later rows (keys of PC keyboards at the same place) only read back.
constexpr std::pair<std::int64_t, std::uint32_t> kKeys[] = {
    {0x00, XK_a},
    {0x01, XK_s},
    {0x02, XK_d},
    {0x03, XK_f},
    {0x04, XK_h},
    {0x05, XK_g},
    {0x06, XK_z},
    {0x07, XK_x},
    {0x08, XK_c},
    {0x09, XK_v},
    {0x0A, XK_less},
    {0x0B, XK_b},
    {0x0C, XK_q},
    {0x0D, XK_w},
    {0x0E, XK_e},
    {0x0F, XK_r},
    {0x10, XK_y},
    {0x11, XK_t},
    {0x12, XK_1},
    {0x13, XK_2},
    {0x14, XK_3},
    {0x15, XK_4},
    {0x16, XK_6},
    {0x17, XK_5},
    {0x18, XK_equal},
    {0x19, XK_9},
    {0x1A, XK_7},
    {0x1B, XK_minus},
    {0x1C, XK_8},
    {0x1D, XK_0},
    {0x1E, XK_bracketright},
    {0x1F, XK_o},
    {0x20, XK_u},
    {0x21, XK_bracketleft},
    {0x22, XK_i},
    {0x23, XK_p},
    {0x24, XK_Return},
    {0x25, XK_l},
    {0x26, XK_j},
    {0x27, XK_apostrophe},
    {0x28, XK_k},
    {0x29, XK_semicolon},
    {0x2A, XK_backslash},
    {0x2B, XK_comma},
    {0x2C, XK_slash},
    {0x2D, XK_n},
    {0x2E, XK_m},
    {0x2F, XK_period},
    {0x30, XK_Tab},
    {0x31, XK_space},
    {0x32, XK_grave},
    {0x33, XK_BackSpace},
    {0x35, XK_Escape},
    {0x40, XK_F17},
    {0x41, XK_KP_Decimal},
    {0x43, XK_KP_Multiply},
    {0x45, XK_KP_Add},
    {0x47, XK_Clear},
    {0x4B, XK_KP_Divide},
    {0x4C, XK_KP_Enter},
    {0x4E, XK_KP_Subtract},
    {0x4F, XK_F18},
    {0x50, XK_F19},
    {0x51, XK_KP_Equal},
    {0x52, XK_KP_0},
    {0x53, XK_KP_1},
    {0x54, XK_KP_2},
    {0x55, XK_KP_3},
    {0x56, XK_KP_4},
    {0x57, XK_KP_5},
    {0x58, XK_KP_6},
    {0x59, XK_KP_7},
    {0x5A, XK_F20},
    {0x5B, XK_KP_8},
    {0x5C, XK_KP_9},
    {0x60, XK_F5},
    {0x61, XK_F6},
    {0x62, XK_F7},
    {0x63, XK_F3},
    {0x64, XK_F8},
    {0x65, XK_F9},
    {0x67, XK_F11},
    {0x69, XK_F13},
    {0x6A, XK_F16},
    {0x6B, XK_F14},
    {0x6D, XK_F10},
    {0x6F, XK_F12},
    {0x71, XK_F15},
    {0x72, XK_Insert},
    {0x73, XK_Home},
    {0x74, XK_Page_Up},
    {0x75, XK_Delete},
    {0x76, XK_F4},
    {0x77, XK_End},
    {0x78, XK_F2},
    {0x79, XK_Page_Down},
    {0x7A, XK_F1},
    {0x7B, XK_Left},
    {0x7C, XK_Right},
    {0x7D, XK_Down},
    {0x7E, XK_Up},
    {0x6E, XK_Menu},
    {0x69, XK_Print},
    {0x6B, XK_Scroll_Lock},
    {0x71, XK_Pause},
    {0x47, XK_KP_Delete},
    {0x0A, XK_section},
    {0x32, XK_dead_grave},
};

// Read in both directions, by xModifiers and carbonModifiers, so each bit and each mask may appear
// only once.
constexpr std::array<std::pair<std::int64_t, std::uint16_t>, 4> kModifiers{{
    {CarbonModifiers::control, kControlMask},
    {CarbonModifiers::option, kMod1Mask},
    {CarbonModifiers::command, kMod4Mask},
    {CarbonModifiers::shift, kShiftMask},
}};

} // namespace

// Returns the first matching row, which makes the table's order significant: 0x69 gives XK_F13,
// not the XK_Print of its later row.
std::optional<std::uint32_t> keysym(std::int64_t code) {
    for (const auto& [carbon, sym] : kKeys) {
        if (carbon == code) {
            return sym;
        }
    }
    return std::nullopt;
}

namespace {

std::optional<std::string> keysymName(std::uint32_t sym) {
    // Tested before the general printable range, which would return the letter in lower case.
    if (sym >= XK_a && sym <= XK_z) {
        return std::string(1, static_cast<char>(sym - XK_a + 'A'));
    }
    // These keysyms equal their ASCII codes, so the cast yields the character. Space is left out
    // here and gets a readable word from the table below.
    if (sym > XK_space && sym <= XK_asciitilde) {
        return std::string(1, static_cast<char>(sym));
    }
    // Appended piece by piece: GCC 12 warns falsely on literal + string at -O2.
    if (sym >= XK_F1 && sym <= XK_F35) {
        // Function keysyms are consecutive: XK_F5 lies 4 above XK_F1, which gives "F5".
        std::string name = "F";
        return name.append(std::to_string(sym - XK_F1 + 1));
    }
    if (sym >= XK_KP_0 && sym <= XK_KP_9) {
        std::string name = "Num ";
        return name.append(std::to_string(sym - XK_KP_0));
    }
    static constexpr std::pair<std::uint32_t, const char*> kNames[] = {
        {XK_space, "Space"},
        {XK_Return, "Return"},
        {XK_Tab, "Tab"},
        {XK_BackSpace, "Backspace"},
        {XK_Escape, "Esc"},
        {XK_Delete, "Delete"},
        {XK_Insert, "Insert"},
        {XK_Home, "Home"},
        {XK_End, "End"},
        {XK_Page_Up, "Page Up"},
        {XK_Page_Down, "Page Down"},
        {XK_Left, "\u2190"},
        {XK_Up, "\u2191"},
        {XK_Right, "\u2192"},
        {XK_Down, "\u2193"},
        {XK_Clear, "Clear"},
        {XK_Menu, "Menu"},
        {XK_Print, "Print"},
        {XK_Scroll_Lock, "Scroll Lock"},
        {XK_Pause, "Pause"},
        {XK_section, "\u00a7"},
        {XK_KP_Decimal, "Num ."},
        {XK_KP_Multiply, "Num *"},
        {XK_KP_Add, "Num +"},
        {XK_KP_Divide, "Num /"},
        {XK_KP_Enter, "Num Enter"},
        {XK_KP_Subtract, "Num -"},
        {XK_KP_Equal, "Num ="},
        {XK_KP_Delete, "Num Delete"},
        {XK_dead_grave, "`"},
    };
    for (const auto& [known, name] : kNames) {
        if (known == sym) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> keyName(std::int64_t carbonKeyCode) {
    const auto sym = keysym(carbonKeyCode);
    return sym ? keysymName(*sym) : std::nullopt;
}

// The text starts with the modifiers in a fixed order, whatever the key: key code 0x00 with
// control and shift gives "Ctrl+Shift+A".
std::optional<std::string> combinationText(const KeyCombination& combination) {
    const auto key = keyName(combination.carbonKeyCode);
    // The converted mask is not used; the call only rejects modifier bits that the text could not
    // show.
    if (!key || !xModifiers(combination.carbonModifiers)) {
        return std::nullopt;
    }
    static constexpr std::pair<std::int64_t, const char*> kOrder[] = {
        {CarbonModifiers::control, "Ctrl+"},
        {CarbonModifiers::option, "Alt+"},
        {CarbonModifiers::command, "Super+"},
        {CarbonModifiers::shift, "Shift+"},
    };
    std::string text;
    for (const auto& [bit, name] : kOrder) {
        if ((combination.carbonModifiers & bit) != 0) {
            text += name;
        }
    }
    return text.append(*key);
}

// Searches every row, including the later ones that keysym never returns. The trip back can
// therefore end at another key: XK_Print gives 0x69, and keysym turns that into XK_F13.
std::optional<std::int64_t> carbonKeyCode(std::uint32_t sym) {
    if (sym >= XK_A && sym <= XK_Z) {
        // The table lists letters in lower case only, so XK_A (0x41) becomes XK_a (0x61) before
        // the search.
        sym += XK_a - XK_A;
    }
    for (const auto& [carbon, known] : kKeys) {
        if (known == sym) {
            return carbon;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> xModifiers(std::int64_t carbon) {
    std::uint16_t x = 0;
    for (const auto& [bit, mask] : kModifiers) {
        if ((carbon & bit) != 0) {
            x |= mask;
            // Clearing each translated bit leaves only the unknown ones in carbon, which the check
            // after the loop refuses.
            carbon &= ~bit;
        }
    }
    if (carbon != 0) {
        return std::nullopt;
    }
    return x;
}

std::optional<std::int64_t> carbonModifiers(std::uint16_t xState, std::uint16_t ignored) {
    // Drops the bits outside the modifier masks and those the caller asks to ignore, so they can't
    // cause a refusal below.
    std::uint16_t state = xState & kModifierMasks & ~ignored;
    std::int64_t carbon = 0;
    for (const auto& [bit, mask] : kModifiers) {
        if ((state & mask) != 0) {
            carbon |= bit;
            state &= ~mask;
        }
    }
    // A modifier still set here has no Carbon bit. Dropping it would report a different
    // combination from the one in the state.
    if (state != 0) {
        return std::nullopt;
    }
    return carbon;
}

std::optional<XCombination> xCombination(const KeyCombination& combination) {
    const auto sym = keysym(combination.carbonKeyCode);
    const auto modifiers = xModifiers(combination.carbonModifiers);
    // Tests whether the conversions succeeded, not their values: a key without modifiers has mask
    // 0 and passes.
    if (!sym || !modifiers) {
        return std::nullopt;
    }
    return XCombination{*sym, *modifiers};
}

} // namespace marvolan::KeyTable
