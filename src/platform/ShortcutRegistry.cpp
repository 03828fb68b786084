/*
 * Translates event flags to Carbon modifier bits and declares the named shortcuts with their
 * default combinations. Each accessor builds its entry at the first call and then returns the same
 * object. all() copies these entries into one list, which named() searches and
 * StoredShortcutRegistry goes through to match a key press.
 */
#include "platform/ShortcutRegistry.h"

#include <utility>

namespace marvolan {

std::int64_t carbonModifiersFromEventFlags(std::int64_t eventFlags) {
    std::int64_t carbon = 0;
    // A table, since the two encodings order their bits differently and no single shift converts
    // them: shift moves down 8 bits, control 6 and command 12. Control with option, 0xC0000,
    // becomes 0x1800.
    const std::pair<std::int64_t, std::int64_t> bits[] = {
        {EventModifiers::command, CarbonModifiers::command},
        {EventModifiers::shift, CarbonModifiers::shift},
        {EventModifiers::option, CarbonModifiers::option},
        {EventModifiers::control, CarbonModifiers::control},
    };
    for (const auto& [event, carbonBit] : bits) {
        if ((eventFlags & event) != 0) {
            carbon |= carbonBit;
        }
    }
    return carbon;
}

} // namespace marvolan

namespace marvolan::ShortcutNames {

namespace {

// Carbon virtual key codes of the default keys.
constexpr std::int64_t kLeftArrow = 0x7B;
constexpr std::int64_t kD = 0x02;
constexpr std::int64_t kS = 0x01;
constexpr std::int64_t kZ = 0x06;
constexpr std::int64_t kG = 0x05;
constexpr std::int64_t kM = 0x2E;
constexpr std::int64_t kSpace = 0x31;

constexpr std::int64_t kControlOption = EventModifiers::control | EventModifiers::option;
constexpr std::int64_t kControlOptionCommand = kControlOption | EventModifiers::command;
constexpr std::int64_t kAllFour = kControlOptionCommand | EventModifiers::shift;

// Defaults are stored in Carbon form because they are compared for equality with the combination
// of a key event; left as event flags they would never match.
KeyCombination defaultOf(std::int64_t keyCode, std::int64_t eventFlags) {
    return {keyCode, carbonModifiersFromEventFlags(eventFlags)};
}

} // namespace

const ShortcutName& moveFocusedWindowLeftHalf() {
    // A static inside the function is built when first asked for, so callers do not depend on the
    // order in which globals are initialised.
    static const ShortcutName name{"moveFocusedWindowLeftHalf",
                                   defaultOf(kLeftArrow, kControlOption)};
    return name;
}
const ShortcutName& deal() {
    static const ShortcutName name{"deal", defaultOf(kD, kControlOptionCommand)};
    return name;
}
const ShortcutName& sweep() {
    static const ShortcutName name{"sweep", defaultOf(kS, kControlOptionCommand)};
    return name;
}
const ShortcutName& sweepOthers() {
    // Shares the S key with sweep and differs by Shift alone: 0x1b00 against 0x1900. Modifiers are
    // compared exactly, so one press cannot match both defaults.
    static const ShortcutName name{"sweepOthers", defaultOf(kS, kAllFour)};
    return name;
}
const ShortcutName& undo() {
    static const ShortcutName name{"undo", defaultOf(kZ, kControlOptionCommand)};
    return name;
}
const ShortcutName& nextGrid() {
    static const ShortcutName name{"nextGrid", defaultOf(kG, kControlOptionCommand)};
    return name;
}
const ShortcutName& commandBar() {
    static const ShortcutName name{"commandBar", defaultOf(kM, kControlOptionCommand)};
    return name;
}
const ShortcutName& popupController() {
    static const ShortcutName name{"popupController", defaultOf(kSpace, kControlOptionCommand)};
    return name;
}

const std::vector<ShortcutName>& all() {
    // A name missing from this list is not found by named() and is never matched by
    // handleKeyEvent().
    static const std::vector<ShortcutName> names{moveFocusedWindowLeftHalf(),
                                                 deal(),
                                                 sweep(),
                                                 sweepOthers(),
                                                 undo(),
                                                 nextGrid(),
                                                 commandBar(),
                                                 popupController()};
    return names;
}

std::optional<ShortcutName> named(const std::string& name) {
    for (const auto& candidate : all()) {
        if (candidate.name == name) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace marvolan::ShortcutNames
