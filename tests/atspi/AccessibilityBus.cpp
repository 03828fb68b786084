#include "atspi/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcessEnvironment>
#include <QThread>

#include <chrono>
#include <functional>

namespace marvolan::testing {

namespace {

bool busRegistered() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && bus->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
}

} // namespace

// Declared for the menu application's tests in MenuAppSession.h.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

void stopProcess(QProcess* process) {
    if (process == nullptr || process->state() == QProcess::NotRunning) {
        return;
    }
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

AccessibilityBus::AccessibilityBus() {
    if (!directory_.isValid() || !QDBusConnection::sessionBus().isConnected()) {
        return;
    }
    if (busRegistered()) {
        ready_ = true;
        return;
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
    ready_ = launcher_->waitForStarted(5000) && waitUntil(busRegistered, std::chrono::seconds(20));
}

AccessibilityBus::~AccessibilityBus() {
    stopProcess(launcher_.get());
}

} // namespace marvolan::testing
