#pragma once

#include "platform/StoredShortcutRegistry.h"
#include "platform/fake/FakeUserDefaults.h"

#include <map>
#include <string>

namespace marvolan {

namespace detail {
// Built before the registry that keeps a reference to it.
struct FakeShortcutStorage {
    FakeUserDefaults storage;
};
} // namespace detail

// Shortcuts kept in memory; the test presses and releases them.
class FakeShortcutRegistry final : private detail::FakeShortcutStorage,
                                   public StoredShortcutRegistry {
public:
    FakeShortcutRegistry()
        : StoredShortcutRegistry(storage) {}

    // `delay`: how long the press waited before the program read it;
    // `location`: where the pointer was at the press, when the event told.
    void press(const ShortcutName& name, std::chrono::milliseconds delay = {},
               PressLocation location = {}) {
        keyPressed(name, delay, std::move(location));
    }
    void release(const ShortcutName& name) { keyReleased(name); }

    ShortcutConflict conflict(const ShortcutName& name) const override {
        const auto found = conflicts.find(name.name);
        return found == conflicts.end() ? ShortcutConflict::none : found->second;
    }
    std::map<std::string, ShortcutConflict> conflicts;

    // Native key events here are the stored encoding itself.
    std::optional<KeyCombination> combinationOf(std::uint32_t keyCode,
                                                std::uint32_t modifiers) const override {
        return KeyCombination{keyCode, modifiers};
    }
};

} // namespace marvolan
