#pragma once

// The global keyboard shortcuts of the application, by name. Each name has a
// default combination that applies until the user records another or clears
// it; a cleared name stays without a combination across restarts, which is
// not the same as never set (that one gets its default back).

#include "core/Geometry.h"
#include "platform/Subscription.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// A key combination as stored: the key code and modifier flags of the Carbon
// event encoding (the platform layer maps them to keysyms).
struct KeyCombination {
    std::int64_t carbonKeyCode = 0;
    std::int64_t carbonModifiers = 0;
    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// Modifier masks of the event flags in which the defaults are declared.
namespace EventModifiers {
inline constexpr std::int64_t shift = 0x20000;
inline constexpr std::int64_t control = 0x40000;
inline constexpr std::int64_t option = 0x80000;
inline constexpr std::int64_t command = 0x100000;
} // namespace EventModifiers

// Modifier bits of the Carbon encoding (Command = Super, Option = Alt).
namespace CarbonModifiers {
inline constexpr std::int64_t command = 0x100;
inline constexpr std::int64_t shift = 0x200;
inline constexpr std::int64_t option = 0x800;
inline constexpr std::int64_t control = 0x1000;
} // namespace CarbonModifiers

// The Carbon modifier bits of event modifier flags; other flags are dropped.
std::int64_t carbonModifiersFromEventFlags(std::int64_t eventFlags);

struct ShortcutName {
    std::string name;
    KeyCombination defaultCombination;
    friend bool operator==(const ShortcutName& a, const ShortcutName& b) {
        return a.name == b.name;
    }
};

namespace ShortcutNames {
const ShortcutName& moveFocusedWindowLeftHalf();
const ShortcutName& deal();
const ShortcutName& sweep();
const ShortcutName& sweepOthers();
const ShortcutName& undo();
const ShortcutName& nextGrid();
const ShortcutName& commandBar();
const ShortcutName& popupController();
// The eight, in the order above.
const std::vector<ShortcutName>& all();
// The declared name with this string, if any.
std::optional<ShortcutName> named(const std::string& name);
} // namespace ShortcutNames

// Why a name's combination is not in force, when it has one.
enum class ShortcutConflict {
    none,
    // Another program holds the combination.
    takenByAnotherProgram,
    // The key or a modifier has no counterpart on this keyboard.
    notOnThisKeyboard,
};

class ShortcutRegistry {
public:
    virtual ~ShortcutRegistry() = default;

    // The name's combination: the recorded one, none when cleared, else the default.
    virtual std::optional<KeyCombination> shortcut(const ShortcutName& name) const = 0;
    // Records a combination, or clears the name with none.
    virtual void setShortcut(const ShortcutName& name, std::optional<KeyCombination> shortcut) = 0;
    // Forgets what was recorded or cleared: the default applies again.
    virtual void reset(const ShortcutName& name) = 0;

    // Told on the main thread each time the name's combination is pressed or
    // released (key repeat is not a new press).
    virtual Subscription onKeyDown(const ShortcutName& name, std::function<void()> handler) = 0;
    virtual Subscription onKeyUp(const ShortcutName& name, std::function<void()> handler) = 0;
    // While the handlers of a press run: how long before the program read the
    // press the key went down (a press that waited behind other work), zero
    // when the window system does not tell.
    virtual std::chrono::milliseconds pressDelay() const { return {}; }
    // While the handlers of a press run: where the pointer was when the key
    // went down (screen space), which is where the user meant the command;
    // nothing when the window system does not tell.
    virtual std::optional<Point> pressLocation() const { return std::nullopt; }

    virtual ShortcutConflict conflict(const ShortcutName& name) const = 0;

    // A key event seen by a window of this program that holds the keyboard,
    // where the global grabs cannot fire, given as the window system reports
    // it (on X11 the key code and modifier state, QKeyEvent's native scan code
    // and native modifiers). A press of a name's combination is told to its
    // listeners as if it had been grabbed; true when it was one.
    virtual bool handleKeyEvent(bool pressed, std::uint32_t nativeKeyCode,
                                std::uint32_t nativeModifiers) = 0;
    // Whether such a press is the name's combination.
    virtual bool matches(const ShortcutName& name, std::uint32_t nativeKeyCode,
                         std::uint32_t nativeModifiers) const = 0;
    // The stored form of such a press (a recorder's); nothing when the key or
    // a modifier has no stored form.
    virtual std::optional<KeyCombination> combinationOf(std::uint32_t nativeKeyCode,
                                                        std::uint32_t nativeModifiers) const = 0;
};

} // namespace marvolan
