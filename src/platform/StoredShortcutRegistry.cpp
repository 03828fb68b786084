/*
 * Keeps each name's combination in a key-value storage and tells presses and releases to the
 * listeners of the names they match. A press is matched against the declared names, remembered in
 * held_ under its key code and passed on through keyPressed(). The release is looked up in held_
 * alone, so it reaches the same names even if the modifiers were let go first. Delay and location
 * of a press are set around its handlers and put back afterwards.
 */
#include "platform/StoredShortcutRegistry.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace marvolan {

PressLocation::PressLocation(std::optional<Point> known)
    : place_(known ? std::make_shared<Place>(Place{{}, known}) : nullptr) {}

PressLocation::PressLocation(Locate locate)
    : place_(locate ? std::make_shared<Place>(Place{std::move(locate), std::nullopt}) : nullptr) {}

std::optional<Point> PressLocation::get() const {
    if (!place_) {
        return std::nullopt;
    }
    // The place is looked up at the first call and kept once found; copies share it through
    // place_.
    if (!place_->placed) {
        place_->placed = place_->locate();
    }
    return *place_->placed;
}

std::string StoredShortcutRegistry::storageKey(const ShortcutName& name) {
    return "shortcuts." + name.name;
}

std::optional<KeyCombination> StoredShortcutRegistry::shortcut(const ShortcutName& name) const {
    const auto stored = storage_.value(storageKey(name));
    if (!stored) {
        return name.defaultCombination;
    }
    // A stored false means cleared, while a missing value means never set. A stored true falls
    // through to the default.
    if (const auto* flag = std::get_if<bool>(&*stored); flag && !*flag) {
        return std::nullopt; // cleared by the user
    }
    if (const auto* text = std::get_if<std::string>(&*stored)) {
        std::istringstream reader(*text);
        KeyCombination combination;
        std::string rest;
        // Exactly two decimal numbers are accepted: "2 6400" is D with Control, Option and Command
        // (0x1900), while "2 6400 x" gives the default.
        if (reader >> combination.carbonKeyCode >> combination.carbonModifiers &&
            !(reader >> rest)) {
            return combination;
        }
    }
    // Something this registry never writes: the default applies.
    return name.defaultCombination;
}

void StoredShortcutRegistry::setShortcut(const ShortcutName& name,
                                         std::optional<KeyCombination> shortcut) {
    if (shortcut) {
        storage_.setValue(storageKey(name), std::to_string(shortcut->carbonKeyCode) + " " +
                                                std::to_string(shortcut->carbonModifiers));
    } else {
        storage_.setValue(storageKey(name), false);
    }
    // Comes after the write, so that shortcut() already gives the new combination.
    shortcutChanged(name);
}

void StoredShortcutRegistry::reset(const ShortcutName& name) {
    storage_.removeValue(storageKey(name));
    shortcutChanged(name);
}

Signal<>& StoredShortcutRegistry::eventsOf(Events& table, const ShortcutName& name) {
    // The signal sits behind a pointer, so a reference to it holds when a handler subscribes to a
    // new name and the table grows.
    auto& slot = table[name.name];
    if (!slot) {
        slot = std::make_unique<Signal<>>();
    }
    return *slot;
}

Subscription StoredShortcutRegistry::onKeyDown(const ShortcutName& name,
                                               std::function<void()> handler) {
    return eventsOf(downs_, name).subscribe(std::move(handler));
}

Subscription StoredShortcutRegistry::onKeyUp(const ShortcutName& name,
                                             std::function<void()> handler) {
    return eventsOf(ups_, name).subscribe(std::move(handler));
}

bool StoredShortcutRegistry::matches(const ShortcutName& name, std::uint32_t nativeKeyCode,
                                     std::uint32_t nativeModifiers) const {
    const auto combination = combinationOf(nativeKeyCode, nativeModifiers);
    // The first test matters: a key without a stored form would otherwise equal a cleared name, as
    // both are nothing.
    return combination && shortcut(name) == combination;
}

bool StoredShortcutRegistry::handleKeyEvent(bool pressed, std::uint32_t nativeKeyCode,
                                            std::uint32_t nativeModifiers) {
    if (!pressed) {
        const auto held = held_.find(nativeKeyCode);
        if (held == held_.end()) {
            return false;
        }
        // The names are taken out and the entry erased before handlers run, so a handler that
        // leads back here finds the key up.
        const std::vector<ShortcutName> names = std::move(held->second);
        held_.erase(held);
        for (const ShortcutName& name : names) {
            keyReleased(name);
        }
        return !names.empty();
    }
    if (const auto held = held_.find(nativeKeyCode); held != held_.end()) {
        return !held->second.empty(); // the key repeats
    }
    std::vector<ShortcutName> names;
    // Several names may have the same combination recorded; each of them is told.
    for (const ShortcutName& name : ShortcutNames::all()) {
        if (matches(name, nativeKeyCode, nativeModifiers)) {
            names.push_back(name);
        }
    }
    if (names.empty()) {
        return false;
    }
    // Noted before the handlers run, so a repeat arriving during one is not taken for a new press.
    // The loop uses the local list, since a release in the meantime erases the entry.
    held_[nativeKeyCode] = names;
    for (const ShortcutName& name : names) {
        keyPressed(name);
    }
    return true;
}

bool StoredShortcutRegistry::handleKeyEvent(bool pressed, std::uint32_t nativeKeyCode,
                                            std::uint32_t nativeModifiers,
                                            std::chrono::milliseconds delay,
                                            PressLocation location) {
    // The previous values are kept and restored, so a press handled inside another press's handler
    // leaves the outer one's delay and location intact.
    const auto outer = std::exchange(pressDelay_, delay);
    const auto outerLocation = std::exchange(pressLocation_, std::move(location));
    const bool handled = handleKeyEvent(pressed, nativeKeyCode, nativeModifiers);
    pressDelay_ = outer;
    pressLocation_ = outerLocation;
    return handled;
}

void StoredShortcutRegistry::keyPressed(const ShortcutName& name, std::chrono::milliseconds delay,
                                        PressLocation location) {
    // The larger delay wins and an unknown location keeps the current one, so values set by
    // handleKeyEvent() survive: with 120 ms set there, a delay of 0 here still leaves 120 ms.
    const auto outer = std::exchange(pressDelay_, std::max(pressDelay_, delay));
    const auto outerLocation =
        std::exchange(pressLocation_, location ? std::move(location) : pressLocation_);
    eventsOf(downs_, name).fire();
    pressDelay_ = outer;
    pressLocation_ = outerLocation;
}

void StoredShortcutRegistry::keyReleased(const ShortcutName& name) {
    eventsOf(ups_, name).fire();
}

} // namespace marvolan
