/*
 * Serves screens and running applications from a kept reading, going back to the source when the
 * change count no longer vouches for it.
 */
#include "platform/KeptReadings.h"

namespace marvolan {

KeptDisplayService::KeptDisplayService(std::shared_ptr<const DisplayService> source,
                                       std::shared_ptr<ChangeCount> changes)
    : source_(std::move(source))
    , changes_(std::move(changes)) {}

// The reference points into the kept reading, which a later call may replace, so the public
// methods return copies. Screens and space are read together and thus belong to one moment.
const DisplayState& KeptDisplayService::current() const {
    return kept_.get(*changes_, [this] { return source_->state(); });
}

std::vector<ScreenInfo> KeptDisplayService::screens() const {
    return current().screens;
}

CoordinateSpace KeptDisplayService::coordinateSpace() const {
    return current().space;
}

DisplayState KeptDisplayService::state() const {
    return current();
}

KeptWorkspace::KeptWorkspace(std::shared_ptr<const Workspace> source,
                             std::shared_ptr<ChangeCount> changes)
    : source_(std::move(source))
    , changes_(std::move(changes)) {}

std::vector<RunningApplication> KeptWorkspace::runningApplications() const {
    return kept_.get(*changes_, [this] { return source_->runningApplications(); });
}

} // namespace marvolan
