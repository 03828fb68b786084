#pragma once

// The session's accessibility bus for a test: its launcher is started only
// when the session has none yet, with a runtime folder of its own so that its
// socket never meets another session's, and stopped again by its process id.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace marvolan::testing {

class AccessibilityBus {
public:
    AccessibilityBus() { ready_ = start(); }
    ~AccessibilityBus() {
        if (!launcher_ || launcher_->state() == QProcess::NotRunning) {
            return;
        }
        launcher_->terminate();
        if (!launcher_->waitForFinished(5000)) {
            launcher_->kill();
            launcher_->waitForFinished(5000);
        }
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isReady() const { return ready_; }

    static bool registered() {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return bus != nullptr && bus->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
    }

private:
    bool start() {
        if (!directory_.isValid() || !QDBusConnection::sessionBus().isConnected()) {
            return false;
        }
        if (registered()) {
            return true;
        }
        launcher_ = std::make_unique<QProcess>();
        launcher_->setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory_.path());
        launcher_->setProcessEnvironment(environment);
        // The bus daemon and the registry that the launcher starts inherit its
        // output; a test runner waits for every holder of the test's output to
        // let go, and the registry may outlive the launcher for a moment.
        launcher_->setStandardOutputFile(QProcess::nullDevice());
        launcher_->setStandardErrorFile(QProcess::nullDevice());
        launcher_->start();
        if (!launcher_->waitForStarted(5000)) {
            return false;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        while (!registered()) {
            if (elapsed.elapsed() > 20000) {
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }

    QTemporaryDir directory_;
    std::unique_ptr<QProcess> launcher_;
    bool ready_ = false;
};

} // namespace marvolan::testing
