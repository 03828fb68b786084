#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace marvolan::testing {

// The session's accessibility bus and one running menu test application.
//
// The bus launcher is started only when the session has none yet, and is then
// stopped again by its process id; so is the application.
class MenuAppSession {
public:
    MenuAppSession();
    ~MenuAppSession();

    bool ready() const { return ready_; }
    std::int64_t processIdentifier() const;
    // The lines the application wrote for pressed items so far.
    QStringList pressedItems() const;

private:
    bool ensureAccessibilityBus();
    bool startApplication();

    QTemporaryDir directory_;
    std::unique_ptr<QProcess> launcher_;
    std::unique_ptr<QProcess> application_;
    bool ready_ = false;
};

// Polls the condition every 50 ms until it holds or the limit passes; only a
// guard against hangs, never a measure of speed.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace marvolan::testing
