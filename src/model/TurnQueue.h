#pragma once

// Turns per window, handed out in the order they were reserved. Two placements
// of one window asked in quick succession (steps from the keyboard pop-up)
// must reach the window in that order, whatever order the layer answers the
// reads that come before each write.

#include "core/WindowState.h"

#include <coroutine>
#include <deque>
#include <map>
#include <memory>

namespace marvolan {

class TurnQueue {
    struct Waiter {
        bool granted = false;
        std::coroutine_handle<> handle;
    };
    struct State {
        std::map<WindowKey, std::deque<std::shared_ptr<Waiter>>> queues;
    };

public:
    // Awaited for the turn of a ticket.
    class Wait {
    public:
        explicit Wait(std::shared_ptr<Waiter> waiter)
            : waiter_(std::move(waiter)) {}
        bool await_ready() const noexcept { return waiter_->granted; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter_->handle = handle; }
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<Waiter> waiter_;
    };

    // A place in one key's queue. `co_await ticket.turn()` waits for the
    // turn; the turn passes on when the ticket is destroyed (also when it was
    // never awaited).
    class [[nodiscard]] Ticket {
    public:
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();

        Wait turn() const { return Wait(waiter_); }

    private:
        friend class TurnQueue;
        Ticket(std::shared_ptr<State> state, WindowKey key, std::shared_ptr<Waiter> waiter)
            : state_(std::move(state))
            , key_(key)
            , waiter_(std::move(waiter)) {}

        std::shared_ptr<State> state_;
        WindowKey key_;
        std::shared_ptr<Waiter> waiter_;
    };

    // The key standing for "whatever window has the focus" when the key is
    // only known after a read.
    static constexpr WindowKey kFocusedWindow{-1, 0};

    TurnQueue() = default;
    TurnQueue(const TurnQueue&) = delete;
    TurnQueue& operator=(const TurnQueue&) = delete;
    // Waiting tasks are resumed (on the next event-loop turn) so they can see
    // their owner gone and end.
    ~TurnQueue();

    Ticket reserve(const WindowKey& key);
    // Reservations not yet released, for one key.
    std::size_t pending(const WindowKey& key) const;

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace marvolan
