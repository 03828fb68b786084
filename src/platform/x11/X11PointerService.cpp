#include "platform/x11/X11PointerService.h"

#include <algorithm>
#include <array>

namespace marvolan {

namespace {

constexpr std::uint32_t kAltL = 0xffe9, kAltR = 0xffea;
constexpr std::uint32_t kMetaL = 0xffe7, kMetaR = 0xffe8;
constexpr std::uint32_t kSuperL = 0xffeb, kSuperR = 0xffec;

} // namespace

X11PointerService::X11PointerService(std::shared_ptr<XcbConnection> connection,
                                     std::shared_ptr<const DisplayService> displays)
    : connection_(std::move(connection))
    , displays_(std::move(displays)) {}

KeyModifiers X11PointerService::modifiers(std::uint16_t mask, ModifierMasks masks) {
    KeyModifiers result;
    result.shift = (mask & XCB_MOD_MASK_SHIFT) != 0;
    result.control = (mask & XCB_MOD_MASK_CONTROL) != 0;
    result.capsLock = (mask & XCB_MOD_MASK_LOCK) != 0;
    result.option = (mask & masks.alt) != 0;
    result.command = (mask & masks.super) != 0;
    return result;
}

std::uint32_t X11PointerService::pressedButtons(std::uint16_t mask) {
    std::uint32_t buttons = 0;
    if (mask & XCB_BUTTON_MASK_1) {
        buttons |= mouse_buttons::left;
    }
    if (mask & XCB_BUTTON_MASK_3) {
        buttons |= mouse_buttons::right;
    }
    if (mask & XCB_BUTTON_MASK_2) {
        buttons |= mouse_buttons::middle;
    }
    if (mask & XCB_BUTTON_MASK_4) {
        buttons |= 1u << 3;
    }
    if (mask & XCB_BUTTON_MASK_5) {
        buttons |= 1u << 4;
    }
    return buttons;
}

X11PointerService::ModifierMasks X11PointerService::readModifierMasks() const {
    xcb_connection_t* c = connection_->raw();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto modifierCookie = xcb_get_modifier_mapping(c);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const auto keyboardCookie = xcb_get_keyboard_mapping(c, setup->min_keycode, count);
    ReplyPtr<xcb_get_modifier_mapping_reply_t> modifierMap(
        xcb_get_modifier_mapping_reply(c, modifierCookie, nullptr));
    ReplyPtr<xcb_get_keyboard_mapping_reply_t> keyboard(
        xcb_get_keyboard_mapping_reply(c, keyboardCookie, nullptr));
    ModifierMasks masks;
    if (!modifierMap || !keyboard || keyboard->keysyms_per_keycode == 0) {
        return masks;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifierMap.get());
    const int perModifier = modifierMap->keycodes_per_modifier;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int symCount = xcb_get_keyboard_mapping_keysyms_length(keyboard.get());
    const int perCode = keyboard->keysyms_per_keycode;
    // Which of the eight modifiers holds a key with one of the keysyms.
    const auto holding = [&](std::uint32_t a, std::uint32_t b) -> std::optional<std::uint16_t> {
        // Shift, Lock and Control keep their meaning; only Mod1 … Mod5 move.
        for (int modifier = 3; modifier < 8; ++modifier) {
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t code = codes[modifier * perModifier + k];
                if (code < setup->min_keycode || code > setup->max_keycode) {
                    continue;
                }
                const int first = (code - setup->min_keycode) * perCode;
                for (int s = first; s < std::min(first + perCode, symCount); ++s) {
                    if (syms[s] == a || syms[s] == b) {
                        return static_cast<std::uint16_t>(1u << modifier);
                    }
                }
            }
        }
        return std::nullopt;
    };
    if (const auto alt = holding(kAltL, kAltR)) {
        masks.alt = *alt;
    } else if (const auto meta = holding(kMetaL, kMetaR)) {
        masks.alt = *meta;
    }
    if (const auto super = holding(kSuperL, kSuperR)) {
        masks.super = *super;
    }
    return masks;
}

Point X11PointerService::screenLocation(const CoordinateSpace& space, std::int16_t rootX,
                                        std::int16_t rootY) {
    return space.accessibilityToScreen(
        space.rootToAccessibility(Point{static_cast<double>(rootX), static_cast<double>(rootY)}));
}

std::optional<PointerState> X11PointerService::state() const {
    xcb_connection_t* c = connection_->raw();
    // The query travels while the display service makes its own round trip.
    const auto cookie = xcb_query_pointer(c, connection_->root());
    const CoordinateSpace space = displays_->coordinateSpace();
    ReplyPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, cookie, nullptr));
    if (!reply || !reply->same_screen) {
        return std::nullopt;
    }
    const ModifierMasks masks = masks_.get([this] { return readModifierMasks(); });
    PointerState result;
    result.location = screenLocation(space, reply->root_x, reply->root_y);
    result.pressedButtons = pressedButtons(reply->mask);
    result.modifiers = modifiers(reply->mask, masks);
    return result;
}

} // namespace marvolan
