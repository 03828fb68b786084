/*
 * Starts model coroutines from the Qt event loop and lets their holders cancel them. spawn()
 * builds a shared state with a token and a finished flag, queues the start and returns a handle on
 * that state. The queued call checks the context, then passes the body to runTask(), which logs
 * whatever the body throws and sets the flag. Cancelling through the handle reaches the token the
 * body sees, as token copies share one state. Nothing here locks, so tokens and flags belong to
 * one thread.
 */
#include "model/TaskHandle.h"

#include "core/MarvolanLog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace marvolan {

struct CancellationToken::State {
    bool cancelled = false;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken()
    : state_(std::make_shared<State>()) {}

bool CancellationToken::isCancelled() const {
    return state_->cancelled;
}

void CancellationToken::cancel() const {
    if (state_->cancelled) {
        return;
    }
    // Set before the callbacks run: a nested cancel() returns at once, and a callback registered
    // by another one runs immediately instead of joining the list being drained.
    state_->cancelled = true;
    // Each callback leaves the list before it runs, so one that cancels or
    // unregisters others meets a consistent list.
    const auto keep = state_;
    // Ids only grow, so the map's first entry is the oldest registration. `keep` holds the state
    // even if a resumed task destroys the last token.
    while (!keep->callbacks.empty()) {
        auto first = keep->callbacks.begin();
        auto callback = std::move(first->second);
        keep->callbacks.erase(first);
        callback();
    }
}

std::uint64_t CancellationToken::onCancel(std::function<void()> callback) const {
    const std::uint64_t id = state_->nextId++;
    // Nothing is stored in this case, so the returned id matches no entry and removing it later
    // does nothing.
    if (state_->cancelled) {
        callback();
        return id;
    }
    state_->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancellationToken::removeOnCancel(std::uint64_t id) const {
    state_->callbacks.erase(id);
}

struct TaskHandle::State {
    CancellationToken token;
    bool finished = false;
};

void TaskHandle::cancel() const {
    if (state_) {
        state_->token.cancel();
    }
}

bool TaskHandle::isCancelled() const {
    return state_ && state_->token.isCancelled();
}

bool TaskHandle::isFinished() const {
    return state_ && state_->finished;
}

namespace {

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// The body is a parameter, so it lives in this frame for as long as the
// coroutine it returned runs: a lambda's captures stay valid across awaits.
QCoro::Task<void> runTask(std::function<QCoro::Task<void>(TaskContext)> body, TaskContext context,
                          std::shared_ptr<bool> finished) {
    try {
        co_await body(context);
    } catch (...) {
        MarvolanLog::error("Task ended with an error: " + describe(std::current_exception()),
                           MarvolanLogCategory::layout);
    }
    *finished = true;
}

} // namespace

TaskHandle spawn(const Lifetime& owner, std::function<QCoro::Task<void>(TaskContext)> body) {
    auto* application = QCoreApplication::instance();
    if (!application) {
        throw std::logic_error("spawn needs a running application object");
    }
    TaskHandle handle;
    handle.state_ = std::make_shared<TaskHandle::State>();
    TaskContext context{handle.state_->token, owner.watch()};
    // The task marks its end in the handle's state, which it keeps alive.
    auto finished = std::shared_ptr<bool>(handle.state_, &handle.state_->finished);
    QMetaObject::invokeMethod(
        application,
        [body = std::move(body), context = std::move(context), finished]() mutable {
            // The body is never called here, yet the task still counts as finished.
            if (!context.proceed()) {
                *finished = true;
                return;
            }
            runTask(std::move(body), std::move(context), std::move(finished));
        },
        Qt::QueuedConnection);
    return handle;
}

void cancelAndClear(TaskHandle& handle) {
    // Cancel first: once cleared, the handle no longer reaches the token.
    handle.cancel();
    handle = TaskHandle();
}

} // namespace marvolan
