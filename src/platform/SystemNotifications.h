#pragma once

#include "platform/Signal.h"
#include "platform/Subscription.h"

#include <functional>

namespace marvolan {

// The desktop's notifications the model reacts to: another application
// became the active one, and the control over other applications' windows may
// have changed (on X11: a window manager came, went or was replaced). Each is
// told on the main thread; a receiver reads the new state itself.
class SystemNotifications {
public:
    virtual ~SystemNotifications() = default;

    [[nodiscard]] Subscription onApplicationActivated(std::function<void()> receiver) {
        return activated_.subscribe([receiver = std::move(receiver)] { receiver(); });
    }
    [[nodiscard]] Subscription onAccessibilityChanged(std::function<void()> receiver) {
        return accessibility_.subscribe([receiver = std::move(receiver)] { receiver(); });
    }

protected:
    void announceApplicationActivated() { activated_.fire(); }
    void announceAccessibilityChanged() { accessibility_.fire(); }

private:
    Signal<> activated_;
    Signal<> accessibility_;
};

// Notifications posted by a test, or by nobody where the desktop has none to give.
class FakeSystemNotifications final : public SystemNotifications {
public:
    void activateApplication() { announceApplicationActivated(); }
    void changeAccessibility() { announceAccessibilityChanged(); }
};

} // namespace marvolan
