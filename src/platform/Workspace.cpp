/*
 * Derives an application's identifier and shown name from its window hints, and finds one running
 * application by process through the list that the concrete workspace supplies.
 */
#include "platform/Workspace.h"

#include <algorithm>

namespace marvolan {

ApplicationNaming namingFromHints(const ApplicationHints& hints) {
    ApplicationNaming naming;
    if (!hints.gtkApplicationID.empty()) {
        naming.identifier = hints.gtkApplicationID;
    } else if (!hints.kdeDesktopFile.empty()) {
        naming.identifier = hints.kdeDesktopFile;
        constexpr std::string_view suffix = ".desktop";
        // "editor.desktop" (14 characters) is cut to "editor" (6). A value that is only ".desktop"
        // is kept, since cutting it would leave no identifier.
        if (naming.identifier.size() > suffix.size() && naming.identifier.ends_with(suffix)) {
            naming.identifier.resize(naming.identifier.size() - suffix.size());
        }
    } else {
        naming.identifier = hints.wmClassName;
    }
    naming.localizedName = hints.wmClassName.empty() ? naming.identifier : hints.wmClassName;
    return naming;
}

std::optional<RunningApplication> Workspace::application(pid_t processIdentifier) const {
    const auto all = runningApplications();
    const auto found = std::find_if(all.begin(), all.end(), [&](const RunningApplication& a) {
        return a.processIdentifier == processIdentifier;
    });
    if (found == all.end()) {
        return std::nullopt;
    }
    // The list is a local copy, so the entry is returned by value.
    return *found;
}

} // namespace marvolan
