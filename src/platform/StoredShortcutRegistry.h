#pragma once

#include "platform/ShortcutRegistry.h"
#include "platform/Signal.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace marvolan {

// Where the pointer was at a press: known from the event, or placed only when
// a handler first asks, and then once for the press. Placing may read the
// screens (a round trip), which a command that first starts work elsewhere
// then does while that work runs. Copies share the placing.
class PressLocation {
public:
    using Locate = std::function<std::optional<Point>()>;
    PressLocation() = default;
    PressLocation(std::optional<Point> known);
    PressLocation(Point known)
        : PressLocation(std::optional<Point>(known)) {}
    explicit PressLocation(Locate locate);
    // Whether the press tells anything of the pointer.
    explicit operator bool() const { return place_ != nullptr; }
    std::optional<Point> get() const;

private:
    struct Place {
        Locate locate;
        std::optional<std::optional<Point>> placed;
    };
    std::shared_ptr<Place> place_;
};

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
    ShortcutConflict conflict(const ShortcutName&) const override { return ShortcutConflict::none; }
    // A press tells the listeners of every name it matches, once while the key
    // is held (a repeat is no new press); its release tells the same names.
    bool handleKeyEvent(bool pressed, std::uint32_t nativeKeyCode,
                        std::uint32_t nativeModifiers) override;
    // The same of a press that waited `delay` before it was read, made with
    // the pointer at `location` when the event tells.
    bool handleKeyEvent(bool pressed, std::uint32_t nativeKeyCode, std::uint32_t nativeModifiers,
                        std::chrono::milliseconds delay, PressLocation location = {});
    std::chrono::milliseconds pressDelay() const override { return pressDelay_; }
    std::optional<Point> pressLocation() const override { return pressLocation_.get(); }
    // Over combinationOf().
    bool matches(const ShortcutName& name, std::uint32_t nativeKeyCode,
                 std::uint32_t nativeModifiers) const override;

    // Nothing unless the subclass knows the native events.
    std::optional<KeyCombination> combinationOf(std::uint32_t, std::uint32_t) const override {
        return std::nullopt;
    }

    void keyPressed(const ShortcutName& name, std::chrono::milliseconds delay = {},
                    PressLocation location = {});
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
    // The names each held key pressed, by native key code.
    std::map<std::uint32_t, std::vector<ShortcutName>> held_;
    std::chrono::milliseconds pressDelay_{}; // of the press being told
    PressLocation pressLocation_;            // of the press being told
};

} // namespace marvolan
