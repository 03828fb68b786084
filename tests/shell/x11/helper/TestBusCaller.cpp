// Calls a method of the program's D-Bus object on the session bus and prints
// "reply" or "error <name>" when the answer comes (or "error NoReply" when
// none comes within the limit). Run as another user, it is a peer the
// program must refuse.
//
//   test-bus-caller METHOD [--bytes N]   a string argument of N bytes
//                                        ("x" repeated), else none
#include "LineOutput.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: test-bus-caller METHOD [--bytes N]\n", stderr);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(QStringLiteral("error NotConnected ") + bus.lastError().message());
        return 1;
    }
    const QString service = QStringLiteral("app.marvolan.Marvolan");
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/app/marvolan/Marvolan"), service, arguments.value(1));
    if (const auto at = arguments.indexOf(QStringLiteral("--bytes")); at > 0) {
        call << QString(arguments.value(at + 1).toLongLong(), QLatin1Char('x'));
    }
    const QDBusMessage reply = bus.call(call, QDBus::Block, 60000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        say(QStringLiteral("reply"));
        return 0;
    }
    say(QStringLiteral("error ") + reply.errorName());
    return 1;
}
