/*
 * Pins down when a call made during another thread's reading shares its result and when it reads
 * for itself. A gate holds the first reading open, so the second call certainly falls within it.
 * The count of writes handed to both calls then decides: unchanged, the second takes the first's
 * answer; raised, it reads anew. A reading that throws gives its joiners nothing to share.
 */
#include "platform/x11/JoinedReading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace marvolan {
namespace {

// Holds a reading under way until the test lets it end.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    // Both flags change under the lock and stay true once set, so a wait that starts after the
    // notification returns at once. One gate therefore holds back one reading.
    int pass(int answer) {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
        return answer;
    }
    void waitUntilEntered() {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return entered; });
    }
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

TEST(JoinedReadingTest, ACallerDuringAReadingTakesItsResultUnlessAWriteCameBetween) {
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "a write between" : "no write between");
        JoinedReading<int> reading;
        std::atomic<std::uint64_t> writes = 0;
        Gate gate;
        auto first = std::async(std::launch::async,
                                [&] { return reading(writes, [&] { return gate.pass(1); }); });
        gate.waitUntilEntered();
        if (written) {
            ++writes;
        }
        std::atomic<int> ownReadings = 0;
        auto second = std::async(std::launch::async,
                                 [&] { return reading(writes, [&] { return ++ownReadings, 2; }); });
        if (written) {
            // It reads for itself and does not wait for the older reading.
            EXPECT_EQ(second.get(), 2);
            // The gate opens only now, so a second call that waited for the first would hang
            // above.
            gate.release();
        } else {
            // Opening the gate before the second call has joined could let the first reading end,
            // and the second would then answer 2.
            while (reading.joining() == 0) {
                std::this_thread::yield();
            }
            gate.release();
            EXPECT_EQ(second.get(), 1);
        }
        EXPECT_EQ(first.get(), 1);
        EXPECT_EQ(ownReadings, written ? 1 : 0);
        // Nothing is kept once a reading ended: the next call reads anew.
        EXPECT_EQ(reading(writes, [] { return 3; }), 3);
    }
}

TEST(JoinedReadingTest, AFailedReadingLeavesItsJoinersToReadForThemselves) {
    JoinedReading<int> reading;
    std::atomic<std::uint64_t> writes = 0;
    Gate gate;
    auto failing = std::async(std::launch::async, [&] {
        return reading(writes, [&]() -> int {
            // The answer is dropped: the gate only delays the throw until the joiner is waiting.
            gate.pass(0);
            throw std::runtime_error("connection lost");
        });
    });
    gate.waitUntilEntered();
    auto joiner = std::async(std::launch::async, [&] { return reading(writes, [] { return 5; }); });
    while (reading.joining() == 0) {
        std::this_thread::yield();
    }
    gate.release();
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(joiner.get(), 5);
}

} // namespace
} // namespace marvolan
