#pragma once

// A notification without Qt's meta-object machinery: any number of receivers,
// each ended by its Subscription. Receivers may subscribe or unsubscribe while
// the signal is delivered.

#include "platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace marvolan {

template <class... Args> class Signal {
public:
    using Receiver = std::function<void(const Args&...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription subscribe(Receiver receiver) {
        const std::uint64_t id = registry_->nextId++;
        registry_->receivers.emplace(id, std::make_shared<Receiver>(std::move(receiver)));
        return Subscription([weak = std::weak_ptr<Registry>(registry_), id] {
            if (auto registry = weak.lock()) {
                registry->receivers.erase(id);
            }
        });
    }

    void fire(const Args&... args) const {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Receiver>>> snapshot(
            registry_->receivers.begin(), registry_->receivers.end());
        const std::weak_ptr<Registry> alive = registry_;
        for (const auto& [id, receiver] : snapshot) {
            const auto registry = alive.lock();
            if (!registry) {
                return; // the signal's owner went away inside a receiver
            }
            if (registry->receivers.contains(id)) {
                (*receiver)(args...);
            }
        }
    }

    bool hasReceivers() const { return !registry_->receivers.empty(); }

private:
    struct Registry {
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Receiver>> receivers;
    };
    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

} // namespace marvolan
