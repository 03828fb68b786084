#include "ax/AXMessagingTimeout.h"
#include "ax/AXWorkerFallback.h"
#include "ax/AXWorkerThread.h"
#include "platform/WorkerThreadState.h"
#include "platform/fake/FakeDesktop.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <latch>
#include <optional>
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
                       Resumption& resumption, ThreadLauncher launch = launchWorkerThread) {
    try {
        const int value = co_await runOnWorkerThread<int>(std::move(platform), std::move(body),
                                                          std::move(launch));
        resumption.outcome = "value " + std::to_string(value);
    } catch (const AXWindowError& error) {
        resumption.outcome = std::string("error: ") + error.what();
    } catch (const std::exception& fault) {
        resumption.outcome = std::string("fault: ") + fault.what();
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
         launchWorkerThread, "value 42", true},
        {"the body's error comes back unchanged",
         [&](AXPlatform&) -> int {
             ++bodyRuns;
             throw AXWindowError::noFocusedWindow();
         },
         launchWorkerThread,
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

// What a job leaves on its thread, dropped like the platform's own state.
thread_local std::optional<std::string> leftByAJob;
// The jobs of these tests a thread ran, never dropped: a new thread may get
// the id of one that ended, but not its count.
thread_local int jobsRunHere = 0;
[[maybe_unused]] const bool droppedAfterEachTestJob = dropAfterEachJob([] { leftByAJob.reset(); });

// Until every worker thread waits for a job: the next job then goes to the
// thread that finished last. A loose limit guards against a hang only.
bool allWorkerThreadsWait() {
    for (int i = 0; i < 10'000 && busyWorkerThreads() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return busyWorkerThreads() == 0;
}

// Each case runs a job that leaves state on its thread, in its own way; the
// next job then runs on that same thread, finds nothing of it and resumes its
// caller as a job on a new thread would.
TEST_F(WorkerThread, AKeptThreadServesTheNextJobAsANewThreadWould) {
    struct Case {
        const char* name;
        // Runs the first job; gives its outcome and the thread it ran on.
        std::function<std::pair<std::string, std::thread::id>(std::shared_ptr<AXPlatform>)> first;
        const char* outcome;
    };
    const auto leaving = [](std::thread::id& thread) {
        thread = std::this_thread::get_id();
        leftByAJob = "left";
        ++jobsRunHere;
    };
    // A job that leaves state and ends as `ends` makes it.
    const auto endingAs = [&](std::function<int()> ends) {
        return [&, ends](std::shared_ptr<AXPlatform> platform) {
            std::thread::id thread;
            Resumption resumption;
            QCoro::waitFor(awaitRun(
                platform,
                [&](AXPlatform&) {
                    leaving(thread);
                    return ends();
                },
                resumption));
            return std::pair(resumption.outcome, thread);
        };
    };
    const Case cases[] = {
        {"after a value", endingAs([] { return 1; }), "value 1"},
        {"after the layer's error",
         endingAs([]() -> int { throw AXWindowError::noFocusedWindow(); }),
         "error: Marvolan could not find a focused window. Focus a resizable window and try "
         "again."},
        {"after a backend's fault",
         endingAs([]() -> int { throw std::runtime_error("a backend's fault"); }),
         "fault: a backend's fault"},
        {"after a job that blocked while another ran and ended",
         [&](std::shared_ptr<AXPlatform> platform) {
             std::thread::id thread;
             std::promise<void> released;
             auto release = released.get_future().share();
             Resumption blocked;
             auto task = awaitRun(
                 platform,
                 [&, release](AXPlatform&) {
                     leaving(thread);
                     release.wait();
                     return 1;
                 },
                 blocked);
             // No job waits for another: this one runs and resumes its caller
             // while the first still blocks.
             std::thread::id otherThread;
             Resumption other;
             QCoro::waitFor(awaitRun(
                 platform,
                 [&](AXPlatform&) {
                     leaving(otherThread);
                     return 2;
                 },
                 other));
             EXPECT_EQ(other.outcome, "value 2");
             EXPECT_EQ(blocked.count, 0);
             EXPECT_NE(otherThread, thread);
             // The other's thread waits before the first job's.
             for (int i = 0; i < 10'000 && busyWorkerThreads() > 1; ++i) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
             }
             released.set_value();
             QCoro::waitFor(task);
             return std::pair(blocked.outcome, thread);
         },
         "value 1"},
        {"after a job that ran while the application quit",
         [&](std::shared_ptr<AXPlatform>) {
             WorkerThreads& workers = WorkerThreads::instance();
             std::thread::id thread;
             std::promise<void> released;
             auto release = released.get_future().share();
             std::atomic<bool> resumed = false;
             const auto ended = std::make_shared<std::promise<void>>();
             auto hasEnded = ended->get_future();
             const std::uint64_t ticket = workers.starting();
             launchWorkerThread([&, release, ticket, ended] {
                 leaving(thread);
                 release.wait();
                 workers.ending(ticket, [&] { resumed = true; });
                 ended->set_value();
             });
             EXPECT_FALSE(workers.close(std::chrono::milliseconds(10)));
             released.set_value();
             hasEnded.wait();
             return std::pair(std::string(resumed ? "resumed" : "not resumed"), thread);
         },
         "not resumed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(allWorkerThreadsWait());
        const auto [outcome, firstThread] = c.first(desktop);
        EXPECT_EQ(outcome, c.outcome);
        ASSERT_TRUE(allWorkerThreadsWait());
        std::thread::id nextThread;
        int jobsBefore = 0;
        bool found = true;
        Resumption next;
        QCoro::waitFor(awaitRun(
            desktop,
            [&](AXPlatform&) {
                nextThread = std::this_thread::get_id();
                jobsBefore = jobsRunHere;
                found = leftByAJob.has_value();
                return 3;
            },
            next));
        EXPECT_EQ(next.outcome, "value 3");
        EXPECT_EQ(next.count, 1);
        EXPECT_EQ(nextThread, firstThread);
        EXPECT_GE(jobsBefore, 1); // the same thread, not a new one
        EXPECT_FALSE(found);
    }
}

// Every job starts at once, however many block: more than are ever kept
// block here together until all of them run. Once they end, the threads
// beyond those kept end too.
TEST_F(WorkerThread, JobsThatBlockHoldUpNoOtherAndOnlySomeThreadsAreKept) {
    constexpr std::size_t kJobs = kMaxIdleWorkerThreads + 4;
    std::latch together(kJobs);
    std::atomic<std::size_t> done = 0;
    for (std::size_t i = 0; i < kJobs; ++i) {
        launchWorkerThread([&] {
            together.arrive_and_wait();
            ++done;
        });
    }
    for (int i = 0; i < 10'000 && done < kJobs; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(done.load(), kJobs);
    ASSERT_TRUE(allWorkerThreadsWait());
    EXPECT_EQ(idleWorkerThreads(), kMaxIdleWorkerThreads);
}

} // namespace
} // namespace marvolan
