#pragma once

#include "platform/StoredShortcutRegistry.h"
#include "platform/fake/FakeUserDefaults.h"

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

    void press(const ShortcutName& name) { keyPressed(name); }
    void release(const ShortcutName& name) { keyReleased(name); }
};

} // namespace marvolan
