/*
 * Folds repeated requests in one event-loop turn into fewer runs: a flag absorbs the repeats while
 * one queued call is pending.
 */
#include "model/TurnCoalescing.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace marvolan {

EndOfTurn::EndOfTurn(std::function<void()> work)
    : work_(std::move(work)) {}

EndOfTurn::~EndOfTurn() = default;

void EndOfTurn::request() {
    if (std::exchange(requested_, true)) {
        return;
    }
    // Queued behind whatever the event loop already holds: the rest of the
    // burst is handled before it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = std::weak_ptr<char>(alive_)] {
            if (alive.expired()) {
                return;
            }
            // Cleared before the work, so a request made by the work itself queues another run.
            requested_ = false;
            work_();
        },
        Qt::QueuedConnection);
}

CoalescedInTurn::CoalescedInTurn(std::function<void()> work)
    : work_(std::move(work))
    , turnEnd_([this] {
        if (std::exchange(waiting_, false)) {
            request();
        }
    }) {}

void CoalescedInTurn::request() {
    if (turnEnd_.isRequested()) {
        waiting_ = true;
        return;
    }
    // The turn is marked before working, so a request from inside work_ waits for its end instead
    // of recursing.
    turnEnd_.request();
    work_();
}

void CoalescedInTurn::flush() {
    if (std::exchange(waiting_, false)) {
        work_();
    }
}

} // namespace marvolan
