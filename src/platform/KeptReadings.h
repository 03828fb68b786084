#pragma once

#include "platform/DisplayService.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace marvolan {

// Counts the changes of one part of the desktop as the window system reports
// them, so that a reading taken earlier can be told current without asking
// the server again.
class ChangeCount {
public:
    virtual ~ChangeCount() = default;
    // The changes reported so far, once the reports already received are
    // taken in; nothing when a change may have gone unreported, so that no
    // earlier reading can be trusted.
    virtual std::optional<std::uint64_t> changes() = 0;
    // Called before a reading: from here on every change reports itself.
    // Answers the changes counted before it, the count the reading holds
    // for; nothing when it cannot be kept.
    virtual std::optional<std::uint64_t> beginReading() = 0;
};

// The screens of another display service, read again only after a change was
// reported since the last reading (or when the count cannot tell). Main
// thread only.
class KeptDisplayService final : public DisplayService {
public:
    KeptDisplayService(std::shared_ptr<const DisplayService> source,
                       std::shared_ptr<ChangeCount> changes);

    std::vector<ScreenInfo> screens() const override;
    CoordinateSpace coordinateSpace() const override;
    DisplayState state() const override;
    // Reads again at the next call, whatever the count says.
    void forget() const { kept_.reset(); }
    const DisplayService& source() const { return *source_; }

private:
    const DisplayState& current() const;

    std::shared_ptr<const DisplayService> source_;
    std::shared_ptr<ChangeCount> changes_;
    struct Kept {
        std::uint64_t at = 0;
        DisplayState state;
    };
    mutable std::optional<Kept> kept_;
    mutable DisplayState uncounted_; // a reading no count vouches for
};

// The running applications of another workspace, kept the same way.
class KeptWorkspace final : public Workspace {
public:
    KeptWorkspace(std::shared_ptr<const Workspace> source, std::shared_ptr<ChangeCount> changes);

    std::vector<RunningApplication> runningApplications() const override;
    void forget() const { kept_.reset(); }

private:
    std::shared_ptr<const Workspace> source_;
    std::shared_ptr<ChangeCount> changes_;
    struct Kept {
        std::uint64_t at = 0;
        std::vector<RunningApplication> applications;
    };
    mutable std::optional<Kept> kept_;
};

} // namespace marvolan
