#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

// An installed application that can be started: what an application
// identifier resolves to.
struct LaunchableApplication {
    std::string identifier; // the desktop-file id that was found
    std::string name;       // for messages
    std::string program;
    std::vector<std::string> arguments;
    friend bool operator==(const LaunchableApplication&, const LaunchableApplication&) = default;
};

// How a start ended: nothing on success, else the reason in a sentence.
using LaunchError = std::optional<std::string>;

// Starts installed applications by identifier. Only installed applications
// are ever started, and never through a shell: an identifier is a name to look
// up, not a command or a path.
class AppLauncher {
public:
    virtual ~AppLauncher() = default;
    // The installed application for the identifier, or nothing when none is
    // installed (or its entry is deleted or its program missing).
    virtual std::optional<LaunchableApplication> application(std::string_view identifier) const = 0;
    // Starts the application detached from Marvolan; the answer comes once the
    // process has started or failed to.
    virtual LaunchError launch(const LaunchableApplication& application) = 0;
};

} // namespace marvolan
