#include "ax/AXWorkerThread.h"

#include <thread>

namespace marvolan {

void launchDetachedThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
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
