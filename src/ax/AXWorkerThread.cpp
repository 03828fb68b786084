#include "ax/AXWorkerThread.h"

#include <thread>

namespace marvolan {

void launchDetachedThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

} // namespace marvolan
