#include "platform/freedesktop/PortalMotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <optional>

namespace marvolan {
namespace {

// The desktop portal's settings on a bus of the test's own; it answers from
// a thread of its own, so a caller that blocks still gets the reply.
class FakePortal final : public QDBusVirtualObject {
public:
    std::optional<QVariant> answer; // nothing: the key is unknown
    bool nestTwice = true;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.portal.Settings") ||
            message.member() != QStringLiteral("Read") || message.arguments().size() != 2 ||
            message.arguments()[0].toString() != QStringLiteral("org.gnome.desktop.interface") ||
            message.arguments()[1].toString() != QStringLiteral("enable-animations") || !answer) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no")));
            return true;
        }
        // The portal's Read wraps the value in a second variant.
        const QVariant inner = QVariant::fromValue(QDBusVariant(*answer));
        connection.send(
            message.createReply(nestTwice ? QVariant::fromValue(QDBusVariant(inner)) : inner));
        return true;
    }
};

class PortalMotionPreferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted());
        while (!daemon.canReadLine() && daemon.waitForReadyRead(20000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        portalThread.quit();
        portalThread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
        daemon.terminate();
        daemon.waitForFinished();
    }
    void servePortal() {
        portalThread.start();
        portal.moveToThread(&portalThread);
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        ASSERT_TRUE(
            bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    PortalMotionPreference reader() {
        // A loaded machine may be slow to answer; the reading only guards
        // against a portal that never does.
        return PortalMotionPreference(
            QDBusConnection::connectToBus(address, QStringLiteral("reader")),
            std::chrono::seconds(10));
    }

    QProcess daemon;
    QString address;
    QThread portalThread;
    FakePortal portal;
};

TEST_F(PortalMotionPreferenceTest, MotionIsReducedOnlyWhenAnimationsAreOff) {
    servePortal();
    const PortalMotionPreference preference = reader();
    struct Case {
        std::optional<QVariant> answer;
        bool nestTwice;
        bool reduced;
    };
    const std::vector<Case> cases{
        {QVariant(false), true, true},
        {QVariant(false), false, true}, // a portal that wraps once
        {QVariant(true), true, false},
        {QVariant(QStringLiteral("false")), true, false}, // not a Boolean
        {std::nullopt, true, false},                      // no such key
    };
    for (const Case& c : cases) {
        portal.answer = c.answer;
        portal.nestTwice = c.nestTwice;
        EXPECT_EQ(preference.reduceMotion(), c.reduced)
            << (c.answer ? c.answer->toString().toStdString() : "none");
    }
}

TEST_F(PortalMotionPreferenceTest, WithoutAPortalOrABusMotionStays) {
    EXPECT_FALSE(reader().reduceMotion());
    EXPECT_FALSE(PortalMotionPreference(QDBusConnection(QStringLiteral("none"))).reduceMotion());
}

} // namespace
} // namespace marvolan
