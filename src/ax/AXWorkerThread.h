#pragma once

#include "ax/AXWindowError.h"
#include "core/Uuid.h"
#include "platform/AXPlatform.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace marvolan {

// Starts `work` on a thread of its own; throws std::system_error when no thread
// can be created.
using ThreadLauncher = std::function<void(std::function<void()>)>;
void launchDetachedThread(std::function<void()> work);

// The operation text of the error that answers when no worker thread could be
// started.
inline constexpr const char* kWorkerThreadOperation = "start a worker thread";

namespace detail {

// Suspends the awaiting coroutine, runs the body once on a new thread and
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
        try {
            launch_([outcome, body = std::move(body_), context, awaiting]() mutable {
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
                Uuid::releaseThreadState(); // log entries drew random identifiers here
                if (context) {
                    QMetaObject::invokeMethod(
                        context, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
                } else {
                    // No event loop to go back to: resume here rather than never.
                    awaiting.resume();
                }
            });
        } catch (const std::system_error&) {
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

// Runs one blocking sequence of accessibility calls on a short-lived thread of
// its own and hands its value, or its AXWindowError, back to the awaiting task.
// The body holds the platform object until it finishes, so a caller that drops
// its own reference cannot pull it away from a running worker. When no thread
// can be started the task fails with cannotComplete instead of waiting forever.
template <class T>
QCoro::Task<T> runOnWorkerThread(std::shared_ptr<AXPlatform> platform,
                                 std::function<T(AXPlatform&)> body,
                                 ThreadLauncher launch = launchDetachedThread) {
    std::function<T()> bound = [platform = std::move(platform), body = std::move(body)] {
        return body(*platform);
    };
    co_return co_await detail::WorkerAwaitable<T>(std::move(bound), std::move(launch));
}

} // namespace marvolan
