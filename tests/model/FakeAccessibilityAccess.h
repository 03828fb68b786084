#pragma once

#include "model/AccessibilityAccess.h"

#include <cstdint>
#include <vector>

namespace marvolan::testing {

// Trust as a test sets it; records every probe and request.
class FakeAccessibilityAccess final : public AccessibilityAccess {
public:
    bool trusted = false;
    std::vector<std::vector<std::int32_t>> probes;
    std::vector<bool> trustChecks; // the prompt flag of each
    int enhancedUIDisables = 0;

    bool isOperational(const std::vector<std::int32_t>& probing) override {
        probes.push_back(probing);
        return trusted;
    }
    bool isTrusted(bool prompt) override {
        trustChecks.push_back(prompt);
        return trusted;
    }
    QCoro::Task<void> disableEnhancedUIForFocusedApplication() override {
        ++enhancedUIDisables;
        co_return;
    }
};

} // namespace marvolan::testing
