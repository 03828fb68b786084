#pragma once

// An observable property of the model. Every assignment notifies, also of an
// equal value, because views react to the assignment itself (the menu is
// rebuilt whenever a result message is set, even to the same text). A new
// subscriber gets the current value at once, so it never shows a stale value
// while waiting for the next change.

#include "platform/Signal.h"
#include "platform/Subscription.h"

#include <functional>
#include <utility>

namespace marvolan {

template <class T> class Published {
public:
    using Subscriber = std::function<void(const T&)>;

    // `changed` is the owner's one combined change notification, run after
    // the property's own subscribers.
    explicit Published(T initial, std::function<void()> changed = {})
        : value_(std::move(initial))
        , changed_(std::move(changed)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    operator const T&() const { return value_; }

    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    void set(T value) {
        value_ = std::move(value);
        notify();
    }

    // Changes the value in place, then notifies once.
    template <class F> void modify(F&& change) {
        change(value_);
        notify();
    }

    // The owner's reaction to every assignment (a preference written to user
    // defaults, say); runs after the value is stored and announced.
    void setDidSet(std::function<void()> didSet) { didSet_ = std::move(didSet); }

    [[nodiscard]] Subscription subscribe(Subscriber subscriber) {
        subscriber(value_);
        return subscribers_.subscribe(std::move(subscriber));
    }

private:
    void notify() {
        subscribers_.fire(value_);
        if (changed_) {
            changed_();
        }
        if (didSet_) {
            didSet_();
        }
    }

    T value_;
    std::function<void()> changed_;
    std::function<void()> didSet_;
    Signal<T> subscribers_;
};

} // namespace marvolan
