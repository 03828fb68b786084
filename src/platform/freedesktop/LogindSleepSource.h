#pragma once

#include "platform/SleepSource.h"

#include <QDBusConnection>

#include <memory>

namespace marvolan {

class LogindSleepReceiver;

// Wakes as logind announces them: PrepareForSleep(false) from the owner of
// org.freedesktop.login1 on the system bus; the same signal from any other
// sender is ignored. Without a system bus no wake is ever reported, which is
// logged once.
class LogindSleepSource final : public SleepSource {
public:
    explicit LogindSleepSource(QDBusConnection bus = QDBusConnection::systemBus());
    ~LogindSleepSource() override;

    void setWakeHandler(Handler handler) override;
    bool isListening() const { return listening_; }

private:
    QDBusConnection bus_;
    std::unique_ptr<LogindSleepReceiver> receiver_;
    bool listening_ = false;
};

} // namespace marvolan
