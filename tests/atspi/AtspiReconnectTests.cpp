// The accessibility bus goes away (its launcher restarted) and comes back at
// another address: the element interface notices and connects again.
#include "platform/atspi/AtspiPlatform.h"

#include "MenuAppSession.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace marvolan {
namespace {

using testing::waitUntil;

// A bus daemon of its own at a socket in the folder; nothing when it did not start.
std::unique_ptr<QProcess> startBus(const QTemporaryDir& folder, const QString& name,
                                   QString& address) {
    auto bus = std::make_unique<QProcess>();
    bus->setProgram(QStringLiteral("dbus-daemon"));
    bus->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + folder.filePath(name)});
    bus->start();
    if (!bus->waitForStarted(5000) || !bus->waitForReadyRead(10000)) {
        return nullptr;
    }
    address = QString::fromUtf8(bus->readLine()).trimmed();
    return bus;
}

TEST(AtspiReconnect, ABusThatWentAwayIsNoticedAndTheNextOneReached) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray previous = qgetenv("AT_SPI_BUS_ADDRESS");
    QString address;
    auto first = startBus(folder, QStringLiteral("first"), address);
    ASSERT_TRUE(first);
    qputenv("AT_SPI_BUS_ADDRESS", address.toUtf8());

    AtspiPlatform platform;
    EXPECT_TRUE(platform.isProcessTrusted(false));

    first->kill();
    first->waitForFinished(5000);
    EXPECT_TRUE(waitUntil([&] { return !platform.isProcessTrusted(false); }));

    auto second = startBus(folder, QStringLiteral("second"), address);
    ASSERT_TRUE(second);
    qputenv("AT_SPI_BUS_ADDRESS", address.toUtf8());
    EXPECT_TRUE(platform.isProcessTrusted(false));

    second->kill();
    second->waitForFinished(5000);
    if (previous.isEmpty()) {
        qunsetenv("AT_SPI_BUS_ADDRESS");
    } else {
        qputenv("AT_SPI_BUS_ADDRESS", previous);
    }
}

} // namespace
} // namespace marvolan
