#pragma once

#include "platform/ShortcutRegistry.h"
#include "platform/Signal.h"

#include <map>
#include <memory>

namespace marvolan {

// Shortcuts in memory; the test presses and releases them.
class FakeShortcutRegistry final : public ShortcutRegistry {
public:
    std::optional<KeyCombination> shortcut(const ShortcutName& name) const override {
        const auto it = recorded_.find(name.name);
        return it == recorded_.end() ? std::optional(name.defaultCombination) : it->second;
    }
    void setShortcut(const ShortcutName& name, std::optional<KeyCombination> shortcut) override {
        ++sets_;
        recorded_[name.name] = shortcut;
    }
    void reset(const ShortcutName& name) override { recorded_.erase(name.name); }
    Subscription onKeyDown(const ShortcutName& name, std::function<void()> handler) override {
        return eventsOf(downs_, name).subscribe(std::move(handler));
    }
    Subscription onKeyUp(const ShortcutName& name, std::function<void()> handler) override {
        return eventsOf(ups_, name).subscribe(std::move(handler));
    }

    void press(const ShortcutName& name) { eventsOf(downs_, name).fire(); }
    void release(const ShortcutName& name) { eventsOf(ups_, name).fire(); }
    int sets() const { return sets_; }

private:
    using Events = std::map<std::string, std::unique_ptr<Signal<>>>;
    static Signal<>& eventsOf(Events& table, const ShortcutName& name) {
        auto& slot = table[name.name];
        if (!slot) {
            slot = std::make_unique<Signal<>>();
        }
        return *slot;
    }
    std::map<std::string, std::optional<KeyCombination>> recorded_;
    Events downs_;
    Events ups_;
    int sets_ = 0;
};

} // namespace marvolan
