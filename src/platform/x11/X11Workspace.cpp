#include "platform/x11/X11Workspace.h"

#include <unistd.h>

#include <algorithm>

namespace marvolan {

X11Workspace::X11Workspace(std::shared_ptr<X11Desktop> desktop, ApplicationNamer namer,
                           pid_t ownProcess)
    : desktop_(std::move(desktop))
    , namer_(namer ? std::move(namer) : ApplicationNamer(namingFromHints))
    , ownProcess_(ownProcess > 0 ? ownProcess : getpid()) {}

std::vector<RunningApplication> X11Workspace::runningApplications() const {
    struct Found {
        RunningApplication application;
        ApplicationHints hints;
        bool hintsFromRegularWindow = false;
    };
    std::vector<Found> found;
    // The client list is in mapping order, so applications come roughly in
    // the order they started.
    for (auto& [window, client] : desktop_->clientsInMappingOrder()) {
        const auto pid = client.processIdentifier;
        if (!pid || *pid == ownProcess_) {
            continue;
        }
        auto entry = std::find_if(found.begin(), found.end(), [&](const Found& f) {
            return f.application.processIdentifier == *pid;
        });
        if (entry == found.end()) {
            found.push_back({RunningApplication{*pid, {}, {}, false}, {}, false});
            entry = found.end() - 1;
        }
        const bool regular = client.applicationWindow;
        entry->application.isRegular = entry->application.isRegular || regular;
        // An application window speaks for its process before a dock or panel does.
        if (entry->hintsFromRegularWindow || (!regular && !entry->hints.empty())) {
            continue;
        }
        if (!client.hints.empty()) {
            entry->hints = std::move(client.hints);
            entry->hintsFromRegularWindow = regular;
        }
    }
    std::vector<RunningApplication> result;
    result.reserve(found.size());
    for (Found& f : found) {
        if (!f.hints.empty()) {
            ApplicationNaming naming = namer_(f.hints);
            f.application.bundleIdentifier = std::move(naming.identifier);
            f.application.localizedName = std::move(naming.localizedName);
        }
        result.push_back(std::move(f.application));
    }
    return result;
}

} // namespace marvolan
