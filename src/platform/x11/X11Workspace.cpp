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
        // Its application windows, then its docks and panels, each in
        // mapping order: the order in which their hints count.
        std::vector<xcb_window_t> regular, other;
        ApplicationHints hints;
    };
    std::vector<Found> found;
    // The clients' kinds and hints are mostly kept from the last reading: one
    // round trip tells which changed since.
    const XcbConnection::CachedReads reading(desktop_->connection(), {});
    // The client list is in mapping order, so applications come roughly in
    // the order they started.
    for (const auto& [window, client] : desktop_->clientsInMappingOrder()) {
        const auto pid = client.processIdentifier;
        if (!pid || *pid == ownProcess_) {
            continue;
        }
        auto entry = std::find_if(found.begin(), found.end(), [&](const Found& f) {
            return f.application.processIdentifier == *pid;
        });
        if (entry == found.end()) {
            found.push_back({RunningApplication{*pid, {}, {}, false}, {}, {}, {}});
            entry = found.end() - 1;
        }
        entry->application.isRegular = entry->application.isRegular || client.applicationWindow;
        (client.applicationWindow ? entry->regular : entry->other).push_back(window);
    }
    // A process speaks through the first of its windows that announces
    // anything. Usually that is its first window, so the first round reads
    // one window per process; a second reads the rest of those still silent.
    for (Found& f : found) {
        f.regular.insert(f.regular.end(), f.other.begin(), f.other.end());
    }
    for (const std::size_t round : {0, 1}) {
        std::vector<std::pair<Found*, xcb_window_t>> asked;
        for (Found& f : found) {
            const std::size_t end =
                round == 0 ? std::min<std::size_t>(1, f.regular.size()) : f.regular.size();
            for (std::size_t i = round; i < end && f.hints.empty(); ++i) {
                asked.emplace_back(&f, f.regular[i]);
            }
        }
        if (asked.empty()) {
            break;
        }
        std::vector<xcb_window_t> windows;
        for (const auto& [f, window] : asked) {
            windows.push_back(window);
        }
        auto hints = desktop_->applicationHints(windows);
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (asked[i].first->hints.empty()) {
                asked[i].first->hints = std::move(hints[i]);
            }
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
