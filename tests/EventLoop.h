#pragma once

// An application object and its event loop for tests of sources that deliver
// through it (sockets, timers, folder watchers, D-Bus).
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace marvolan::testing {

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "marvolan-tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv); // lives as long as the test process
    }
}

// Runs the event loop until the condition holds; the limit only guards
// against a hang.
inline bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return condition();
}

} // namespace marvolan::testing
