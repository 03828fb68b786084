#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace marvolan {

// What a process's windows say about the application they belong to.
struct ApplicationHints {
    std::string gtkApplicationID; // _GTK_APPLICATION_ID
    std::string kdeDesktopFile;   // _KDE_NET_WM_DESKTOP_FILE
    std::string wmClassInstance;  // WM_CLASS, first part
    std::string wmClassName;      // WM_CLASS, second part: the class
    bool empty() const {
        return gtkApplicationID.empty() && kdeDesktopFile.empty() && wmClassInstance.empty() &&
               wmClassName.empty();
    }
    friend bool operator==(const ApplicationHints&, const ApplicationHints&) = default;
};

// An application's identifier (a desktop-file id, else its window class) and
// the name to show for it.
struct ApplicationNaming {
    std::string identifier;
    std::string localizedName;
    friend bool operator==(const ApplicationNaming&, const ApplicationNaming&) = default;
};
using ApplicationNamer = std::function<ApplicationNaming(const ApplicationHints&)>;

// Naming from the windows alone, without installed desktop entries: the id
// the window announces (a trailing ".desktop" dropped), else the class; the
// class (else the identifier) as the name.
ApplicationNaming namingFromHints(const ApplicationHints& hints);

// One running application: a process that owns managed windows.
struct RunningApplication {
    pid_t processIdentifier = 0;
    std::string bundleIdentifier; // empty when no window names the application
    std::string localizedName;
    // Owns a normal application window; a process with docks, panels or
    // desktop windows only is not regular.
    bool isRegular = false;
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// The running applications of the desktop.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Every process that owns a managed window, in the order its first window
    // was mapped; this program's own process is left out.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // The application of one process; nothing when it owns no managed window
    // or is this program.
    virtual std::optional<RunningApplication> application(pid_t processIdentifier) const;
};

// Applications given by a test.
class FakeWorkspace final : public Workspace {
public:
    explicit FakeWorkspace(std::vector<RunningApplication> applications = {})
        : applications_(std::move(applications)) {}
    std::vector<RunningApplication> runningApplications() const override { return applications_; }
    void setApplications(std::vector<RunningApplication> applications) {
        applications_ = std::move(applications);
    }

private:
    std::vector<RunningApplication> applications_;
};

} // namespace marvolan
