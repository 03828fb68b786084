#pragma once

// The window work the model asks of the accessibility layer. The real one
// goes through src/ax; tests hand in a scripted fake. Inventory and the Dock
// frame for now; the placement operations add theirs.

#include "ax/AXWindowInventory.h"
#include "core/Geometry.h"
#include "core/WindowState.h"
#include "platform/AXPlatform.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace marvolan {

class WindowOperations {
public:
    virtual ~WindowOperations() = default;
    // The on-screen, unminimized windows of the applications, front to back.
    virtual QCoro::Task<std::vector<WindowState>>
    visibleWindows(std::vector<AXApplicationDescriptor> applications) = 0;
    // The Dock's frame in accessibility coordinates; a short call on the main
    // thread.
    virtual std::optional<Rect> dockFrame() = 0;
};

// Over the accessibility layer; without a platform (no display) every answer
// is empty.
class AXWindowOperations final : public WindowOperations {
public:
    explicit AXWindowOperations(std::shared_ptr<AXPlatform> platform);
    QCoro::Task<std::vector<WindowState>>
    visibleWindows(std::vector<AXApplicationDescriptor> applications) override;
    std::optional<Rect> dockFrame() override;

private:
    std::shared_ptr<AXPlatform> platform_;
};

} // namespace marvolan
