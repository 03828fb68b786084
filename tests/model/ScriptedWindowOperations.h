/*
 * Turns each asynchronous window operation into a coroutine parked on a slot that the test fills.
 * An operation describes itself in a ScriptedCall and awaits held(), which files the call in
 * calls_ together with the slot; an answer method then goes through release(), which fills the
 * slot and resumes the coroutine inside the test's own call. Calls are named by their index in
 * calls_, which stays valid because entries are only ever appended. Nothing is locked, so
 * operations and answers belong on one thread.
 */
#pragma once

// A scripted stand-in for the accessibility layer: every call is recorded and
// its answer held until the test releases it, in any order, so a test can
// play every interleaving the operations allow. With `answerAtOnce` a call is
// answered from the handlers as soon as it is made.

#include "model/WindowOperations.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace marvolan::testing {

// Names the kind of answer rather than the method: visibleWindowListing is recorded as
// visibleWindows, and applyPlannedFrom as apply. The listing token tells such pairs apart.
enum class ScriptedCallKind {
    visibleWindows,
    allWindows,
    apply,
    toggleFullScreen,
    focusedWindowSnapshot,
    focusedWindowKey,
    leftHalf
};

// One record serves all kinds; an operation fills just the fields it has arguments for, and the
// others keep their defaults. A mode read from a call that takes none is therefore merely the
// default.
struct ScriptedCall {
    explicit ScriptedCall(ScriptedCallKind kind)
        : kind(kind) {}

    ScriptedCallKind kind;
    std::vector<AXApplicationDescriptor> applications;
    std::vector<AXMutationRequest> requests;
    EnhancedUIMode enhancedUIMode = EnhancedUIMode::disableEnable;
    WindowKey key;
    std::vector<Rect> frames;
    // A listing's token given out (visibleWindows) or named by a batch
    // (apply); none for the calls without one.
    ListingToken listing;
};

