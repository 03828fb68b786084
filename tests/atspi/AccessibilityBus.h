#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace marvolan::testing {

// The session's accessibility bus. Its launcher is started only when the
// session has none yet, with a runtime folder of its own so that its socket
// never meets another session's, and stopped again by its process id.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isUp() const { return up_; }

private:
    QTemporaryDir directory_;
    std::unique_ptr<QProcess> launcher_;
    bool up_ = false;
};

} // namespace marvolan::testing
