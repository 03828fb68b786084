#pragma once

namespace marvolan {

// Worker threads are kept and run one job after another (ax/AXWorkerThread.h).
// What the platform keeps on a thread between calls (thread_local readings
// taken ahead, writes held back, answers to come) belongs to the job that
// kept it: the thread's next job must find the thread as a new thread would.
// Each such state registers, once at static initialization, how to drop it:
//
//     const bool dropped = dropAfterEachJob([] { kept.reset(); });
//
// A drop only resets the thread's own state: it must not call into the
// objects the state names, which the job may have let go of. State that only
// a scope holds and restores on every way out (a time-out in force, cached
// reads) needs none.
bool dropAfterEachJob(void (*drop)());

// Drops every registered state of the calling thread: what a worker thread
// does after each job.
void dropStateOfFinishedJob();

} // namespace marvolan
