#pragma once

// The model's services for a bench on the private X session: the real
// screens, pointer and running applications, the given window operations and
// scheduler, and in-memory stand-ins for storage, shortcuts, login item,
// launcher, trust, notifications and the file viewer.
#include "common/OfflineServices.h"
#include "platform/x11/X11DisplayService.h"
#include "platform/x11/X11PointerService.h"
#include "platform/x11/X11Workspace.h"

#include <memory>

namespace marvolan {

struct DesktopServices : bench::StandInServices {
    explicit DesktopServices(std::shared_ptr<XcbConnection> connection)
        : desktop(std::make_shared<X11Desktop>(connection, share))
        , displays(std::make_shared<X11DisplayService>(desktop))
        , pointer(connection, displays)
        , workspace(desktop) {}

    Services services(WindowOperations& windows, Scheduler& scheduler) {
        return StandInServices::services(scheduler, *displays, pointer, workspace, windows);
    }

    // For the window operations' desktop too, as the application's.
    std::shared_ptr<X11DesktopShare> share = std::make_shared<X11DesktopShare>();
    std::shared_ptr<X11Desktop> desktop;
    std::shared_ptr<X11DisplayService> displays;
    X11PointerService pointer;
    X11Workspace workspace;
};

} // namespace marvolan
