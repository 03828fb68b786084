#pragma once

#include "platform/MotionPreference.h"

#include <QDBusConnection>

#include <chrono>

namespace marvolan {

// The desktop portal's settings: motion is reduced exactly when
// org.gnome.desktop.interface enable-animations reads false. No portal, no
// such key, or no answer within the time-out: animations stay on.
class PortalMotionPreference final : public MotionPreference {
public:
    static constexpr std::chrono::milliseconds kTimeout{250};
    explicit PortalMotionPreference(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    std::chrono::milliseconds timeout = kTimeout);
    bool reduceMotion() const override;

private:
    QDBusConnection bus_;
    std::chrono::milliseconds timeout_;
};

} // namespace marvolan
