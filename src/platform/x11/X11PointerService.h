#pragma once

#include "platform/DisplayService.h"
#include "platform/ExpiringValue.h"
#include "platform/PointerService.h"
#include "platform/x11/XcbConnection.h"

#include <memory>

namespace marvolan {

// The pointer from one QueryPointer on the root window, placed in screen
// space through the display service's coordinate space. Which modifier bits
// mean Alt and Super comes from the keymap, read again every few seconds.
class X11PointerService final : public PointerService {
public:
    X11PointerService(std::shared_ptr<XcbConnection> connection,
                      std::shared_ptr<const DisplayService> displays);

    std::optional<PointerState> state() const override;

    // The core modifier masks (Mod1 … Mod5) that carry Alt and Super.
    struct ModifierMasks {
        std::uint16_t alt = XCB_MOD_MASK_1;
        std::uint16_t super = XCB_MOD_MASK_4;
        friend bool operator==(const ModifierMasks&, const ModifierMasks&) = default;
    };
    // Decodes a QueryPointer key-and-button mask.
    static KeyModifiers modifiers(std::uint16_t mask, ModifierMasks masks);
    static std::uint32_t pressedButtons(std::uint16_t mask);
    // A point of the root window (an event's root_x and root_y) in screen
    // space.
    static Point screenLocation(const CoordinateSpace& space, std::int16_t rootX,
                                std::int16_t rootY);

private:
    ModifierMasks readModifierMasks() const;

    std::shared_ptr<XcbConnection> connection_;
    std::shared_ptr<const DisplayService> displays_;
    mutable ExpiringValue<ModifierMasks> masks_{std::chrono::seconds(5)};
};

} // namespace marvolan
