#include "platform/x11/X11ShortcutRegistry.h"

#include "core/MarvolanLog.h"
#include "platform/KeyTable.h"
#include "platform/x11/XInteger.h"

#include <X11/keysym.h>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace marvolan {

namespace {

// How long ago the server stamped a key event. On Linux the X server stamps
// events with the monotonic clock this program's steady clock reads, so the
// difference tells how long the press waited before the program read it (the
// main thread busy meanwhile); a stamp of another clock tells nothing.
std::chrono::milliseconds delayOf(xcb_timestamp_t stamp) {
    constexpr std::chrono::milliseconds kLongestDelay{5000};
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return xTimeBefore(stamp, static_cast<std::uint32_t>(now.count()), kLongestDelay)
        .value_or(std::chrono::milliseconds{});
}

std::vector<xcb_keycode_t> keycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> keycodes;
    if (xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, keysym)) {
        for (const xcb_keycode_t* code = list; *code != XCB_NO_SYMBOL; ++code) {
            if (std::find(keycodes.begin(), keycodes.end(), *code) == keycodes.end()) {
                keycodes.push_back(*code);
            }
        }
        std::free(list);
    }
    return keycodes;
}

// The combination as the user types it ("Ctrl+Alt+←"); the stored numbers
// only for one the key table cannot name.
std::string describe(const ShortcutName& name, const KeyCombination& combination) {
    const auto typed = KeyTable::combinationText(combination);
    return "The shortcut \"" + name.name + "\" (" +
           typed.value_or("key code " + std::to_string(combination.carbonKeyCode) + ", modifiers " +
                          std::to_string(combination.carbonModifiers)) +
           ")";
}

// The keys that give each X modifier a combination may hold.
constexpr std::pair<std::uint16_t, xcb_keysym_t> kModifierKeys[] = {
    {KeyTable::kShiftMask, XK_Shift_L},     {KeyTable::kShiftMask, XK_Shift_R},
    {KeyTable::kControlMask, XK_Control_L}, {KeyTable::kControlMask, XK_Control_R},
    {KeyTable::kMod1Mask, XK_Alt_L},        {KeyTable::kMod1Mask, XK_Alt_R},
    {KeyTable::kMod4Mask, XK_Super_L},      {KeyTable::kMod4Mask, XK_Super_R},
};

} // namespace

std::unique_ptr<X11ShortcutRegistry> X11ShortcutRegistry::open(UserDefaults& storage,
                                                               const char* displayName) {
    auto connection = XcbConnection::open(displayName);
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<X11ShortcutRegistry>(storage, std::move(connection));
}

X11ShortcutRegistry::X11ShortcutRegistry(UserDefaults& storage,
                                         std::shared_ptr<XcbConnection> connection)
    : StoredShortcutRegistry(storage)
    , connection_(std::move(connection)) {
    setUpKeyRepeat();
    readKeyboard();
    grabAll();
    reader_ = std::make_unique<XcbEventReader>(
        connection_, [this](const xcb_generic_event_t& event) { handle(event); });
    reader_->drain();
}

X11ShortcutRegistry::~X11ShortcutRegistry() {
    reader_.reset();
    for (auto& [name, binding] : bindings_) {
        ungrab(binding);
    }
    connection_->flush();
}

std::optional<std::uint8_t> X11ShortcutRegistry::watchLayoutChanges(XcbConnection& connection) {
    xcb_connection_t* c = connection.raw();
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present) {
        return std::nullopt;
    }
    ReplyPtr<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported) {
        return std::nullopt;
    }
    // A layout switch (setxkbmap) reaches an XKB client as these events.
    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xff, 0xff, nullptr);
    return xkb->first_event;
}

void X11ShortcutRegistry::setUpKeyRepeat() {
    const auto eventBase = watchLayoutChanges(*connection_);
    if (!eventBase) {
        return;
    }
    hasXkb_ = true;
    xkbEventBase_ = *eventBase;
    // Without this a held key repeats as release-press pairs, and a held Deal
    // shortcut would deal again many times a second.
    xcb_connection_t* c = connection_->raw();
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    ReplyPtr<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    detectableAutoRepeat_ = flags && (flags->value & flag) != 0;
    if (!detectableAutoRepeat_) {
        MarvolanLog::error("The X server does not report held keys apart from repeated presses",
                           MarvolanLogCategory::ax);
    }
}

void X11ShortcutRegistry::readKeyboard() {
    xcb_connection_t* c = connection_->raw();
    symbols_.reset(xcb_key_symbols_alloc(c));
    keycodesOfKeysym_.clear();
    numLockMask_ = 0;
    ++keyboardReadings_;
    if (!symbols_) {
        return;
    }
    const auto numLocks = keycodesOf(symbols_.get(), XK_Num_Lock);
    ReplyPtr<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map) {
        return;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code != 0 && std::find(numLocks.begin(), numLocks.end(), code) != numLocks.end()) {
                numLockMask_ = static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
}

