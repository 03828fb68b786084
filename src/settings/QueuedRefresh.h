#pragma once

// One refresh per event-loop turn however many changes ask for it: the
// model announces every published assignment, and a page redraws once, on
// the next turn, outside the signal that asked.

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace marvolan {

class QueuedRefresh {
public:
    QueuedRefresh(QObject* owner, std::function<void()> refresh)
        : owner_(owner)
        , refresh_(std::move(refresh)) {}

    void schedule() {
        if (pending_) {
            return;
        }
        pending_ = true;
        QTimer::singleShot(0, owner_, [this] { runIfPending(); });
    }
    // Runs a pending refresh now (tests and benchmarks); the queued turn
    // then finds nothing to do.
    void runIfPending() {
        if (pending_) {
            run();
        }
    }
    void run() {
        pending_ = false;
        refresh_();
    }

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
};

} // namespace marvolan
