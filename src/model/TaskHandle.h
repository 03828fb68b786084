#pragma once

// Main-thread tasks of the model: coroutines on the Qt event loop.
//
// `spawn` starts a task on the next turn of the event loop, never inline, so
// the caller finishes first (Deal reads its rotation when its task begins,
// not when it is asked for). A task gets a TaskContext: its cancellation
// token and a weak view of its owner. Cancellation is cooperative: a task
// checks `ctx.proceed()` after every await and ends when it answers false,
// because by then it may have been cancelled or its owner destroyed.

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace marvolan {

// Shared between a task and whoever may cancel it. Copies share one state.
class CancellationToken {
public:
    CancellationToken();

    bool isCancelled() const;
    // Marks the token cancelled and runs its cancellation callbacks once, in
    // the order registered. A sleep waiting on the token resumes its task
    // right here, inside cancel().
    void cancel() const;

    // Runs `callback` when the token is cancelled (at once when it already
    // is). The id removes it again.
    std::uint64_t onCancel(std::function<void()> callback) const;
    void removeOnCancel(std::uint64_t id) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// co_await UntilCancelled(token): resumes when the token is cancelled (at once
// when it already is), inside cancel(). A task that only reacts to events
// waits here, with no timer armed.
class [[nodiscard]] UntilCancelled {
public:
    explicit UntilCancelled(CancellationToken token)
        : token_(std::move(token)) {}
    bool await_ready() const noexcept { return token_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle) const {
        token_.onCancel([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}

private:
    CancellationToken token_;
};

// The owner's lifetime as its tasks see it: the owner keeps a Lifetime, the
// tasks keep weak watches of it.
class Lifetime {
public:
    Lifetime()
        : alive_(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // Ends the lifetime early, before the owner's members go away.
    void end() { alive_.reset(); }
    std::weak_ptr<const void> watch() const { return alive_; }

private:
    std::shared_ptr<char> alive_;
};

struct TaskContext {
    CancellationToken token;
    std::weak_ptr<const void> owner;

    bool isCancelled() const { return token.isCancelled(); }
    bool ownerExists() const { return !owner.expired(); }
    // True when the task may go on after an await.
    bool proceed() const { return ownerExists() && !isCancelled(); }
};

// A started task. Stored by the owner for re-triggerable tasks (the previous
// one is cancelled before the next starts); dropping a handle does not stop
// the task.
class TaskHandle {
public:
    TaskHandle() = default;

    void cancel() const;
    bool isCancelled() const;
    bool isFinished() const;
    bool isValid() const { return state_ != nullptr; }

private:
    friend TaskHandle spawn(const Lifetime& owner,
                            std::function<QCoro::Task<void>(TaskContext)> body);
    struct State;
    std::shared_ptr<State> state_;
};

// Runs body(context) on the next turn of the event loop of the calling
// thread's application. A task cancelled or orphaned before that turn never
// starts. An error thrown out of the body is logged and ends the task.
TaskHandle spawn(const Lifetime& owner, std::function<QCoro::Task<void>(TaskContext)> body);

// Cancels the task the handle holds, if any, and clears it.
void cancelAndClear(TaskHandle& handle);

} // namespace marvolan
