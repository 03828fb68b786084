#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace marvolan::testing {

// The session's accessibility bus: its launcher is started only when the
// session has none yet, with a runtime folder of its own so that its socket
// never meets another session's, and stopped again by its process id.
// Applications put themselves on it with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isReady() const { return ready_; }

private:
    QTemporaryDir directory_;
    std::unique_ptr<QProcess> launcher_;
    bool ready_ = false;
};

// Ends a process: politely first.
void stopProcess(QProcess* process);

} // namespace marvolan::testing
