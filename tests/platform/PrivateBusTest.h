#pragma once

// A bus daemon of the test's own, for services a test stands in for, and
// named connections to it that end with the test.

#include "EventLoop.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace marvolan::testing {

class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        daemon.start("dbus-daemon",
                     QStringList{configuration, "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted());
        while (!daemon.canReadLine() && daemon.waitForReadyRead(20000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        for (const QString& name : names) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon.terminate();
        daemon.waitForFinished();
    }

    QDBusConnection connect(const QString& name) {
        names.push_back(name);
        return QDBusConnection::connectToBus(address, name);
    }

    // The daemon's configuration, which a test may change before SetUp.
    QString configuration = QStringLiteral("--session");
    QProcess daemon;
    QString address;
    QStringList names;
};

} // namespace marvolan::testing
