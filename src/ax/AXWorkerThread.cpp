#include "ax/AXWorkerThread.h"

#include "platform/WorkerThreadState.h"

#include <thread>
#include <vector>

namespace marvolan {

namespace {

// Worker threads kept between jobs. A job starts on a thread that waits in
// about half the time it takes on a new thread, which also queues behind the
// running ones for a processor, and a Deal takes two hops to workers in
// sequence. Each idle thread waits on its own condition for its next job,
// with no time-out: an idle program never wakes for them.
class WorkerPool {
public:
    static WorkerPool& instance() {
        static WorkerPool* pool = new WorkerPool(); // outlives every kept thread
        return *pool;
    }

    void launch(std::function<void()> work) {
        {
            std::lock_guard lock(lock_);
            if (!idle_.empty()) {
                Parked* parked = idle_.back();
                idle_.pop_back();
                parked->job = std::move(work);
                parked->wake.notify_one();
                return;
            }
            ++threads_;
        }
        try {
            std::thread([this, work = std::move(work)]() mutable {
                serve(std::move(work));
            }).detach();
        } catch (...) {
            std::lock_guard lock(lock_);
            --threads_;
            throw;
        }
    }

    std::size_t idle() const {
        std::lock_guard lock(lock_);
        return idle_.size();
    }

    std::size_t busy() const {
        std::lock_guard lock(lock_);
        return threads_ - idle_.size();
    }

private:
    struct Parked {
        std::condition_variable wake;
        std::function<void()> job;
    };

    // Runs jobs until none comes for this thread.
    void serve(std::function<void()> job) {
        Parked parked;
        for (;;) {
            run(job);
            // The job's captures go before the thread waits, as they went
            // with a thread of its own: what they hold (the platform) must
            // not live on in a waiting thread.
            job = nullptr;
            dropStateOfFinishedJob();
            std::unique_lock lock(lock_);
            if (idle_.size() >= kMaxIdleWorkerThreads) {
                --threads_; // a thread that would make more ends instead
                return;
            }
            idle_.push_back(&parked);
            parked.wake.wait(lock, [&] { return parked.job != nullptr; });
            job = std::move(parked.job);
            parked.job = nullptr;
        }
    }

    // As on a thread of its own, an exception that leaves a job ends the
    // process.
    static void run(const std::function<void()>& job) noexcept { job(); }

    mutable std::mutex lock_;
    std::vector<Parked*> idle_; // the latest to finish last: its caches are warm
    std::size_t threads_ = 0;
};

} // namespace

void launchWorkerThread(std::function<void()> work) {
    WorkerPool::instance().launch(std::move(work));
}

std::size_t idleWorkerThreads() {
    return WorkerPool::instance().idle();
}

std::size_t busyWorkerThreads() {
    return WorkerPool::instance().busy();
}

namespace {

void closeWorkersAtQuit() {
    WorkerThreads::instance().close(kWorkerQuitWait);
}

} // namespace

WorkerThreads& WorkerThreads::instance() {
    static WorkerThreads* threads = new WorkerThreads(); // outlives every detached worker
    return *threads;
}

std::uint64_t WorkerThreads::starting() {
    std::lock_guard lock(lock_);
    ++running_;
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && application != hookedApplication_) {
        hookedApplication_ = application;
        qAddPostRoutine(closeWorkersAtQuit);
    }
    return generation_;
}

bool WorkerThreads::ending(std::uint64_t ticket, const std::function<void()>& resume) {
    std::lock_guard lock(lock_);
    // Posting under the lock: close() cannot slip in between the check and
    // the post, so nothing reaches an event loop that is being torn down.
    const bool resumes = ticket == generation_;
    if (resumes && resume) {
        resume();
    }
    --running_;
    ended_.notify_all();
    return resumes;
}

bool WorkerThreads::close(std::chrono::milliseconds bound) {
    std::unique_lock lock(lock_);
    ++generation_;
    hookedApplication_ = nullptr;
    return ended_.wait_for(lock, bound, [&] { return running_ == 0; });
}

std::size_t WorkerThreads::running() const {
    std::lock_guard lock(lock_);
    return running_;
}

} // namespace marvolan
