/*
 * Suspends coroutines on timers and wakes them once, by expiry, cancellation or shutdown. Sleep
 * arms a timer and registers a cancel callback, and both lead to finish, which resumes the task. A
 * resumed task may call straight back into the scheduler, so both schedulers take a timer out of
 * their map before running its callback. On shutdown they first refuse new timers, then wake the
 * remaining sleepers with false.
 */
#include "model/Scheduler.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace marvolan {

bool Sleep::await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    const auto timer = scheduler_.arm(duration_, [this](bool completed) { finish(completed); });
    if (!timer) {
        return false; // the scheduler is shutting down: resume at once, interrupted
    }
    timer_ = *timer;
    armed_ = true;
    // await_ready saw the token uncancelled and nothing ran since, so this
    // callback cannot fire (and resume the task) before we return.
    cancelCallback_ = token_.onCancel([this] {
        // The timer's callback points at this Sleep, which may be gone once the task resumes, so
        // it is disarmed first.
        scheduler_.disarm(timer_);
        finish(false);
    });
    return true;
}

// The callback captures this Sleep and must be removed before the awaiter is destroyed. After a
// cancellation this runs inside that very callback, because finish resumes the task directly.
bool Sleep::await_resume() {
    if (armed_) {
        token_.removeOnCancel(cancelCallback_);
    }
    return completed_;
}

void Sleep::finish(bool completed) {
    if (resumed_) {
        return;
    }
    // The state is stored before resuming, since the task reads it in await_resume and may destroy
    // this object. Nothing here may touch a member after resume.
    resumed_ = true;
    completed_ = completed;
    handle_.resume();
}

namespace {

// Rounds up so that a sleep does not end early: 1.2 ms becomes 2 ms, and a negative duration
// becomes 0.
std::chrono::milliseconds roundedUpMilliseconds(Scheduler::Duration duration) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(duration));
}

} // namespace

// One object owns every timer, so a sleep needs no QObject of its own and no
// timer outlives the scheduler.
class QtScheduler::Dispatcher final : public QObject {
public:
    Dispatcher() { setObjectName(QStringLiteral("QtScheduler")); }
    ~Dispatcher() override { shutDown(); }

    std::optional<std::uint64_t> arm(Duration duration, std::function<void(bool)> fire) {
        if (closing_) {
            return std::nullopt;
        }
        const int id = startTimer(roundedUpMilliseconds(duration), Qt::PreciseTimer);
        // Qt returns 0 when it cannot start a timer; the sleep then ends at once as interrupted.
        if (id == 0) {
            return std::nullopt;
        }
        timers_.emplace(id, Armed{duration, std::move(fire)});
        return static_cast<std::uint64_t>(id);
    }

    void disarm(std::uint64_t timer) {
        const auto it = timers_.find(static_cast<int>(timer));
        if (it != timers_.end()) {
            killTimer(it->first);
            timers_.erase(it);
        }
    }

    void shutDown() {
        closing_ = true;
        // The first entry is fetched anew each time because a woken task may disarm other timers
        // and invalidate iterators. A second call finds the map empty and does nothing.
        while (!timers_.empty()) {
            auto first = timers_.begin();
            killTimer(first->first);
            auto fire = std::move(first->second.fire);
            timers_.erase(first);
            fire(false);
        }
    }

    const std::map<Duration, std::uint64_t>& fired() const { return fired_; }

protected:
    void timerEvent(QTimerEvent* event) override {
        const auto it = timers_.find(event->timerId());
        if (it == timers_.end()) {
            return;
        }
        // Qt timers repeat until killed, so this makes each one fire once.
        killTimer(it->first);
        // Counted under the requested duration, not the rounded one.
        ++fired_[it->second.duration];
        auto fire = std::move(it->second.fire);
        timers_.erase(it);
        fire(true);
    }

private:
    struct Armed {
        Duration duration;
        std::function<void(bool)> fire;
    };
    std::unordered_map<int, Armed> timers_;
    std::map<Duration, std::uint64_t> fired_;
    bool closing_ = false;
};

QtScheduler::QtScheduler()
    : dispatcher_(std::make_unique<Dispatcher>()) {}

QtScheduler::~QtScheduler() {
    // Done while dispatcher_ is still in place, because woken tasks may call arm or disarm through
    // this object.
    dispatcher_->shutDown();
}

Scheduler::TimePoint QtScheduler::now() const {
    return std::chrono::time_point_cast<Duration>(Clock::now());
}

std::map<Scheduler::Duration, std::uint64_t> QtScheduler::firedTimers() const {
    return dispatcher_->fired();
}

std::optional<std::uint64_t> QtScheduler::arm(Duration duration, std::function<void(bool)> fire) {
    return dispatcher_->arm(duration, std::move(fire));
}

void QtScheduler::disarm(std::uint64_t timer) {
    dispatcher_->disarm(timer);
}

FakeScheduler::~FakeScheduler() {
    closing_ = true;
    while (!timers_.empty()) {
        auto first = timers_.begin();
        auto fire = std::move(first->second);
        timers_.erase(first);
        fire(false);
    }
}

void FakeScheduler::runPending() {
    if (QCoreApplication::instance()) {
        QCoreApplication::sendPostedEvents();
    }
}

void FakeScheduler::advance(Duration duration) {
    // The target is fixed up front, while timers armed along the way still fire if due. Advancing
    // 25 ms over a task that sleeps 10 ms in a loop wakes it at 10 and 20 and leaves a timer at
    // 30.
    const TimePoint target = now_ + std::max(duration, Duration::zero());
    runPending();
    while (!timers_.empty() && timers_.begin()->first.deadline <= target) {
        auto first = timers_.begin();
        // The clock moves before the callback, so a sleep started by the woken task counts from
        // this deadline.
        now_ = std::max(now_, first->first.deadline);
        auto fire = std::move(first->second);
        timers_.erase(first);
        fire(true);
        runPending();
    }
    now_ = target;
    runPending();
}

std::optional<Scheduler::TimePoint> FakeScheduler::nextDeadline() const {
    if (timers_.empty()) {
        return std::nullopt;
    }
    return timers_.begin()->first.deadline;
}

std::optional<std::uint64_t> FakeScheduler::arm(Duration duration, std::function<void(bool)> fire) {
    if (closing_) {
        return std::nullopt;
    }
    const std::uint64_t id = nextId_++;
    // Keys sort by deadline, then by the rising id, which keeps equal deadlines in arming order.
    timers_.emplace(Key{now_ + std::max(duration, Duration::zero()), id}, std::move(fire));
    return id;
}

void FakeScheduler::disarm(std::uint64_t timer) {
    // The map is ordered by deadline, so finding an id takes a full scan; an id that already fired
    // removes nothing.
    std::erase_if(timers_, [timer](const auto& entry) { return entry.first.id == timer; });
}

} // namespace marvolan
