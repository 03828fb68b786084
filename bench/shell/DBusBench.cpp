// Round trips of the program's D-Bus object beside a bare QtDBus object, in
// one run: Undo() with nothing to undo (the model's message and the menu
// rebuilt on it included) against a method that does nothing. Runs inside
// scripts/x11-session; starts both programs itself and stops them by pid.
//
//   marvolan-dbus-bench [calls]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QDBusMessage undoCall(const char* service, const char* path, const char* interface) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                          QString::fromLatin1(interface), QStringLiteral("Undo"));
}

bool answers(QDBusConnection& bus, const QDBusMessage& call) {
    for (int i = 0; i < 600; ++i) {
        if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// Microseconds at the given fraction of the sorted samples.
double at(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int calls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
    QProcess marvolan;
    marvolan.setStandardOutputFile(QProcess::nullDevice());
    marvolan.setStandardErrorFile(QProcess::nullDevice());
    marvolan.start(QStringLiteral(MARVOLAN_PROGRAM), {});
    QProcess echo;
    echo.start(QStringLiteral(MARVOLAN_BARE_ECHO_PROGRAM), {});
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage undo =
        undoCall("app.marvolan.Marvolan", "/app/marvolan/Marvolan", "app.marvolan.Marvolan");
    const QDBusMessage bare =
        undoCall("app.marvolan.BenchEcho", "/app/marvolan/BenchEcho", "app.marvolan.BenchEcho");
    if (!answers(bus, undo) || !answers(bus, bare)) {
        std::fputs("dbus bench: the programs did not answer\n", stderr);
        return 1;
    }
    // Warm both, then alternate, so that both see the same load.
    for (int i = 0; i < 200; ++i) {
        bus.call(undo);
        bus.call(bare);
    }
    std::vector<double> undoTimes;
    std::vector<double> bareTimes;
    QElapsedTimer timer;
    for (int i = 0; i < calls; ++i) {
        for (const bool own : {true, false}) {
            timer.start();
            const QDBusMessage reply = bus.call(own ? undo : bare, QDBus::Block, 5000);
            const double micros = static_cast<double>(timer.nsecsElapsed()) / 1000.0;
            if (reply.type() != QDBusMessage::ReplyMessage) {
                std::fprintf(stderr, "dbus bench: %s\n", qPrintable(reply.errorMessage()));
                return 1;
            }
            (own ? undoTimes : bareTimes).push_back(micros);
        }
    }
    const double undoMedian = at(undoTimes, 0.5);
    const double bareMedian = at(bareTimes, 0.5);
    std::printf("%-22s median %8.1f us   p99 %8.1f us   (%d calls)\n", "Undo() of marvolan",
                undoMedian, at(undoTimes, 0.99), calls);
    std::printf("%-22s median %8.1f us   p99 %8.1f us   (%d calls)\n", "bare QtDBus echo",
                bareMedian, at(bareTimes, 0.99), calls);
    std::printf("median ratio %.2f (goal: median <= 1000 us and <= 3x the echo)\n",
                undoMedian / bareMedian);
    marvolan.kill();
    echo.kill();
    marvolan.waitForFinished(5000);
    echo.waitForFinished(5000);
    return 0;
}
