/*
 * Keeps one first-come queue per window key and passes the turn along as tickets are destroyed.
 * reserve() appends a waiter, granted at once if it is alone; a ticket's destructor removes its
 * waiter and grants the new front.
 */
#include "model/TurnQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace marvolan {

namespace {

// Never inline: the releasing task is still unwinding when the turn passes.
void resumeLater(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace

TurnQueue::Ticket::Ticket(Ticket&& other) noexcept
    : state_(std::move(other.state_))
    , key_(other.key_)
    , waiter_(std::move(other.waiter_)) {}

TurnQueue::Ticket::~Ticket() {
    // A moved-from ticket holds null pointers and releases nothing.
    if (!state_ || !waiter_) {
        return;
    }
    auto found = state_->queues.find(key_);
    if (found == state_->queues.end()) {
        return;
    }
    auto& queue = found->second;
    const bool wasFront = !queue.empty() && queue.front() == waiter_;
    queue.erase(std::remove(queue.begin(), queue.end(), waiter_), queue.end());
    if (queue.empty()) {
        state_->queues.erase(found);
        return;
    }
    // With A, B and C queued, dropping B leaves A's turn alone; dropping A then grants C.
    if (wasFront && !queue.front()->granted) {
        const auto next = queue.front();
        next->granted = true;
        // Without a handle nobody awaits the turn yet; the granted flag alone lets a later
        // co_await pass without suspending.
        if (next->handle) {
            resumeLater(std::exchange(next->handle, {}));
        }
    }
}

TurnQueue::~TurnQueue() {
    for (auto& [key, queue] : state_->queues) {
        for (auto& waiter : queue) {
            waiter->granted = true;
            if (waiter->handle) {
                resumeLater(std::exchange(waiter->handle, {}));
            }
        }
    }
}

TurnQueue::Ticket TurnQueue::reserve(const WindowKey& key) {
    auto waiter = std::make_shared<Waiter>();
    auto& queue = state_->queues[key];
    waiter->granted = queue.empty();
    queue.push_back(waiter);
    return Ticket(state_, key, waiter);
}

std::size_t TurnQueue::pending(const WindowKey& key) const {
    auto found = state_->queues.find(key);
    return found == state_->queues.end() ? 0 : found->second.size();
}

} // namespace marvolan