std::uint16_t X11ShortcutRegistry::ignoredModifiers() const {
    return static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK);
}

std::vector<std::uint16_t> X11ShortcutRegistry::lockVariants() const {
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

void X11ShortcutRegistry::grabAll() {
    for (const ShortcutName& name : ShortcutNames::all()) {
        grab(name);
    }
}

void X11ShortcutRegistry::ungrab(Binding& binding) {
    ungrab(binding, lockVariants());
}

void X11ShortcutRegistry::ungrab(Binding& binding, const std::vector<std::uint16_t>& variants) {
    for (const xcb_keycode_t code : binding.keycodes) {
        for (const std::uint16_t locks : variants) {
            xcb_ungrab_key(connection_->raw(), code, connection_->root(),
                           static_cast<std::uint16_t>(binding.modifiers | locks));
        }
    }
    binding = Binding{};
}

void X11ShortcutRegistry::grab(const ShortcutName& name) {
    Binding& binding = bindings_[name.name];
    ungrab(binding);
    const auto combination = shortcut(name);
    if (!combination) {
        connection_->flush();
        return; // cleared
    }
    const auto x = KeyTable::xCombination(*combination);
    const auto keycodes = keycodesFor(name);
    if (keycodes.empty()) {
        binding.conflict = ShortcutConflict::notOnThisKeyboard;
        MarvolanLog::error(describe(name, *combination) +
                               " has no key on this keyboard; it stays unbound",
                           MarvolanLogCategory::ax);
        return;
    }
    xcb_connection_t* c = connection_->raw();
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t code : keycodes) {
        for (const std::uint16_t locks : lockVariants()) {
            cookies.push_back(xcb_grab_key_checked(c, 1, connection_->root(),
                                                   static_cast<std::uint16_t>(x->modifiers | locks),
                                                   code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool taken = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (ReplyPtr<xcb_generic_error_t> error(xcb_request_check(c, cookie)); error) {
            // BadAccess: another client grabbed it first.
            taken = true;
        }
    }
    taken = taken || modifierKeyHeldElsewhere(x->modifiers);
    binding.keycodes = keycodes;
    binding.modifiers = x->modifiers;
    if (taken) {
        // Half a combination would answer with some lock states only.
        ungrab(binding);
        binding.conflict = ShortcutConflict::takenByAnotherProgram;
        MarvolanLog::error(describe(name, *combination) +
                               " is held by another program; it stays unbound",
                           MarvolanLogCategory::ax);
        connection_->flush();
    }
}

bool X11ShortcutRegistry::modifierKeyHeldElsewhere(std::uint16_t modifiers) const {
    // A program that grabs a modifier key itself (icewm grabs the Super keys
    // to open its menu) takes the keyboard as soon as the key goes down, so
    // no combination with it ever reaches a grab of ours, though the grab
    // itself succeeds. Grabbing the key for a moment, with the other
    // modifiers down or none, shows whether someone holds it.
    xcb_connection_t* c = connection_->raw();
    struct Probe {
        xcb_keycode_t code;
        std::uint16_t state;
        xcb_void_cookie_t cookie;
    };
    std::vector<Probe> probes;
    if (!symbols_) {
        return false;
    }
    for (const auto& [mask, keysym] : kModifierKeys) {
        if ((modifiers & mask) == 0) {
            continue;
        }
        for (const xcb_keycode_t code : keycodesOf(symbols_.get(), keysym)) {
            for (const std::uint16_t state :
                 {std::uint16_t{0}, static_cast<std::uint16_t>(modifiers & ~mask)}) {
                probes.push_back({code, state,
                                  xcb_grab_key_checked(c, 1, connection_->root(), state, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
            }
        }
    }
    bool held = false;
    for (const Probe& probe : probes) {
        if (ReplyPtr<xcb_generic_error_t> error(xcb_request_check(c, probe.cookie)); error) {
            held = true;
        } else {
            xcb_ungrab_key(c, probe.code, connection_->root(), probe.state);
        }
    }
    // A probe left standing would take the keyboard at the modifier's press.
    connection_->flush();
    return held;
}

void X11ShortcutRegistry::shortcutChanged(const ShortcutName& name) {
    grab(name);
}

ShortcutConflict X11ShortcutRegistry::conflict(const ShortcutName& name) const {
    const auto found = bindings_.find(name.name);
    return found == bindings_.end() ? ShortcutConflict::none : found->second.conflict;
}

bool X11ShortcutRegistry::matches(const ShortcutName& name, std::uint32_t nativeKeyCode,
                                  std::uint32_t nativeModifiers) const {
    const auto combination = shortcut(name);
    const auto x = combination ? KeyTable::xCombination(*combination) : std::nullopt;
    if (!x || !symbols_ || nativeKeyCode > 0xff) {
        return false;
    }
    const std::uint16_t state = static_cast<std::uint16_t>(nativeModifiers) &
                                KeyTable::kModifierMasks & ~ignoredModifiers();
    const auto& keycodes = keycodesCarrying(x->keysym);
    return state == x->modifiers &&
           std::find(keycodes.begin(), keycodes.end(), nativeKeyCode) != keycodes.end();
}

std::optional<KeyCombination>
X11ShortcutRegistry::combinationOf(std::uint32_t nativeKeyCode,
                                   std::uint32_t nativeModifiers) const {
    if (!symbols_ || nativeKeyCode > 0xff) {
        return std::nullopt;
    }
    const xcb_keysym_t sym =
        xcb_key_symbols_get_keysym(symbols_.get(), static_cast<xcb_keycode_t>(nativeKeyCode), 0);
    const auto code = KeyTable::carbonKeyCode(sym);
    const auto modifiers =
        KeyTable::carbonModifiers(static_cast<std::uint16_t>(nativeModifiers), ignoredModifiers());
    if (!code || !modifiers) {
        return std::nullopt;
    }
    return KeyCombination{*code, *modifiers};
}

void X11ShortcutRegistry::handle(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        if (key.event != connection_->root()) {
            // The keyboard pop-up's grab on its panel, on this connection so
            // that it takes over a shortcut's grab at once: the pop-up reads
            // those keys and offers them here itself.
            return;
        }
        // The pointer as the server saw it when the key went down: what a
        // QueryPointer now would tell, or where the user has moved it since.
        // Placed in screen space only when a handler asks: the placing checks
        // the screens with the server, which a command that first starts its
        // readings on workers (the Deal's) then does while they run.
        PressLocation location;
        if (type == XCB_KEY_PRESS && key.same_screen && locator_) {
            location = PressLocation([this, x = key.root_x, y = key.root_y] {
                return std::optional<Point>(locator_(x, y));
            });
        }
        handleKeyEvent(type == XCB_KEY_PRESS, key.detail, key.state, delayOf(key.time),
                       std::move(location));
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
        if (mapping.request == XCB_MAPPING_POINTER) {
            return;
        }
    } else if (!hasXkb_ || type != xkbEventBase_) {
        return;
    } else {
        const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(&event)[1];
        if (xkbType != XCB_XKB_NEW_KEYBOARD_NOTIFY && xkbType != XCB_XKB_MAP_NOTIFY) {
            return;
        }
    }
    keyboardChanged();
}

// The server tells every client of a new keyboard each time another device
// types (xdotool's at its first key, a second keyboard), mostly with the same
// keys. Only a name whose key codes or lock modifiers moved is grabbed again:
// a grab torn down and made again would leave a moment, several round trips
// long on a loaded machine, in which a chord typed then goes to the focused
// window instead.
void X11ShortcutRegistry::keyboardChanged() {
    const std::vector<std::uint16_t> locksBefore = lockVariants();
    readKeyboard();
    const bool locksMoved = lockVariants() != locksBefore;
    for (const ShortcutName& name : ShortcutNames::all()) {
        Binding& binding = bindings_[name.name];
        if (!locksMoved && binding.conflict == ShortcutConflict::none &&
            binding.keycodes == keycodesFor(name)) {
            continue;
        }
        grabsRenewed_ += binding.keycodes.empty() ? 0 : 1;
        ungrab(binding, locksBefore);
        grab(name);
    }
}

std::vector<xcb_keycode_t> X11ShortcutRegistry::keycodesFor(const ShortcutName& name) const {
    const auto combination = shortcut(name);
    const auto x = combination ? KeyTable::xCombination(*combination) : std::nullopt;
    return x ? keycodesCarrying(x->keysym) : std::vector<xcb_keycode_t>{};
}

const std::vector<xcb_keycode_t>& X11ShortcutRegistry::keycodesCarrying(xcb_keysym_t keysym) const {
    static const std::vector<xcb_keycode_t> none;
    if (!symbols_) {
        return none;
    }
    const auto found = keycodesOfKeysym_.find(keysym);
    if (found != keycodesOfKeysym_.end()) {
        return found->second;
    }
    return keycodesOfKeysym_.emplace(keysym, keycodesOf(symbols_.get(), keysym)).first->second;
}

} // namespace marvolan
