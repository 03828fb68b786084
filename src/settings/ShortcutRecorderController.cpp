/*
 * Decides which typed combinations a shortcut name may take and words the recorder's texts. The
 * registry holds the combinations; the controller keeps just the recording flag and the last
 * refusal. After begin(), each keyPressed() either leaves a note and keeps recording or ends it
 * through store(), which clear() uses as well, so both kinds of change reach the registry and the
 * callback by one path.
 */
#include "settings/ShortcutRecorderController.h"

#include "platform/KeyTable.h"
#include "settings/SettingsText.h"

namespace marvolan {

// The table keeps addresses, so the names must live as long as the program. A name without an
// entry is shown by its raw string.
QString shortcutTitle(const ShortcutName& name) {
    static const std::pair<const ShortcutName*, const char*> kTitles[] = {
        {&ShortcutNames::moveFocusedWindowLeftHalf(), "Move window to the left half"},
        {&ShortcutNames::deal(), "Deal"},
        {&ShortcutNames::sweep(), "Sweep"},
        {&ShortcutNames::sweepOthers(), "Sweep Others"},
        {&ShortcutNames::undo(), "Undo"},
        {&ShortcutNames::nextGrid(), "Next grid"},
        {&ShortcutNames::commandBar(), "Command Bar"},
        {&ShortcutNames::popupController(), "Pop-Up Controller"},
    };
    for (const auto& [known, title] : kTitles) {
        if (*known == name) {
            return settingsText(title);
        }
    }
    return QString::fromStdString(name.name);
}

QString shortcutText(const KeyCombination& combination) {
    const auto text = KeyTable::combinationText(combination);
    return text ? QString::fromStdString(*text) : settingsText("Not on this keyboard");
}

ShortcutRecorderController::ShortcutRecorderController(ShortcutRegistry& registry,
                                                       ShortcutName name,
                                                       std::function<void()> changed)
    : registry_(registry)
    , name_(std::move(name))
    , changed_(std::move(changed)) {}

void ShortcutRecorderController::begin() {
    recording_ = true;
    note_.clear();
}

// The note stays, so the reason for a last refusal remains readable until the next begin() or
// stored change.
void ShortcutRecorderController::cancel() {
    recording_ = false;
}

void ShortcutRecorderController::keyPressed(std::uint32_t nativeKeyCode,
                                            std::uint32_t nativeModifiers) {
    if (!recording_) {
        return;
    }
    const auto combination = registry_.combinationOf(nativeKeyCode, nativeModifiers);
    // Both lookups must succeed: a stored combination needs an X form as well as a key name to
    // show.
    if (!combination || !KeyTable::xCombination(*combination) ||
        !KeyTable::keyName(combination->carbonKeyCode)) {
        note_ = settingsText("This key cannot be part of a shortcut.");
        return;
    }
    constexpr std::int64_t kCommandKeys =
        CarbonModifiers::control | CarbonModifiers::option | CarbonModifiers::command;
    // Shift is not in the mask: Shift+D gives 0 and is refused, Ctrl+Shift+D keeps the control bit
    // and passes.
    if ((combination->carbonModifiers & kCommandKeys) == 0) {
        note_ = settingsText("Use Ctrl, Alt or Super in a shortcut.");
        return;
    }
    for (const ShortcutName& other : ShortcutNames::all()) {
        // The name itself is skipped, so retyping its present combination is accepted. The
        // combination has a value by now, so a name without a shortcut cannot match.
        if (!(other == name_) && registry_.shortcut(other) == combination) {
            note_ = settingsText("%1 is already used by \u201c%2\u201d.")
                        .arg(shortcutText(*combination), shortcutTitle(other));
            return;
        }
    }
    // Cleared before store(), so a callback that asks for text() gets the new combination and not
    // the prompt.
    recording_ = false;
    store(combination);
}

void ShortcutRecorderController::clear() {
    recording_ = false;
    store(std::nullopt);
}

void ShortcutRecorderController::store(std::optional<KeyCombination> combination) {
    note_.clear();
    // Written before the callback runs, so that whatever it saves or reads from the registry is
    // the new value.
    registry_.setShortcut(name_, combination);
    if (changed_) {
        changed_();
    }
}

QString ShortcutRecorderController::text() const {
    if (recording_) {
        return settingsText("Type shortcut\u2026");
    }
    const auto combination = registry_.shortcut(name_);
    return combination ? shortcutText(*combination) : settingsText("Record Shortcut");
}

QString shortcutConflictText(const ShortcutRegistry& registry, const ShortcutName& name) {
    // Asked first, so a conflict is looked up just for a name that has a combination.
    if (!registry.shortcut(name)) {
        return {};
    }
    switch (registry.conflict(name)) {
    case ShortcutConflict::none:
        return {};
    case ShortcutConflict::takenByAnotherProgram:
        return settingsText("Another program uses this shortcut.");
    case ShortcutConflict::notOnThisKeyboard:
        return settingsText("This shortcut is not on this keyboard.");
    }
    return {};
}

QString ShortcutRecorderController::conflictText() const {
    return shortcutConflictText(registry_, name_);
}

} // namespace marvolan
