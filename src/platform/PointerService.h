#pragma once

#include "core/Geometry.h"

#include <cstdint>
#include <optional>

namespace marvolan {

// The modifier keys held with the pointer. Option is the keymap's Alt
// modifier, Command its Super modifier.
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    bool capsLock = false;
    bool any() const { return shift || control || option || command; }
    friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// Pressed mouse buttons as a mask: left, right and middle in the first three
// bits, further buttons after them.
namespace mouse_buttons {
inline constexpr std::uint32_t left = 1u << 0;
inline constexpr std::uint32_t right = 1u << 1;
inline constexpr std::uint32_t middle = 1u << 2;
} // namespace mouse_buttons

// One reading of the pointer.
struct PointerState {
    Point location; // screen space: points, origin bottom-left of the primary screen
    std::uint32_t pressedButtons = 0;
    KeyModifiers modifiers;
    friend bool operator==(const PointerState&, const PointerState&) = default;
};

// Where the pointer is, which buttons and modifier keys are held.
class PointerService {
public:
    virtual ~PointerService() = default;
    // Nothing when the pointer is on another X screen or the server does not
    // answer.
    virtual std::optional<PointerState> state() const = 0;
};

} // namespace marvolan
