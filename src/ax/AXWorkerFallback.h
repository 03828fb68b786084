#pragma once

#include "ax/AXWindowError.h"
#include "ax/AXWorkerThread.h"

#include <functional>
#include <memory>

namespace marvolan {

// Runs a body on a worker thread for an operation that never fails:
// when the body fails in any way, or no thread can be started, the answer is
// the fallback's. The body and the result are named locals on purpose: temporaries
// inside a co_await expression in a try block are destroyed twice by the
// compiler this project builds with (GCC 12).
template <class T>
QCoro::Task<T> runOnWorkerThreadOr(std::shared_ptr<AXPlatform> platform,
                                   std::function<T(AXPlatform&)> body,
                                   std::function<T()> fallback) {
    T result{};
    bool failed = false;
    try {
        result = co_await runOnWorkerThread(std::move(platform), std::move(body));
    } catch (...) {
        // Whatever the body threw (an AXWindowError, or a fault of a backend
        // such as std::bad_alloc), the operation answers the fallback.
        failed = true;
    }
    if (failed) {
        result = fallback();
    }
    co_return result;
}

} // namespace marvolan
