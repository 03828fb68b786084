#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace marvolan::testing {

// Runs the event loop until the condition holds; false after a bound that
// only a hang reaches.
template <class Condition>
bool runEventsUntil(Condition condition, int boundMilliseconds = 20'000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > boundMilliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Runs the event loop for a while, for checking that something does not happen.
inline void runEventsFor(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
}

} // namespace marvolan::testing
