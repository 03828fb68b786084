#pragma once

#include "core/GridNode.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace marvolan {

// What the pop-up asks the shell to do with the focused window.
struct PopupControllerAction {
    // In this order.
    enum class Kind { place, fill, centre, macOSCentre, undo };
    Kind kind = Kind::fill;
    CellPath path; // the cell to place into; empty for the other kinds

    static PopupControllerAction place(CellPath path) { return {Kind::place, std::move(path)}; }
    static PopupControllerAction fill() { return {Kind::fill, {}}; }
    static PopupControllerAction centre() { return {Kind::centre, {}}; }
    static PopupControllerAction macOSCentre() { return {Kind::macOSCentre, {}}; }
    static PopupControllerAction undo() { return {Kind::undo, {}}; }
    friend bool operator==(const PopupControllerAction&, const PopupControllerAction&) = default;
};

// What a key does in the pop-up.
enum class PopupKey { fill, undo, centre, macOSCentre, stepBack, stepForward };

// The key table, by keysym; modifiers are not looked at, so a shifted key
// counts by the keysym it produces (Shift-H is "H", Shift-Tab ISO_Left_Tab).
// Letters count by their character lower-cased. Nothing for keys the pop-up
// lets pass (modifier keys among them).
std::optional<PopupKey> popupKeyFor(std::uint32_t keysym);

// One key press while the pop-up holds the keyboard: the X key code, the
// keysym for the modifiers held, and the X modifier state.
struct KeyPress {
    std::uint8_t keycode = 0;
    std::uint32_t keysym = 0;
    std::uint16_t state = 0;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Keys that were already down when the keyboard was taken (the shortcut's
// chord that opened the pop-up) do nothing until they are released: a held
// Space would otherwise centre the window with every auto-repeat. Without
// detectable auto-repeat the server sends a release and a press with the
// same time for each repeat; such a pair does not count as a release.
class HeldKeys {
public:
    void reset(const std::vector<std::uint8_t>& downAtStart);
    // False when the press belongs to a key held since the start.
    bool acceptPress(std::uint8_t keycode, std::uint32_t time);
    void release(std::uint8_t keycode, std::uint32_t time);
    bool isHeld(std::uint8_t keycode) const { return held_.contains(keycode); }

private:
    // Each held key with the time of its last release, if one came.
    std::map<std::uint8_t, std::optional<std::uint32_t>> held_;
};

} // namespace marvolan