class ScriptedWindowOperations final : public WindowOperations {
    // Shared by the recorded call and the awaiting coroutine, so either side may come first: the
    // value is set before anyone waits, or the waiter is registered before the value exists.
    template <class T> struct Slot {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    template <class T> struct Answer {
        std::shared_ptr<Slot<T>> slot;
        // A value already present lets the coroutine run on without suspending, which is how
        // answerAtOnce works.
        bool await_ready() const noexcept { return slot->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { slot->waiter = h; }
        // Reached only once the slot is filled, either before the await or by release(). It moves
        // the value out, so a slot serves a single await.
        T await_resume() { return std::move(*slot->value); }
    };
    struct Pending {
        ScriptedCall call;
        // The slot's type is erased so that calls with different answers fit in one vector. The
        // shared pointer still destroys the slot as its real type.
        std::shared_ptr<void> slot;
        bool answered = false;
    };

public:
    // Handlers used with answerAtOnce, and by answerFromHandlers.
    std::function<std::vector<WindowState>(const ScriptedCall&)> windows;
    std::function<std::vector<AXMutationResult>(const ScriptedCall&)> results;
    // Source of both the focused snapshot and the focused key, so the two answers agree.
    std::optional<AXFocusedWindowSnapshot> focused;
    std::optional<Rect> dock;
    // Looked at when a call is made; turning it on later leaves earlier calls waiting.
    bool answerAtOnce = false;

    const std::vector<Pending>& calls() const { return calls_; }
    // The reference points into a vector that grows, so it must not be kept across further
    // operations. An index out of range throws.
    const ScriptedCall& call(std::size_t index) const { return calls_.at(index).call; }
    // Counts answered and waiting calls alike.
    std::size_t count(ScriptedCallKind kind) const {
        std::size_t n = 0;
        for (const auto& p : calls_) {
            n += p.call.kind == kind;
        }
        return n;
    }
    // Indices of the calls not answered yet, in the order they were made.
    std::vector<std::size_t> waiting() const {
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < calls_.size(); ++i) {
            if (!calls_[i].answered) {
                indices.push_back(i);
            }
        }
        return indices;
    }

    // Fits visibleWindows, visibleWindowListing and allWindows, which all await a window list. The
    // kind is not checked: release() casts the slot to the type of the answer, so each answer
    // method must be given an index of a matching call.
    void answerWindows(std::size_t index, std::vector<WindowState> value) {
        release<std::vector<WindowState>>(index, std::move(value));
    }
    void answerApply(std::size_t index, std::vector<AXMutationResult> value) {
        release<std::vector<AXMutationResult>>(index, std::move(value));
    }
    void answerSnapshot(std::size_t index, std::optional<AXFocusedWindowSnapshot> value) {
        release<std::optional<AXFocusedWindowSnapshot>>(index, std::move(value));
    }
    void answerKey(std::size_t index, std::optional<WindowKey> value) {
        release<std::optional<WindowKey>>(index, std::move(value));
    }
    // Answers a waiting call from the handlers and `focused`.
    void answerFromHandlers(std::size_t index) {
        // Refers into calls_, which a resumed coroutine may extend. Each branch therefore finishes
        // with the reference before release() resumes anyone.
        const ScriptedCall& c = call(index);
        switch (c.kind) {
        case ScriptedCallKind::visibleWindows:
        case ScriptedCallKind::allWindows:
            // Without a handler the answer is an empty list.
            answerWindows(index, windows ? windows(c) : std::vector<WindowState>{});
            break;
        case ScriptedCallKind::apply:
            answerApply(index, results ? results(c) : succeedAll(c));
            break;
        case ScriptedCallKind::focusedWindowSnapshot:
            answerSnapshot(index, focused);
            break;
        case ScriptedCallKind::focusedWindowKey:
            answerKey(index, focused ? std::optional(focused->key) : std::nullopt);
            break;
        case ScriptedCallKind::toggleFullScreen:
            release<bool>(index, true);
            break;
        case ScriptedCallKind::leftHalf:
            release<LeftHalfOutcome>(index, LeftHalfOutcome{});
            break;
        }
    }

    // Every request answered without error, its frame taken as asked.
    static std::vector<AXMutationResult> succeedAll(const ScriptedCall& c) {
        // Gives one result per request in the same order; a request without a target frame gets a
        // result without a frame mutation.
        std::vector<AXMutationResult> answers;
        for (const auto& request : c.requests) {
            AXMutationResult result{request.key, std::nullopt, std::nullopt};
            if (request.targetFrame) {
                result.frameMutation = AXFrameMutation{Rect(0, 0, 100, 100), *request.targetFrame,
                                                       *request.targetFrame, 1};
            }
            answers.push_back(result);
        }
        return answers;
    }

    QCoro::Task<std::vector<WindowState>>
    visibleWindows(std::vector<AXApplicationDescriptor> applications) override {
        // QCoro tasks start running at once, so the call is already recorded when the operation
        // returns its task to the caller.
        ScriptedCall c(ScriptedCallKind::visibleWindows);
        c.applications = std::move(applications);
        co_return co_await held<std::vector<WindowState>>(std::move(c));
    }
    // A visibleWindows call that gives out a token of its own.
    QCoro::Task<AXWindowListing>
    visibleWindowListing(std::vector<AXApplicationDescriptor> applications) override {
        ScriptedCall c(ScriptedCallKind::visibleWindows);
        c.applications = std::move(applications);
        // Incremented before use, so the first token is 1 and no two listings share one.
        c.listing = ListingToken{++listingsGiven_};
        AXWindowListing listing;
        // Taken before the call is moved into held(), and set ahead of the wait, so the listing
        // carries the same token that the recorded call shows.
        listing.token = c.listing;
        listing.windows = co_await held<std::vector<WindowState>>(std::move(c));
        co_return listing;
    }
    QCoro::Task<std::vector<AXMutationResult>>
    applyPlannedFrom(std::vector<AXMutationRequest> requests, EnhancedUIMode mode,
                     ListingToken listing) override {
        ScriptedCall c(ScriptedCallKind::apply);
        c.requests = std::move(requests);
        c.enhancedUIMode = mode;
        // Lets a test check which listing the batch was planned from; apply() leaves this field at
        // its default.
        c.listing = listing;
        co_return co_await held<std::vector<AXMutationResult>>(std::move(c));
    }
    QCoro::Task<std::vector<WindowState>>
    allWindows(std::vector<AXApplicationDescriptor> applications) override {
        ScriptedCall c(ScriptedCallKind::allWindows);
        c.applications = std::move(applications);
        co_return co_await held<std::vector<WindowState>>(std::move(c));
    }
    QCoro::Task<std::vector<AXMutationResult>> apply(std::vector<AXMutationRequest> requests,
                                                     EnhancedUIMode mode) override {
        ScriptedCall c(ScriptedCallKind::apply);
        c.requests = std::move(requests);
        c.enhancedUIMode = mode;
        co_return co_await held<std::vector<AXMutationResult>>(std::move(c));
    }
    QCoro::Task<bool> toggleFullScreen(WindowKey key) override {
        ScriptedCall c(ScriptedCallKind::toggleFullScreen);
        c.key = key;
        co_return co_await held<bool>(std::move(c));
    }
    QCoro::Task<std::optional<AXFocusedWindowSnapshot>> focusedWindowSnapshot() override {
        co_return co_await held<std::optional<AXFocusedWindowSnapshot>>(
            ScriptedCall(ScriptedCallKind::focusedWindowSnapshot));
    }
    QCoro::Task<std::optional<WindowKey>> focusedWindowKey() override {
        co_return co_await held<std::optional<WindowKey>>(
            ScriptedCall(ScriptedCallKind::focusedWindowKey));
    }
    QCoro::Task<LeftHalfOutcome> moveFocusedWindowToLeftHalf(std::vector<Rect> frames,
                                                             EnhancedUIMode mode) override {
        ScriptedCall c(ScriptedCallKind::leftHalf);
        c.frames = std::move(frames);
        c.enhancedUIMode = mode;
        co_return co_await held<LeftHalfOutcome>(std::move(c));
    }
    // Answered directly and not recorded, so it never appears among the calls.
    std::optional<Rect> dockFrame() override { return dock; }

private:
    std::uint64_t listingsGiven_ = 0;

    template <class T> Answer<T> held(ScriptedCall c) {
        auto slot = std::make_shared<Slot<T>>();
        // Filed before any answer is given, because answerFromHandlers finds the call by its
        // index.
        calls_.push_back(Pending{std::move(c), slot, false});
        if (answerAtOnce) {
            answerFromHandlers(calls_.size() - 1);
        }
        // With answerAtOnce the slot is already full here. Nobody was waiting yet, so release()
        // resumed nothing.
        return Answer<T>{slot};
    }

    template <class T> void release(std::size_t index, T value) {
        Pending& pending = calls_.at(index);
        // A second answer would overwrite a value or reach a coroutine that has moved on, so it is
        // reported as a mistake in the test.
        if (pending.answered) {
            throw std::logic_error("call " + std::to_string(index) + " was answered before");
        }
        // Set before resuming, so code run by the coroutine no longer sees this call among the
        // waiting ones.
        pending.answered = true;
        auto slot = std::static_pointer_cast<Slot<T>>(pending.slot);
        slot->value = std::move(value);
        // The waiter is cleared before it is resumed, and the local slot pointer keeps the slot
        // alive meanwhile. The resumed coroutine may make new calls and reallocate calls_, so the
        // pending reference must not be used after this point.
        if (auto waiter = std::exchange(slot->waiter, {})) {
            waiter.resume();
        }
    }

    std::vector<Pending> calls_;
};

} // namespace marvolan::testing
