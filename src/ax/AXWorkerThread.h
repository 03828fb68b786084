#pragma once

#include "ax/AXWindowError.h"
#include "core/Uuid.h"
#include "platform/AXPlatform.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace marvolan {

// Starts `work` on a thread; throws std::system_error when no thread can be
// had.
using ThreadLauncher = std::function<void(std::function<void()>)>;

// Starts `work` at once on a kept worker thread that is idle, or on a new one
// when none is: a job never waits for another, so a stuck application holds
// up no other job. A thread that finished its job drops the platform's state
// of that job (platform/WorkerThreadState.h) and waits, without any timer,
// for the next; at most kMaxIdleWorkerThreads are kept, the others end. A
// job's exception ends the process, as on a thread of its own. Throws
// std::system_error when no thread is idle and none can be created.
void launchWorkerThread(std::function<void()> work);
// The idle threads kept at most: enough for the batches of a few
// applications beside a listing and a Dock read.
inline constexpr std::size_t kMaxIdleWorkerThreads = 8;
// The worker threads waiting for a job, and those running one or on their
// way from one job to waiting for the next.
std::size_t idleWorkerThreads();
std::size_t busyWorkerThreads();

// The operation text of the error that answers when no worker thread could be
// started.
inline constexpr const char* kWorkerThreadOperation = "start a worker thread";

// The workers of the process: the jobs running on worker threads. Those
// threads are detached, so the jobs are counted here: when the application
// object goes away (its destructor runs the quit hook registered with the
// first worker), no worker started before resumes its caller any more, since
// the event loop it would post to is being torn down, and the quit waits a
// short while for the running ones to end. This is state of the whole
// process because the threads are.
class WorkerThreads {
public:
    static WorkerThreads& instance();

    // Before a worker starts: the ticket it ends with.
    std::uint64_t starting();
    // When a worker ends: runs `resume` (which posts to the caller's event
    // loop) unless the application it started under has begun to quit since.
    // False when it did not run it.
    bool ending(std::uint64_t ticket, const std::function<void()>& resume);
    // From now on no worker started so far resumes its caller; waits at most
    // `bound` for them to end. True when none runs any more.
    bool close(std::chrono::milliseconds bound);
    std::size_t running() const;

private:
    mutable std::mutex lock_;
    std::condition_variable ended_;
    std::size_t running_ = 0;
    std::uint64_t generation_ = 0;
    const void* hookedApplication_ = nullptr;
};

// How long quitting waits for running workers: a worker's messages are bounded
// by their time-outs, but quitting must not hang on a stuck application.
inline constexpr std::chrono::milliseconds kWorkerQuitWait{500};

namespace detail {

// Suspends the awaiting coroutine, runs the body once on a worker thread and
// resumes the coroutine exactly once, on the thread that awaited (through that
// thread's event loop), with the body's value or its exception.
template <class T> class WorkerAwaitable {
public:
    WorkerAwaitable(std::function<T()> body, ThreadLauncher launch)
        : body_(std::move(body))
        , launch_(std::move(launch)) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> awaiting) {
        QObject* context = QAbstractEventDispatcher::instance();
        if (!context) {
            context = QCoreApplication::instance();
        }
        auto outcome = outcome_;
        WorkerThreads& workers = WorkerThreads::instance();
        const std::uint64_t ticket = workers.starting();
        try {
            launch_(
                [outcome, body = std::move(body_), context, awaiting, &workers, ticket]() mutable {
                    try {
                        outcome->value.emplace(body());
                    } catch (...) {
                        outcome->error = std::current_exception();
                    }
                    // Let go of the body and all it holds (the platform, the
                    // requests) before the caller resumes: once resumed the caller
                    // may finish, and the process end, while this thread would
                    // still be tearing them down.
                    body = nullptr;
                    if (context) {
                        workers.ending(ticket, [&] {
                            QMetaObject::invokeMethod(
                                context, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
                        });
                    } else {
                        // No event loop to go back to: resume here rather than never.
                        workers.ending(ticket, {});
                        awaiting.resume();
                    }
                });
        } catch (const std::system_error&) {
            workers.ending(ticket, {});
            outcome_->error =
                std::make_exception_ptr(AXWindowError::cannotComplete(kWorkerThreadOperation));
            return false; // resume at once with the error
        }
        return true;
    }

    T await_resume() {
        if (outcome_->error) {
            std::rethrow_exception(outcome_->error);
        }
        return std::move(*outcome_->value);
    }

private:
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    std::function<T()> body_;
    ThreadLauncher launch_;
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
};

} // namespace detail

// Runs one blocking sequence of accessibility calls on a worker thread
// (launchWorkerThread) and hands its value, or its AXWindowError, back to the
// awaiting task. The body holds the platform object until it finishes, so a
// caller that drops its own reference cannot pull it away from a running
// worker. When no thread can be started the task fails with cannotComplete
// instead of waiting forever.
template <class T>
QCoro::Task<T> runOnWorkerThread(std::shared_ptr<AXPlatform> platform,
                                 std::function<T(AXPlatform&)> body,
                                 ThreadLauncher launch = launchWorkerThread) {
    std::function<T()> bound = [platform = std::move(platform), body = std::move(body)] {
        return body(*platform);
    };
    co_return co_await detail::WorkerAwaitable<T>(std::move(bound), std::move(launch));
}

} // namespace marvolan
