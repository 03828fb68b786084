// The floor for a D-Bus round trip: a bare QtDBus object on the session bus
// with a method that does nothing, named like the program's own.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include <cstdio>

namespace {

class Echo final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.marvolan.BenchEcho")
public Q_SLOTS:
    void Undo() {}
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Echo echo;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/app/marvolan/BenchEcho"), &echo,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("app.marvolan.BenchEcho"))) {
        std::fputs("bare echo: the session bus refused the object or the name\n", stderr);
        return 1;
    }
    return QCoreApplication::exec();
}

#include "BareEcho.moc"
