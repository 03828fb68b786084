#include "platform/freedesktop/LogindSleepSource.h"

#include "core/MarvolanLog.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>

#include "PrivateBusTest.h"

#include <gtest/gtest.h>

namespace marvolan {
namespace {

using testing::ensureApplication;
using testing::processEventsUntil;

// A bus daemon of the test's own stands in for the system bus, and a second
// connection on it for logind.
class LogindSleepSourceTest : public testing::PrivateBusTest {
protected:
    static void prepareForSleep(QDBusConnection& sender, bool starting) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << starting;
        ASSERT_TRUE(sender.send(signal));
        // A round trip, so the bus has routed the signal before anything
        // this sender or another sends next.
        sender.interface()->serviceOwner("org.freedesktop.DBus");
    }
};

TEST_F(LogindSleepSourceTest, WakesComeOnlyFromLogindAndOnlyAtTheEnd) {
    QDBusConnection logind = connect("logind");
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    QDBusConnection impostor = connect("impostor");
    QDBusConnection marvolan = connect("marvolan");
    LogindSleepSource source(marvolan);
    ASSERT_TRUE(source.isListening());
    // The bus has the source's match rule once this round trip is back.
    marvolan.interface()->serviceOwner("org.freedesktop.DBus");
    int wakes = 0;
    source.setWakeHandler([&] { ++wakes; });

    prepareForSleep(impostor, false); // not logind
    prepareForSleep(logind, true);    // going to sleep
    prepareForSleep(logind, false);
    prepareForSleep(logind, false);
    // Everything above is in the source's queue once this reply is back.
    marvolan.interface()->serviceOwner("org.freedesktop.DBus");
    ASSERT_TRUE(processEventsUntil([&] { return wakes >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(wakes, 2);
}

TEST(LogindSleepSourceWithoutBusTest, ListensToNothingAndSaysSo) {
    ensureApplication();
    const auto before = MarvolanLogStore::shared().entries().size();
    LogindSleepSource source(
        QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "missing-system-bus"));
    EXPECT_FALSE(source.isListening());
    const auto entries = MarvolanLogStore::shared().entries();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().message,
              "No system bus with logind: waking from sleep will not be noticed");
    QDBusConnection::disconnectFromBus("missing-system-bus");
}

} // namespace
} // namespace marvolan
