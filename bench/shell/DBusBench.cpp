// Round trips of the program's D-Bus object beside a bare QtDBus object, in
// one run: Undo() with nothing to undo (the model's message and the menu
// rebuilt on it included) against a method that does nothing. Then a second
// start with 5,000 marvolan://grid/next URLs beside one with a single URL
// (the cost of any start): from the command to its exit, all carried out.
// Runs inside scripts/x11-session; starts the programs itself and stops them
// by pid.
//
//   marvolan-dbus-bench [calls [starts]]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// Milliseconds from a second start with `urls` grid/next URLs to its exit;
// nothing when it failed.
std::optional<double> secondStart(int urls) {
    QProcess second;
    second.setStandardOutputFile(QProcess::nullDevice());
    second.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    second.start(QStringLiteral(MARVOLAN_PROGRAM),
                 QStringList(urls, QStringLiteral("marvolan://grid/next")));
    if (!second.waitForFinished(300000) || second.exitStatus() != QProcess::NormalExit ||
        second.exitCode() != 0) {
        return std::nullopt;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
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
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    constexpr int kURLs = 5000;
    std::vector<double> burstTimes;
    std::vector<double> singleTimes;
    for (int i = 0; i < starts; ++i) {
        const auto burst = secondStart(kURLs);
        const auto single = secondStart(1);
        if (!burst || !single) {
            std::fputs("dbus bench: a second start failed\n", stderr);
            return 1;
        }
        burstTimes.push_back(*burst);
        singleTimes.push_back(*single);
    }
    std::printf("%-22s median %8.1f ms   (%d starts)\n", "start with 5,000 URLs",
                at(burstTimes, 0.5), starts);
    std::printf("%-22s median %8.1f ms   (%d starts)\n", "start with 1 URL", at(singleTimes, 0.5),
                starts);
    std::printf("5,000 URLs cost %.2f ms each over the single start (goal: <= 0.2 ms each)\n",
                (at(burstTimes, 0.5) - at(singleTimes, 0.5)) / (kURLs - 1));
    marvolan.kill();
    echo.kill();
    marvolan.waitForFinished(5000);
    echo.waitForFinished(5000);
    return 0;
}
