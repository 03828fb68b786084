#pragma once

#include "platform/StoredShortcutRegistry.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventReader.h"

#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// Global shortcuts as X11 key grabs on the root window, on a connection of
// its own read on the main thread. A name's combination is grabbed on every
// key code that carries its keysym and with NumLock and CapsLock in each
// state, so the locks do not matter; the grabs follow keyboard mapping and
// layout changes and each change of a name's combination at once. A held key
// gives one press and one release (XKB's detectable auto-repeat). A
// combination that another program holds, or that the keyboard lacks, is
// logged as an error and kept as the name's conflict; the other names work.
class X11ShortcutRegistry final : public StoredShortcutRegistry {
public:
    // Nothing when the display cannot be reached.
    // Starts the keyboard extension on the connection and asks it for the
    // notifications of a changed layout, on each of which the registry reads
    // the keyboard again: the extension's first event number, or nothing
    // without the extension.
    static std::optional<std::uint8_t> watchLayoutChanges(XcbConnection& connection);
    static std::unique_ptr<X11ShortcutRegistry> open(UserDefaults& storage,
                                                     const char* displayName = nullptr);
    X11ShortcutRegistry(UserDefaults& storage, std::shared_ptr<XcbConnection> connection);
    ~X11ShortcutRegistry() override;

    ShortcutConflict conflict(const ShortcutName& name) const override;
    bool matches(const ShortcutName& name, std::uint32_t nativeKeyCode,
                 std::uint32_t nativeModifiers) const override;
    std::optional<KeyCombination> combinationOf(std::uint32_t nativeKeyCode,
                                                std::uint32_t nativeModifiers) const override;

    // Places the pointer of a key event (its root_x and root_y) in screen
    // space, so that a press's handlers learn where the pointer was at the
    // press (pressLocation()) without asking the server again.
    using PressLocator = std::function<Point(std::int16_t rootX, std::int16_t rootY)>;
    void locatePressesWith(PressLocator locator) { locator_ = std::move(locator); }

    // Whether the server reports key repeat without releases in between.
    bool detectsAutoRepeat() const { return detectableAutoRepeat_; }
    // How often the keyboard's mapping was read: once at the start, then after
    // each mapping or layout change (tests wait for it).
    int keyboardReadings() const { return keyboardReadings_; }
    // How often a keyboard change tore down a standing grab to make it again
    // (tests).
    int grabsRenewed() const { return grabsRenewed_; }

protected:
    void shortcutChanged(const ShortcutName& name) override;

private:
    struct Binding {
        std::vector<xcb_keycode_t> keycodes; // grabbed
        std::uint16_t modifiers = 0;
        ShortcutConflict conflict = ShortcutConflict::none;
    };
    struct SymbolsDeleter {
        void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
    };

    void handle(const xcb_generic_event_t& event);
    void setUpKeyRepeat();
    void readKeyboard();
    void grabAll();
    void keyboardChanged();
    // The key codes that carry the name's keysym now; none when cleared.
    std::vector<xcb_keycode_t> keycodesFor(const ShortcutName& name) const;
    // The key codes that carry the keysym now; none without a keyboard.
    const std::vector<xcb_keycode_t>& keycodesCarrying(xcb_keysym_t keysym) const;
    void grab(const ShortcutName& name);
    void ungrab(Binding& binding);
    void ungrab(Binding& binding, const std::vector<std::uint16_t>& variants);
    // Whether another program grabs one of the keys of these modifiers.
    bool modifierKeyHeldElsewhere(std::uint16_t modifiers) const;
    std::vector<std::uint16_t> lockVariants() const;
    std::uint16_t ignoredModifiers() const;

    std::shared_ptr<XcbConnection> connection_;
    std::unique_ptr<xcb_key_symbols_t, SymbolsDeleter> symbols_;
    // The key codes that carry a keysym, as the keyboard last read tells:
    // looked up once per keysym, not at each press for every name.
    mutable std::map<xcb_keysym_t, std::vector<xcb_keycode_t>> keycodesOfKeysym_;
    std::uint16_t numLockMask_ = 0;
    std::uint8_t xkbEventBase_ = 0;
    bool hasXkb_ = false;
    bool detectableAutoRepeat_ = false;
    PressLocator locator_;
    int keyboardReadings_ = 0;
    int grabsRenewed_ = 0;
    std::map<std::string, Binding> bindings_;
    std::unique_ptr<XcbEventReader> reader_;
};

} // namespace marvolan
