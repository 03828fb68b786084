// A notification server for tests: owns org.freedesktop.Notifications on the
// session bus and prints each call, one line each:
//
//   ready
//   capabilities
//   notify <id> <replaces_id> <summary>|<body>
//   close <id>
//
// With --markup it announces the body-markup capability. It lets a later
// server take the name, and with --replace takes it from an earlier one. It
// runs until it is stopped, or ten minutes at most.
#include "LineOutput.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

namespace {

class Server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Server(bool markup)
        : markup_(markup) {}

public Q_SLOTS:
    QStringList GetCapabilities() {
        say(QStringLiteral("capabilities"));
        QStringList capabilities{QStringLiteral("body")};
        if (markup_) {
            capabilities << QStringLiteral("body-markup");
        }
        return capabilities;
    }
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        const uint id = replacesId != 0 ? replacesId : ++last_;
        say(QStringLiteral("notify %1 %2 %3|%4").arg(id).arg(replacesId).arg(summary, body));
        return id;
    }
    void CloseNotification(uint id) {
        say(QStringLiteral("close %1").arg(id));
        Q_EMIT NotificationClosed(id, 3);
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("test-notifications");
    }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action);

private:
    bool markup_;
    uint last_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Server server(application.arguments().contains(QStringLiteral("--markup")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        std::fputs("test-notifications: no bus\n", stderr);
        return 1;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> named =
        bus.interface()->registerService(
            QStringLiteral("org.freedesktop.Notifications"),
            application.arguments().contains(QStringLiteral("--replace"))
                ? QDBusConnectionInterface::ReplaceExistingService
                : QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::AllowReplacement);
    if (!named.isValid() || named.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fputs("test-notifications: the name is taken\n", stderr);
        return 1;
    }
    say(QStringLiteral("ready"));
    QTimer::singleShot(10 * 60 * 1000, &application, &QCoreApplication::quit);
    return application.exec();
}

#include "TestNotificationServer.moc"
