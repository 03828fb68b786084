#include "platform/freedesktop/PortalMotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include "PrivateBusTest.h"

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

class PortalMotionPreferenceTest : public testing::PrivateBusTest {
protected:
    void TearDown() override {
        PrivateBusTest::TearDown();
        portalThread.quit();
        portalThread.wait();
    }
    void servePortal() {
        portalThread.start();
        portal.moveToThread(&portalThread);
        QDBusConnection bus = connect(QStringLiteral("portal"));
        ASSERT_TRUE(
            bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    PortalMotionPreference reader() {
        // A loaded machine may be slow to answer; the reading only guards
        // against a portal that never does.
        return PortalMotionPreference(connect(QStringLiteral("reader")), std::chrono::seconds(10));
    }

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
