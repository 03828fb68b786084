#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace marvolan {

// The sendings of several parties (threads, one per application of a batch)
// that go out as one: each party hands its part over and waits; the party
// that finds every other one in (handed its part over or left) sends the
// parts of all parties waiting then in one sending, and each party gets the
// answer to its own part. A party whose wait runs out before the others came
// sends its own part alone, so that a party that never comes holds the
// others no longer than `wait`; so does a party that comes after it left, and
// every party whose part was in a sending that failed.
template <class Part, class Answer> class JointSending {
public:
    // Sends the parts as one; an answer per part, in their order.
    using Send = std::function<std::vector<Answer>(std::vector<Part>)>;

    JointSending(std::size_t parties, std::chrono::milliseconds wait)
        : parties_(parties)
        , open_(parties)
        , wait_(wait) {}

    // The party sends nothing (more) in the group; once per party counts.
    void leave(std::size_t party) {
        std::lock_guard lock(lock_);
        close(party);
    }

    // The answer to the party's part, once it went out.
    Answer send(std::size_t party, Part part, const Send& sendNow) {
        std::unique_lock lock(lock_);
        if (party >= parties_.size() || parties_[party].closed) {
            lock.unlock();
            return alone(std::move(part), sendNow);
        }
        Party& mine = parties_[party];
        mine.part = std::move(part);
        mine.state = State::waiting;
        close(party);
        const auto deadline = std::chrono::steady_clock::now() + wait_;
        while (mine.state != State::answered && mine.state != State::alone) {
            if (open_ == 0 && mine.state == State::waiting) {
                sendEveryWaiting(lock, sendNow);
            } else if (mine.state == State::taken) {
                // Another party sends it; the answer comes with its sending.
                changed_.wait(lock);
            } else if (changed_.wait_until(lock, deadline) == std::cv_status::timeout &&
                       mine.state == State::waiting && open_ != 0) {
                mine.state = State::alone;
            }
        }
        if (mine.state == State::alone) {
            Part own = std::move(mine.part);
            lock.unlock();
            return alone(std::move(own), sendNow);
        }
        return std::move(mine.answer);
    }

private:
    enum class State { absent, waiting, taken, answered, alone };
    struct Party {
        State state = State::absent;
        bool closed = false; // handed its part over or left
        Part part{};
        Answer answer{};
    };

    static Answer alone(Part part, const Send& sendNow) {
        std::vector<Part> one;
        one.push_back(std::move(part));
        auto answers = sendNow(std::move(one));
        return answers.empty() ? Answer{} : std::move(answers.front());
    }

    // With lock_ held.
    void close(std::size_t party) {
        if (party < parties_.size() && !parties_[party].closed) {
            parties_[party].closed = true;
            --open_;
            changed_.notify_all();
        }
    }

    // The sending of every waiting party's part, without lock_ held meanwhile.
    void sendEveryWaiting(std::unique_lock<std::mutex>& lock, const Send& sendNow) {
        std::vector<std::size_t> taken;
        std::vector<Part> parts;
        for (std::size_t i = 0; i < parties_.size(); ++i) {
            if (parties_[i].state == State::waiting) {
                parties_[i].state = State::taken;
                taken.push_back(i);
                parts.push_back(parties_[i].part);
            }
        }
        lock.unlock();
        std::vector<Answer> answers;
        bool failed = false;
        try {
            answers = sendNow(std::move(parts));
        } catch (...) {
            failed = true;
        }
        lock.lock();
        for (std::size_t k = 0; k < taken.size(); ++k) {
            Party& p = parties_[taken[k]];
            if (failed || k >= answers.size()) {
                p.state = State::alone;
            } else {
                p.answer = std::move(answers[k]);
                p.state = State::answered;
            }
        }
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Party> parties_;
    std::size_t open_;
    std::chrono::milliseconds wait_;
};

} // namespace marvolan
