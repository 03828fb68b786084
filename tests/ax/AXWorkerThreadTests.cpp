#include "ax/AXMessagingTimeout.h"
#include "ax/AXWorkerFallback.h"
#include "ax/AXWorkerThread.h"
#include "platform/fake/FakeDesktop.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <stdexcept>
#include <thread>

namespace marvolan {
namespace {

class WorkerThread : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "ax_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            application_ = new QCoreApplication(argc, argv);
        }
    }
    static void TearDownTestSuite() {
        delete application_;
        application_ = nullptr;
    }

    // Lets queued resumptions that should not exist show up.
    static void drainEvents() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();

private:
    static inline QCoreApplication* application_ = nullptr;
};

struct Resumption {
    int count = 0;
    std::thread::id thread;
    std::string outcome;
};

// Awaits one worker run from a task of the calling thread and notes each time
// the task goes on after the await.
QCoro::Task<> awaitRun(std::shared_ptr<AXPlatform> platform, std::function<int(AXPlatform&)> body,
                       Resumption& resumption, ThreadLauncher launch = launchDetachedThread) {
    try {
        const int value = co_await runOnWorkerThread<int>(std::move(platform), std::move(body),
                                                          std::move(launch));
        resumption.outcome = "value " + std::to_string(value);
    } catch (const AXWindowError& error) {
        resumption.outcome = std::string("error: ") + error.what();
    }
    ++resumption.count;
    resumption.thread = std::this_thread::get_id();
}

