/*
 * Keeps a login item's status in memory, changed by registering, unregistering or setStatus; while
 * a failure message is set, the first two throw it instead.
 */
#pragma once

#include "platform/LoginItem.h"

#include <string>
#include <utility>

namespace marvolan {

// A login item in memory; a test may make the next changes fail.
class FakeLoginItem final : public LoginItem {
public:
    LoginItemStatus status() const override { return status_; }
    void registerItem() override {
        // Comes before the assignment, so a failed change leaves the old status in place.
        failIfAsked();
        status_ = LoginItemStatus::enabled;
    }
    void unregisterItem() override {
        failIfAsked();
        status_ = LoginItemStatus::notRegistered;
    }

    void setStatus(LoginItemStatus status) { status_ = status; }
    // Holds for each later change until an empty message clears it.
    void setFailure(std::string message) { failure_ = std::move(message); }

private:
    void failIfAsked() const {
        if (!failure_.empty()) {
            throw LoginItemError(failure_);
        }
    }
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    std::string failure_;
};

} // namespace marvolan
