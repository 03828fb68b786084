#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace marvolan {

// The desktop's active window, and asking the window manager for another.
// Main thread.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;
    // The window the manager reports active; nothing when none is.
    virtual std::optional<std::uint32_t> activeWindow() = 0;
    // Asks the manager to activate the window, as a pager does, and calls
    // `done` on the main thread, later, once it is active or the wait has
    // passed.
    virtual void activate(std::uint32_t window, std::function<void()> done) = 0;
};

// Activation as a test sees it: the active window changes at once, or when
// the test says.
class FakeWindowActivation final : public WindowActivation {
public:
    std::optional<std::uint32_t> activeWindow() override { return active; }
    void activate(std::uint32_t window, std::function<void()> done) override {
        requests.push_back(window);
        if (activateAtOnce) {
            active = window;
            done();
        } else {
            pending.push_back(std::move(done));
        }
    }
    void finishPending() {
        for (auto& done : std::exchange(pending, {})) {
            done();
        }
    }

    std::optional<std::uint32_t> active;
    bool activateAtOnce = true;
    std::vector<std::uint32_t> requests;
    std::vector<std::function<void()>> pending;
};

} // namespace marvolan
