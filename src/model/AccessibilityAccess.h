#pragma once

// What the model asks of the accessibility layer besides window work: whether
// it may control other applications' windows, and the enhanced interface of
// the application that became active. The real one goes through src/ax;
// tests hand in a fake.

#include "platform/AXPlatform.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace marvolan {

class AccessibilityAccess {
public:
    virtual ~AccessibilityAccess() = default;
    // Whether control works now, probed over the given processes (other
    // applications, in the workspace's order). A short call on the main thread.
    virtual bool isOperational(const std::vector<std::int32_t>& probing) = 0;
    // Whether control is allowed, without probing anyone; with prompt true the
    // platform may show how to allow it.
    virtual bool isTrusted(bool prompt) = 0;
    // Switches the enhanced interface off on the application focused by the
    // time the call runs. Never fails: failures are logged.
    virtual QCoro::Task<void> disableEnhancedUIForFocusedApplication() = 0;
};

class AXAccessibilityAccess final : public AccessibilityAccess {
public:
    explicit AXAccessibilityAccess(std::shared_ptr<AXPlatform> platform);
    bool isOperational(const std::vector<std::int32_t>& probing) override;
    bool isTrusted(bool prompt) override;
    QCoro::Task<void> disableEnhancedUIForFocusedApplication() override;

private:
    std::shared_ptr<AXPlatform> platform_;
};

} // namespace marvolan
