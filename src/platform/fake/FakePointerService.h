/*
 * Answers pointer queries from a stored state that the test sets, and counts those queries.
 */
#pragma once

#include "platform/PointerService.h"

namespace marvolan {

// A pointer that stays where the test puts it.
class FakePointerService final : public PointerService {
public:
    FakePointerService() = default;
    explicit FakePointerService(Point location) { state_ = PointerState{location, 0, {}}; }

    std::optional<PointerState> state() const override {
        ++queries_;
        return state_;
    }
    void moveTo(Point location) {
        // An empty optional must be filled before its location is written; a state already there
        // keeps its other fields.
        if (!state_) {
            state_ = PointerState{};
        }
        state_->location = location;
    }
    void setState(std::optional<PointerState> state) { state_ = state; }
    int queries() const { return queries_; }

private:
    // Empty after default construction, so state() answers nullopt until moveTo or setState fills
    // it.
    std::optional<PointerState> state_;
    mutable int queries_ = 0;
};

} // namespace marvolan
