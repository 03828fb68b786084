/*
 * Runs coroutines started with spawn() under an owning Lifetime, some on a fake clock and some on
 * the Qt event loop. A spawned body waits for a later turn, so a test first pumps events or has
 * the FakeScheduler run what is pending, and only then advances time, cancels, or destroys the
 * owner or the scheduler. A sleep yields true when its time has passed and false when it was cut
 * short; the body then asks its TaskContext whether to go on. Bodies report through locals
 * captured by reference, which the checks read afterwards.
 */
#include "EventLoopWait.h"
#include "ax/AwaitTask.h"
#include "core/MarvolanLog.h"
#include "model/Scheduler.h"
#include "model/TaskHandle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace marvolan {
namespace {

using namespace std::chrono_literals;

using testing::runEventsUntil;

TEST(TaskTest, SpawnStartsOnTheNextTurnNotInline) {
    Lifetime owner;
    std::vector<std::string> order;
    auto handle = spawn(owner, [&](TaskContext) -> QCoro::Task<void> {
        order.push_back("task");
        co_return;
    });
    // Pushed after spawn() has returned, yet expected first in the list: a body run inside the
    // call would have put "task" ahead of it.
    order.push_back("caller");
    EXPECT_FALSE(handle.isFinished());
    ASSERT_TRUE(runEventsUntil([&] { return handle.isFinished(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"caller", "task"}));
}

TEST(TaskTest, TaskCancelledOrOrphanedBeforeItsTurnNeverStarts) {
    int started = 0;
    auto body = [&](TaskContext) -> QCoro::Task<void> {
        ++started;
        co_return;
    };
    Lifetime owner;
    auto cancelled = spawn(owner, body);
    cancelled.cancel();
    // The Lifetime dies as this lambda returns while the handle lives on, so the owner is already
    // gone when the task's turn comes.
    auto orphaned = [&] {
        Lifetime shortLived;
        return spawn(shortLived, body);
    }();
    ASSERT_TRUE(runEventsUntil([&] { return cancelled.isFinished() && orphaned.isFinished(); }));
    EXPECT_EQ(started, 0);
}

TEST(TaskTest, CancelledSleepResumesAtOnceWithFalseAndTheTaskSeesTheCancellation) {
    FakeScheduler scheduler;
    Lifetime owner;
    std::vector<std::string> steps;
    auto handle = spawn(owner, [&](TaskContext ctx) -> QCoro::Task<void> {
        const bool slept = co_await scheduler.sleep(60s, ctx.token);
        steps.push_back(slept ? "slept" : "interrupted");
        if (!ctx.proceed()) {
            steps.push_back("stopped");
            co_return;
        }
        steps.push_back("went on");
    });
    // The body starts here and registers its sleep. Without this turn the cancel below would meet
    // a task that has not begun, which is the case of the test above.
    scheduler.runPending();
    ASSERT_EQ(scheduler.pendingTimers(), 1u);
    // The steps are checked with no turn in between, so cancel() itself has to resume the body and
    // let it run to its end before returning.
    handle.cancel();
    EXPECT_EQ(steps, (std::vector<std::string>{"interrupted", "stopped"}));
    EXPECT_TRUE(handle.isFinished());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(TaskTest, AfterItsOwnerIsGoneATaskStopsAtItsNextAwait) {
    FakeScheduler scheduler;
    auto owner = std::make_unique<Lifetime>();
    bool ranOn = false;
    bool sawOwnerGone = false;
    auto handle = spawn(*owner, [&](TaskContext ctx) -> QCoro::Task<void> {
        co_await scheduler.sleep(1s, ctx.token);
        if (!ctx.proceed()) {
            sawOwnerGone = !ctx.ownerExists();
            co_return;
        }
        ranOn = true;
    });
    scheduler.runPending();
    owner.reset();
    scheduler.advance(1s);
    EXPECT_TRUE(sawOwnerGone);
    EXPECT_FALSE(ranOn);
    EXPECT_TRUE(handle.isFinished());
}

TEST(TaskTest, VirtualTimeFiresSleepsInDeadlineOrderWithTheClockAtEachDeadline) {
    FakeScheduler scheduler;
    Lifetime owner;
    const auto start = scheduler.now();
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> woke;
    auto sleeper = [&](std::string name, std::chrono::nanoseconds duration) {
        // The name and the duration are copied because they are parameters of sleeper, gone before
        // the body first runs. The scheduler and the list are locals of the test and can be
        // referred to.
        return spawn(owner, [&, name, duration](TaskContext ctx) -> QCoro::Task<void> {
            co_await scheduler.sleep(duration, ctx.token);
            woke.emplace_back(name, scheduler.now() - start);
        });
    };
    auto a = sleeper("a", 300ms);
    auto b = sleeper("b", 100ms);
    auto c = sleeper("c", 300ms);
    // At 200 ms only b is due. The next 100 ms reach 300 ms, where a and c share a deadline and
    // wake in the order they were spawned. b must have noted 100 ms, not 200 ms: the clock stands
    // at each deadline while its sleeper runs, not at the end of the advance.
    scheduler.advance(200ms);
    ASSERT_EQ(woke.size(), 1u);
    scheduler.advance(100ms);
    ASSERT_EQ(woke.size(), 3u);
    EXPECT_EQ(woke[0], std::make_pair(std::string("b"), std::chrono::nanoseconds(100ms)));
    EXPECT_EQ(woke[1], std::make_pair(std::string("a"), std::chrono::nanoseconds(300ms)));
    EXPECT_EQ(woke[2], std::make_pair(std::string("c"), std::chrono::nanoseconds(300ms)));
    EXPECT_EQ(scheduler.now() - start, 300ms);
}

TEST(TaskTest, ASchedulerGoingAwayInterruptsItsSleepers) {
    auto scheduler = std::make_unique<FakeScheduler>();
    Lifetime owner;
    std::optional<bool> result;
    auto handle = spawn(owner, [&](TaskContext ctx) -> QCoro::Task<void> {
        result = co_await scheduler->sleep(1h, ctx.token);
    });
    scheduler->runPending();
    scheduler.reset();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_TRUE(handle.isFinished());
}

TEST(TaskTest, ErrorThrownOutOfATaskIsLoggedAndEndsIt) {
    Lifetime owner;
    auto handle = spawn(owner, [](TaskContext) -> QCoro::Task<void> {
        throw std::runtime_error("window went away");
        // Never reached, but a lambda is a coroutine only if its body holds such a keyword.
        // Without it the throw would leave a plain function call instead of a task.
        co_return;
    });
    ASSERT_TRUE(runEventsUntil([&] { return handle.isFinished(); }));
    // The log store is shared by the whole process and may hold entries of other tests, so only
    // the newest one is looked at.
    const auto entries = MarvolanLogStore::shared().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.back().message.find("window went away"), std::string::npos);
}

TEST(QtSchedulerTest, SleepCompletesOnTheEventLoopAndCancellationEndsItEarly) {
    QtScheduler scheduler;
    Lifetime owner;
    std::optional<bool> shortSleep;
    std::optional<bool> longSleep;
    const auto before = scheduler.now();
    auto first = spawn(owner, [&](TaskContext ctx) -> QCoro::Task<void> {
        shortSleep = co_await scheduler.sleep(20ms, ctx.token);
    });
    auto second = spawn(owner, [&](TaskContext ctx) -> QCoro::Task<void> {
        longSleep = co_await scheduler.sleep(1h, ctx.token);
    });
    ASSERT_TRUE(runEventsUntil([&] { return shortSleep.has_value(); }));
    EXPECT_TRUE(*shortSleep);
    EXPECT_GE(scheduler.now() - before, 20ms);
    second.cancel();
    ASSERT_TRUE(longSleep.has_value());
    EXPECT_FALSE(*longSleep);
    // What woke it: the short sleep's timer, once; a cancelled one never fired.
    const std::map<Scheduler::Duration, std::uint64_t> fired{{20ms, 1}};
    EXPECT_EQ(scheduler.firedTimers(), fired);
}

} // namespace
} // namespace marvolan
