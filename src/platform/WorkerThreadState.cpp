/*
 * Keeps one process-wide list of reset functions behind a mutex; a finished job runs them on its
 * own thread, in the order they were registered.
 */
#include "platform/WorkerThreadState.h"

#include <mutex>
#include <vector>

namespace marvolan {

namespace {

struct Drops {
    std::mutex lock;
    std::vector<void (*)()> drops;
};

Drops& registered() {
    // Built on first use, so registrations during static initialization find it ready.
    static Drops* drops = new Drops(); // used by worker threads until the process ends
    return *drops;
}

} // namespace

bool dropAfterEachJob(void (*drop)()) {
    Drops& all = registered();
    std::lock_guard lock(all.lock);
    all.drops.push_back(drop);
    return true;
}

void dropStateOfFinishedJob() {
    Drops& all = registered();
    std::lock_guard lock(all.lock);
    // The mutex stays held here, so a drop must not register another.
    for (void (*drop)() : all.drops) {
        drop();
    }
}

} // namespace marvolan
