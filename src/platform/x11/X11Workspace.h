#pragma once

#include "platform/Workspace.h"
#include "platform/x11/X11Desktop.h"

#include <memory>

namespace marvolan {

// The running applications of an X11 desktop: the processes that own the
// window manager's clients, named by what their windows announce.
class X11Workspace final : public Workspace {
public:
    // The own process is left out: Qt names this program's windows after its
    // executable, so no identifier would tell them apart reliably.
    X11Workspace(std::shared_ptr<X11Desktop> desktop, ApplicationNamer namer = namingFromHints,
                 pid_t ownProcess = 0);

    std::vector<RunningApplication> runningApplications() const override;

private:
    std::shared_ptr<X11Desktop> desktop_;
    ApplicationNamer namer_;
    pid_t ownProcess_;
};

} // namespace marvolan
