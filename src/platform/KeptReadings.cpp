#include "platform/KeptReadings.h"

namespace marvolan {

KeptDisplayService::KeptDisplayService(std::shared_ptr<const DisplayService> source,
                                       std::shared_ptr<ChangeCount> changes)
    : source_(std::move(source))
    , changes_(std::move(changes)) {}

const DisplayState& KeptDisplayService::current() const {
    if (const auto now = changes_->changes(); now && kept_ && kept_->at == *now) {
        return kept_->state;
    }
    const auto at = changes_->beginReading();
    DisplayState state = source_->state();
    if (!at) {
        kept_.reset();
        uncounted_ = std::move(state);
        return uncounted_;
    }
    kept_ = Kept{*at, std::move(state)};
    return kept_->state;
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
    if (const auto now = changes_->changes(); now && kept_ && kept_->at == *now) {
        return kept_->applications;
    }
    const auto at = changes_->beginReading();
    auto applications = source_->runningApplications();
    if (at) {
        kept_ = Kept{*at, applications};
    } else {
        kept_.reset();
    }
    return applications;
}

} // namespace marvolan
