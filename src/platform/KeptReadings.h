#pragma once

#include "platform/DisplayService.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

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

// A reading kept while a change count reports no change since it was taken;
// taken again otherwise, and not kept when the count cannot vouch for it.
template <typename Value> class KeptReading final {
public:
    template <typename Read> const Value& get(ChangeCount& changes, const Read& read) const {
        if (const Value* kept = current(changes)) {
            return *kept;
        }
        const auto at = changes.beginReading();
        Value value = read();
        if (!at) {
            kept_.reset();
            uncounted_ = std::move(value);
            return uncounted_;
        }
        keep(*at, std::move(value));
        return kept_->value;
    }
    // The halves of get() for a reading that runs elsewhere (on a worker):
    // the kept value while the count vouches for it, else nothing; and a
    // value read after beginReading() answered `at`, kept unless a reading
    // begun later is kept already.
    const Value* current(ChangeCount& changes) const {
        if (const auto now = changes.changes(); now && kept_ && kept_->at == *now) {
            return &kept_->value;
        }
        return nullptr;
    }
    void keep(std::uint64_t at, Value value) const {
        if (!kept_ || kept_->at <= at) {
            kept_ = Kept{at, std::move(value)};
        }
    }
    // Taken again at the next get(), whatever the count says.
    void forget() const { kept_.reset(); }

private:
    struct Kept {
        std::uint64_t at = 0;
        Value value;
    };
    mutable std::optional<Kept> kept_;
    mutable Value uncounted_; // a reading no count vouches for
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
    void forget() const { kept_.forget(); }
    const DisplayService& source() const { return *source_; }

private:
    const DisplayState& current() const;

    std::shared_ptr<const DisplayService> source_;
    std::shared_ptr<ChangeCount> changes_;
    KeptReading<DisplayState> kept_;
};

// The running applications of another workspace, kept the same way.
class KeptWorkspace final : public Workspace {
public:
    KeptWorkspace(std::shared_ptr<const Workspace> source, std::shared_ptr<ChangeCount> changes);

    std::vector<RunningApplication> runningApplications() const override;
    void forget() const { kept_.forget(); }

private:
    std::shared_ptr<const Workspace> source_;
    std::shared_ptr<ChangeCount> changes_;
    KeptReading<std::vector<RunningApplication>> kept_;
};

} // namespace marvolan
