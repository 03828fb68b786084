#include "model/WindowOperations.h"

#include "ax/AXDockFrameReader.h"

namespace marvolan {

AXWindowOperations::AXWindowOperations(std::shared_ptr<AXPlatform> platform)
    : platform_(std::move(platform)) {}

QCoro::Task<std::vector<WindowState>>
AXWindowOperations::visibleWindows(std::vector<AXApplicationDescriptor> applications) {
    if (!platform_) {
        co_return std::vector<WindowState>{};
    }
    co_return co_await AXWindowInventory::visibleWindows(platform_, std::move(applications));
}

std::optional<Rect> AXWindowOperations::dockFrame() {
    if (!platform_) {
        return std::nullopt;
    }
    return AXDockFrameReader::frame(*platform_);
}

} // namespace marvolan
