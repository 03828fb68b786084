#pragma once

// The desktop's wish for less motion: animations that only decorate stand
// still while it is on.

namespace marvolan {

class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    // Asked when an animation is about to start; a short call.
    virtual bool reduceMotion() const = 0;
};

// A fixed answer, for tests and for sessions without a settings service.
class FixedMotionPreference final : public MotionPreference {
public:
    explicit FixedMotionPreference(bool reduce = false)
        : reduce_(reduce) {}
    bool reduceMotion() const override { return reduce_; }
    void set(bool reduce) { reduce_ = reduce; }

private:
    bool reduce_;
};

} // namespace marvolan
