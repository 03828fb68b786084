#pragma once

#include "platform/SleepSource.h"

namespace marvolan {

// Wakes sent by a test.
class FakeSleepSource final : public SleepSource {
public:
    void setWakeHandler(Handler handler) override { handler_ = std::move(handler); }
    void wake() {
        if (handler_) {
            handler_();
        }
    }

private:
    Handler handler_;
};

} // namespace marvolan
