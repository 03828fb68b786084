#include "atspi/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace marvolan::testing {

namespace {

bool busRegistered() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && bus->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
}

bool waitForBus() {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!busRegistered()) {
        if (elapsed.elapsed() > 20000) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

} // namespace

AccessibilityBus::AccessibilityBus() {
    if (!directory_.isValid() || !QDBusConnection::sessionBus().isConnected()) {
        return;
    }
    if (busRegistered()) {
        up_ = true;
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
    up_ = launcher_->waitForStarted(5000) && waitForBus();
}

AccessibilityBus::~AccessibilityBus() {
    if (!launcher_ || launcher_->state() == QProcess::NotRunning) {
        return;
    }
    launcher_->terminate();
    if (!launcher_->waitForFinished(5000)) {
        launcher_->kill();
        launcher_->waitForFinished(5000);
    }
}

} // namespace marvolan::testing
