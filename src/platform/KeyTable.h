#pragma once

// The fixed translation between stored key combinations (the Carbon key codes
// of the ANSI keyboard and its modifier bits) and X11: keysyms, and the core
// modifier masks with Control as Control, Option as Alt (Mod1), Command as
// Super (Mod4) and Shift as Shift. A key code or modifier bit outside the
// table translates to nothing; it is never used as an index or taken for
// another key.

#include "platform/ShortcutRegistry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marvolan::KeyTable {

// X core modifier masks.
inline constexpr std::uint16_t kShiftMask = 1u << 0;
inline constexpr std::uint16_t kLockMask = 1u << 1;
inline constexpr std::uint16_t kControlMask = 1u << 2;
inline constexpr std::uint16_t kMod1Mask = 1u << 3; // Alt
inline constexpr std::uint16_t kMod4Mask = 1u << 6; // Super
inline constexpr std::uint16_t kModifierMasks = 0xff;

// The unshifted keysym of the key, as a US layout names it.
std::optional<std::uint32_t> keysym(std::int64_t carbonKeyCode);
// The key's name as a keyboard's cap shows it: "J", "5", "←", "Return",
// "F5", "Num 3"; nothing outside the table.
std::optional<std::string> keyName(std::int64_t carbonKeyCode);
// A combination as the desktop writes it: "Ctrl+Alt+Super+Shift+J"; nothing
// when the key or a modifier is outside the table.
std::optional<std::string> combinationText(const KeyCombination& combination);
// The key whose keysym this is; letters in either case.
std::optional<std::int64_t> carbonKeyCode(std::uint32_t keysym);

// The X modifiers of Carbon modifier bits; nothing when a bit is not one of the four.
std::optional<std::uint16_t> xModifiers(std::int64_t carbonModifiers);
// The Carbon bits of an X modifier state, after the masks to ignore (NumLock,
// CapsLock) are taken out; nothing when another modifier is down.
std::optional<std::int64_t> carbonModifiers(std::uint16_t xState, std::uint16_t ignored);

// Both parts, or nothing.
struct XCombination {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
};
std::optional<XCombination> xCombination(const KeyCombination& combination);

} // namespace marvolan::KeyTable
