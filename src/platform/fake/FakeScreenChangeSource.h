/*
 * Passes each change given to send() straight to the single stored handler, on the caller's
 * thread; without a handler it is dropped.
 */
#pragma once

#include "platform/ScreenChangeSource.h"

namespace marvolan {

// Changes sent by a test.
class FakeScreenChangeSource final : public ScreenChangeSource {
public:
    void setHandler(Handler handler) override { handler_ = std::move(handler); }
    void send(const ScreenChange& change) {
        if (handler_) {
            handler_(change);
        }
    }

private:
    Handler handler_;
};

} // namespace marvolan
