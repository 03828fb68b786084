#pragma once

#include <functional>

namespace marvolan {

// Tells when the machine has woken from sleep. The handler runs on the main
// thread, once for each wake.
class SleepSource {
public:
    using Handler = std::function<void()>;
    virtual ~SleepSource() = default;
    virtual void setWakeHandler(Handler handler) = 0;
};

} // namespace marvolan
