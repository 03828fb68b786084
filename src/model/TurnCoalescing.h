#pragma once

// Work that a burst of commands handled in one turn of the event loop would
// otherwise repeat for every command (thousands of URLs handed over in one
// call, a burst of D-Bus calls queued together): done once for the turn.
// A turn ends when the events queued before its first request have run.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace marvolan {

// Runs its work once at the end of the turn in which it was first asked for,
// however often it is asked for in that turn. Dropped, it runs nothing more.
class EndOfTurn {
public:
    explicit EndOfTurn(std::function<void()> work);
    ~EndOfTurn();
    EndOfTurn(const EndOfTurn&) = delete;
    EndOfTurn& operator=(const EndOfTurn&) = delete;

    void request();
    bool isRequested() const { return requested_; }

private:
    std::function<void()> work_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool requested_ = false;
};

// Work whose result only the last request of a turn decides (a save of the
// whole document, the menu): the first request of a turn is served at once,
// the ones that follow it in the same turn once, at its end, as things then
// stand. That run counts as the first of the next turn, so a burst spread
// over several turns is served once per turn.
class CoalescedInTurn {
public:
    explicit CoalescedInTurn(std::function<void()> work);
    CoalescedInTurn(const CoalescedInTurn&) = delete;
    CoalescedInTurn& operator=(const CoalescedInTurn&) = delete;

    void request();
    // Serves a request still waiting for the end of its turn now (at quit).
    void flush();
    bool isWaiting() const { return waiting_; }

private:
    std::function<void()> work_;
    bool waiting_ = false;
    EndOfTurn turnEnd_;
};

// A reading taken at most once per turn: the commands handled in one turn
// see the one reading, as they would had they come as one. Nothing that
// changes the reading can be handled before the turn ends, bar what the
// owner does itself, which forgets it.
template <class T> class TurnMemo {
public:
    TurnMemo() = default;
    TurnMemo(const TurnMemo&) = delete;
    TurnMemo& operator=(const TurnMemo&) = delete;

    template <class Read> const T& get(Read&& read) {
        if (!value_) {
            value_.emplace(std::forward<Read>(read)());
            turnEnd_.request();
        }
        return *value_;
    }
    void forget() { value_.reset(); }

private:
    std::optional<T> value_;
    EndOfTurn turnEnd_{[this] { value_.reset(); }};
};

} // namespace marvolan