TEST_F(WorkerThread, OutcomesTable) {
    struct Case {
        const char* name;
        std::function<int(AXPlatform&)> body;
        ThreadLauncher launch;
        const char* outcome;
        bool bodyRuns;
    };
    std::atomic<int> bodyRuns = 0;
    const Case cases[] = {
        {"a value comes back",
         [&](AXPlatform&) {
             ++bodyRuns;
             return 42;
         },
         launchDetachedThread, "value 42", true},
        {"the body's error comes back unchanged",
         [&](AXPlatform&) -> int {
             ++bodyRuns;
             throw AXWindowError::noFocusedWindow();
         },
         launchDetachedThread,
         "error: Marvolan could not find a focused window. Focus a resizable window and try again.",
         true},
        {"no thread: cannot complete instead of waiting forever",
         [&](AXPlatform&) {
             ++bodyRuns;
             return 1;
         },
         [](std::function<void()>) {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         "error: The app did not answer while Marvolan tried to start a worker thread. Try again "
         "when the app is responsive.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bodyRuns = 0;
        Resumption resumption;
        QCoro::waitFor(awaitRun(desktop, c.body, resumption, c.launch));
        drainEvents();
        EXPECT_EQ(resumption.outcome, c.outcome);
        EXPECT_EQ(resumption.count, 1);
        EXPECT_EQ(resumption.thread, std::this_thread::get_id());
        EXPECT_EQ(bodyRuns.load(), c.bodyRuns ? 1 : 0);
    }
}

// A body that fails with something other than the layer's error still gives
// the operation's fallback answer.
TEST_F(WorkerThread, FallbackAnswersWhateverTheBodyThrows) {
    const std::function<int(AXPlatform&)> bodies[] = {
        [](AXPlatform&) -> int { throw AXWindowError::noFocusedWindow(); },
        [](AXPlatform&) -> int { throw std::runtime_error("a backend's fault"); },
        [](AXPlatform&) -> int { throw 7; },
    };
    for (const auto& body : bodies) {
        EXPECT_EQ(QCoro::waitFor(runOnWorkerThreadOr<int>(desktop, body, [] { return -1; })), -1);
    }
}

// At quit the event loop a worker would resume its caller on is going away:
// no worker started before resumes after the quit began, and the quit waits
// for running workers only briefly.
TEST_F(WorkerThread, QuittingStopsResumptionsAndWaitsOnlyBriefly) {
    WorkerThreads& workers = WorkerThreads::instance();
    ASSERT_TRUE(workers.close(std::chrono::seconds(5))); // earlier tests' workers are done
    std::promise<void> released;
    auto release = released.get_future().share();
    std::atomic<bool> resumed = false;
    const std::uint64_t ticket = workers.starting();
    std::thread worker([&] {
        release.wait();
        workers.ending(ticket, [&] { resumed = true; });
    });
    EXPECT_EQ(workers.running(), 1u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(workers.close(std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    released.set_value();
    worker.join();
    EXPECT_FALSE(resumed);
    EXPECT_EQ(workers.running(), 0u);

    // Workers started afterwards resume their callers again.
    Resumption later;
    QCoro::waitFor(awaitRun(
        desktop, [](AXPlatform&) { return 2; }, later));
    EXPECT_EQ(later.outcome, "value 2");
}

TEST_F(WorkerThread, RunningWorkersAreCounted) {
    WorkerThreads& workers = WorkerThreads::instance();
    ASSERT_TRUE(workers.close(std::chrono::seconds(5)));
    std::promise<void> released;
    auto release = released.get_future().share();
    Resumption resumption;
    auto task = awaitRun(
        desktop,
        [release](AXPlatform&) {
            release.wait();
            return 1;
        },
        resumption);
    EXPECT_EQ(workers.running(), 1u);
    released.set_value();
    QCoro::waitFor(task);
    EXPECT_EQ(resumption.outcome, "value 1");
    EXPECT_EQ(workers.running(), 0u);
}

TEST_F(WorkerThread, BodyRunsOffTheAwaitingThread) {
    std::thread::id bodyThread;
    Resumption resumption;
    QCoro::waitFor(awaitRun(
        desktop,
        [&](AXPlatform& platform) {
            bodyThread = std::this_thread::get_id();
            platform.createSystemWide();
            return 0;
        },
        resumption));
    EXPECT_NE(bodyThread, std::this_thread::get_id());
    ASSERT_EQ(desktop->calls().size(), 1u);
    EXPECT_EQ(desktop->calls()[0].thread, bodyThread);
}

TEST_F(WorkerThread, ManyConcurrentRunsEachResumeOnce) {
    constexpr int kRuns = 8;
    std::vector<Resumption> resumptions(kRuns);
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < kRuns; ++i) {
        tasks.push_back(awaitRun(
            desktop, [i](AXPlatform&) { return i * 10; }, resumptions[i]));
    }
    for (auto& task : tasks) {
        QCoro::waitFor(task);
    }
    drainEvents();
    for (int i = 0; i < kRuns; ++i) {
        EXPECT_EQ(resumptions[i].count, 1);
        EXPECT_EQ(resumptions[i].outcome, "value " + std::to_string(i * 10));
    }
}

TEST_F(WorkerThread, WorkerKeepsThePlatformAlive) {
    std::promise<void> released;
    auto release = released.get_future().share();
    std::weak_ptr<FakeDesktop> watch = desktop;
    Resumption resumption;
    auto task = awaitRun(
        desktop,
        [release](AXPlatform& platform) {
            release.wait();
            // The caller has dropped its reference by now.
            return platform.isProcessTrusted(false) ? 1 : 0;
        },
        resumption);
    desktop.reset();
    EXPECT_FALSE(watch.expired());
    released.set_value();
    QCoro::waitFor(task);
    EXPECT_EQ(resumption.outcome, "value 1");
    for (int i = 0; i < 200 && !watch.expired(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(watch.expired());
}

TEST_F(WorkerThread, ConcurrentWorkersKeepTheirOwnTimeOuts) {
    // Worker A sets its time-out, then worker B sets and resets its own on a
    // handle of the same element; A's handle must keep 0.25.
    std::barrier sync(2);
    std::atomic<double> seenByA = -1;
    Resumption a;
    Resumption b;
    auto taskA = awaitRun(
        desktop,
        [&](AXPlatform& platform) {
            const AXUIElement systemWide = platform.createSystemWide();
            ScopedMessagingTimeout timeout(platform, systemWide, kWorkerMessagingTimeout);
            sync.arrive_and_wait(); // A has set its time-out
            sync.arrive_and_wait(); // B has set and reset its own
            seenByA = systemWide.messagingTimeout();
            return 0;
        },
        a);
    auto taskB = awaitRun(
        desktop,
        [&](AXPlatform& platform) {
            sync.arrive_and_wait();
            {
                const AXUIElement systemWide = platform.createSystemWide();
                ScopedMessagingTimeout timeout(platform, systemWide, kWorkerMessagingTimeout);
            }
            sync.arrive_and_wait();
            return 0;
        },
        b);
    QCoro::waitFor(taskA);
    QCoro::waitFor(taskB);
    EXPECT_EQ(seenByA.load(), kWorkerMessagingTimeout);
}

TEST(MessagingTimeout, SetBackToZeroOnEveryWayOut) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case c : {Case{"success", false}, Case{"thrown error", true}}) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        const AXUIElement systemWide = desktop.createSystemWide();
        try {
            ScopedMessagingTimeout timeout(desktop, systemWide, kWorkerMessagingTimeout);
            AXAttributeValue value;
            desktop.copyAttributeValue(systemWide, AXName::focusedApplication, value);
            if (c.fails) {
                throw AXWindowError::noFocusedApplication();
            }
        } catch (const AXWindowError&) {
        }
        EXPECT_EQ(
            desktop.callLog({FakeCallKind::setTimeout, FakeCallKind::copyAttribute}),
            (std::vector<std::string>{"timeout 0.25", "copy AXFocusedApplication", "timeout 0.0"}));
        EXPECT_EQ(desktop.calls()[2].timeoutInForce, kWorkerMessagingTimeout);
        EXPECT_EQ(systemWide.messagingTimeout(), 0.0);
    }
}

} // namespace
} // namespace marvolan
