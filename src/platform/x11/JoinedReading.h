#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace marvolan {

// One reading of the server shared by the threads that ask for it while it is
// under way: a caller that comes while another one's reading runs, with no
// write counted since that reading began, waits for it and takes its result
// instead of sending every request again. That reading was taken during the
// caller's call, as its own would have been. Nothing is kept once a reading
// has ended, so no later event or write can leave a caller with a stale one.
template <typename T> class JoinedReading {
public:
    // `writes` counts the writes that could change what `read` reads.
    template <typename Read> T operator()(const std::atomic<std::uint64_t>& writes, Read&& read) {
        std::unique_lock lock(lock_);
        if (underWay_ && writesAtStart_ == writes) {
            const std::uint64_t joined = *underWay_;
            ++joining_;
            done_.wait(lock, [&] { return finished_ >= joined || !underWay_; });
            --joining_;
            if (finished_ == joined) {
                return result_;
            }
        }
        if (underWay_) {
            // One that started before a write: this call reads for itself.
            lock.unlock();
            return read();
        }
        const std::uint64_t mine = ++numbered_;
        underWay_ = mine;
        writesAtStart_ = writes;
        lock.unlock();
        std::optional<T> result;
        try {
            result = read();
        } catch (...) {
            // Whoever joined reads for itself.
            lock.lock();
            underWay_.reset();
            done_.notify_all();
            throw;
        }
        lock.lock();
        underWay_.reset();
        finished_ = mine;
        result_ = *result;
        done_.notify_all();
        return std::move(*result);
    }

    // The callers waiting for a reading under way.
    std::size_t joining() {
        std::lock_guard guard(lock_);
        return joining_;
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    std::optional<std::uint64_t> underWay_; // its number
    std::uint64_t numbered_ = 0;            // the latest number given
    std::uint64_t finished_ = 0;            // the latest that ended
    std::uint64_t writesAtStart_ = 0;
    std::size_t joining_ = 0;
    T result_; // of the latest that ended
};

} // namespace marvolan
