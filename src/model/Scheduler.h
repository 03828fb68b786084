#pragma once

// Every delay of the model goes through a Scheduler: the real one over precise
// Qt timers, and a virtual-time one that tests advance by hand, so a test of a
// 0.3 s debounce or a 60 s poll takes no time and never depends on the clock.

#include "model/TaskHandle.h"

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace marvolan {

class Scheduler;

// co_await scheduler.sleep(d, token): true when the whole time passed, false
// when the token was cancelled first (or already was) or the scheduler shut
// down. The task then decides whether an interrupted sleep matters.
class [[nodiscard]] Sleep {
public:
    Sleep(Scheduler& scheduler, std::chrono::nanoseconds duration, CancellationToken token)
        : scheduler_(scheduler)
        , duration_(duration)
        , token_(std::move(token)) {}
    // Movable until awaited; the timer and the cancellation callback point
    // at the awaiter only while its task is suspended.
    Sleep(Sleep&&) = default;
    Sleep& operator=(Sleep&&) = delete;

    bool await_ready() const noexcept { return token_.isCancelled(); }
    bool await_suspend(std::coroutine_handle<> handle);
    bool await_resume();

private:
    void finish(bool completed);

    Scheduler& scheduler_;
    std::chrono::nanoseconds duration_;
    CancellationToken token_;
    std::coroutine_handle<> handle_;
    std::uint64_t timer_ = 0;
    std::uint64_t cancelCallback_ = 0;
    bool armed_ = false;
    bool resumed_ = false;
    bool completed_ = false;
};

class Scheduler {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<Clock, Duration>;

    virtual ~Scheduler() = default;

    // Monotonic: never goes back, unaffected by changes of the wall clock.
    virtual TimePoint now() const = 0;

    Sleep sleep(Duration duration, CancellationToken token = {}) {
        return Sleep(*this, duration, std::move(token));
    }

protected:
    friend class Sleep;
    // Calls fire(true) once, from the event loop, after the duration, unless
    // disarmed first. A scheduler that is going away calls fire(false) for
    // every timer still armed; arm then answers nothing and fires nothing.
    virtual std::optional<std::uint64_t> arm(Duration duration, std::function<void(bool)> fire) = 0;
    virtual void disarm(std::uint64_t timer) = 0;
};

// Sleeps over precise Qt timers of the calling thread's event loop.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    TimePoint now() const override;

    // The timers that fired so far, by the duration they were armed for: what
    // woke the model, for a bench that watches it idle.
    std::map<Duration, std::uint64_t> firedTimers() const;

protected:
    std::optional<std::uint64_t> arm(Duration duration, std::function<void(bool)> fire) override;
    void disarm(std::uint64_t timer) override;

private:
    class Dispatcher;
    std::unique_ptr<Dispatcher> dispatcher_;
};

// Virtual time for tests: nothing fires until the test advances the clock.
class FakeScheduler final : public Scheduler {
public:
    FakeScheduler() = default;
    ~FakeScheduler() override;
    TimePoint now() const override { return now_; }

    // Moves time forward, firing the due timers in deadline order (equal
    // deadlines in arming order) with the clock at each one's deadline, and
    // lets the event loop run queued calls (newly spawned tasks) before each
    // timer and at the end.
    void advance(Duration duration);
    // Runs the queued calls of the event loop without moving time.
    void runPending();
    std::size_t pendingTimers() const { return timers_.size(); }
    // The deadline of the earliest armed timer, if any.
    std::optional<TimePoint> nextDeadline() const;

protected:
    std::optional<std::uint64_t> arm(Duration duration, std::function<void(bool)> fire) override;
    void disarm(std::uint64_t timer) override;

private:
    struct Key {
        TimePoint deadline;
        std::uint64_t id;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    TimePoint now_{};
    std::uint64_t nextId_ = 1;
    std::map<Key, std::function<void(bool)>> timers_;
    bool closing_ = false;
};

} // namespace marvolan
