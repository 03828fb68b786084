#pragma once

#include "platform/ShortcutRegistry.h"
#include "platform/Signal.h"
#include "platform/UserDefaults.h"

#include <map>
#include <memory>

namespace marvolan {

// The registry's bookkeeping over a preference store of its own: a recorded
// combination is stored as "<key code> <modifiers>", a cleared name as
// false, a name never set not at all, so a restart tells the three apart.
// Key events come from whoever watches the keyboard (the X11 key grabs) through
// keyPressed() and keyReleased().
class StoredShortcutRegistry : public ShortcutRegistry {
public:
    explicit StoredShortcutRegistry(UserDefaults& storage)
        : storage_(storage) {}

    std::optional<KeyCombination> shortcut(const ShortcutName& name) const override;
    void setShortcut(const ShortcutName& name, std::optional<KeyCombination> shortcut) override;
    void reset(const ShortcutName& name) override;
    Subscription onKeyDown(const ShortcutName& name, std::function<void()> handler) override;
    Subscription onKeyUp(const ShortcutName& name, std::function<void()> handler) override;

    void keyPressed(const ShortcutName& name);
    void keyReleased(const ShortcutName& name);

protected:
    // Told after a name's combination changed, to grab the new one.
    virtual void shortcutChanged(const ShortcutName&) {}

private:
    using Events = std::map<std::string, std::unique_ptr<Signal<>>>;
    static Signal<>& eventsOf(Events& table, const ShortcutName& name);
    static std::string storageKey(const ShortcutName& name);

    UserDefaults& storage_;
    Events downs_;
    Events ups_;
};

} // namespace marvolan
