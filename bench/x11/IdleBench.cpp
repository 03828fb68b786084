// The trusted model left alone on the private X session, over the services of
// the running application (RealServices: its files in the session's private
// home, its own X connections, the session bus), with two applications'
// windows on screen and nothing happening. Counts, minute by minute, what woke
// it: the timers its scheduler fired (by the duration they were armed for),
// every event the main thread handled (timers, socket activations by
// connection, queued calls), the requests sent on each of the model's X
// connections, the files opened or changed in its folders, the event loop's
// wakes (the bench's own sampling wake among them) and the process's read and
// write calls (X and D-Bus sockets included). The screen-change source runs
// beside the model as the application wires it. Goal: only the 60 s trust
// probe wakes it; no other timer, no X traffic outside the probe, no file
// access.
//
// The session's desktop is split by a monitor without an output (RIGHT), which
// only a poll can follow; the bench removes it first, so that every monitor is
// an output's, as on nearly every desktop. "split" keeps it.
//
//   scripts/x11-session build/bench/bench/x11/marvolan-idle-bench [seconds, default 600] [split]
#include "TestClients.h"
#include "model/AppModel.h"
#include "model/Scheduler.h"
#include "model/Services.h"
#include "platform/ApplicationPaths.h"
#include "platform/freedesktop/FolderSyncStore.h"
#include "platform/freedesktop/SettingsUserDefaults.h"
#include "platform/x11/X11ScreenChangeSource.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace marvolan;
using namespace marvolan::testing;

namespace {

// The process's read and write calls and context switches, from /proc.
struct ProcessCounts {
    long long readCalls = 0, writeCalls = 0, voluntarySwitches = 0;

    static ProcessCounts now() {
        ProcessCounts c;
        std::ifstream io("/proc/self/io");
        for (std::string key; io >> key;) {
            long long value = 0;
            io >> value;
            if (key == "syscr:") {
                c.readCalls = value;
            } else if (key == "syscw:") {
                c.writeCalls = value;
            }
        }
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) {
                c.voluntarySwitches = std::atoll(line.c_str() + line.find(':') + 1);
            }
        }
        return c;
    }
};

// Every event the main thread handles, by kind and receiver; the bench's own
// sampling timer is left out.
class EventCounter final : public QObject {
public:
    EventCounter(std::map<int, std::string> connectionOfSocket, const QObject* ownTimer)
        : connectionOfSocket_(std::move(connectionOfSocket))
        , ownTimer_(ownTimer) {}

    std::map<std::string, long long> take() { return std::exchange(counts_, {}); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver == ownTimer_ || receiver == this) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Timer:
            ++counts_["timer of " + nameOf(receiver)];
            break;
        case QEvent::SockAct: {
            const auto* notifier = qobject_cast<QSocketNotifier*>(receiver);
            const auto found = notifier
                                   ? connectionOfSocket_.find(static_cast<int>(notifier->socket()))
                                   : connectionOfSocket_.end();
            ++counts_["socket of " + (found != connectionOfSocket_.end()
                                          ? "X connection " + found->second
                                          : nameOf(receiver))];
            break;
        }
        case QEvent::MetaCall:
            ++counts_["queued call to " + nameOf(receiver)];
            break;
        case QEvent::DeferredDelete:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            break;
        default:
            ++counts_["event " + std::to_string(event->type()) + " to " + nameOf(receiver)];
        }
        return false;
    }

private:
    static std::string nameOf(const QObject* receiver) {
        return receiver->objectName().isEmpty() ? receiver->metaObject()->className()
                                                : receiver->objectName().toStdString();
    }

    std::map<int, std::string> connectionOfSocket_;
    const QObject* ownTimer_;
    std::map<std::string, long long> counts_;
};

// Files opened, read or changed directly in the watched folders.
class FileWatch {
public:
    explicit FileWatch(const std::vector<QString>& folders)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& folder : folders) {
            if (fd_ >= 0 && QFileInfo(folder).isDir() &&
                inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                  IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CREATE | IN_DELETE |
                                      IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB) >= 0) {
                watched_.push_back(folder);
            }
        }
    }
    ~FileWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    const std::vector<QString>& watched() const { return watched_; }
    long long take() {
        long long events = 0;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                ++events;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return events;
    }

private:
    int fd_;
    std::vector<QString> watched_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const bool split = argc > 2 && std::string(argv[2]) == "split";
    if (!split && runProgram({"xrandr", "--delmonitor", "RIGHT"}) != 0) {
        std::fprintf(stderr, "marvolan-idle-bench: xrandr --delmonitor RIGHT failed\n");
        return 1;
    }
    auto probe = XcbConnection::open();
    if (!probe) {
        std::fprintf(stderr,
                     "marvolan-idle-bench: no X display (run it inside scripts/x11-session)\n");
        return 1;
    }
    // Two other applications, so that the trust probe finds windows to read.
    X11Desktop desktop(probe);
    TestWindowProgram first, second;
    first.open("idle-a", "100 100 400 300", desktop);
    second.open("idle-b", "600 200 400 300", desktop);

    RealServices real;
    auto* scheduler = dynamic_cast<QtScheduler*>(real.services().scheduler);
    if (!scheduler || real.xConnections().empty()) {
        std::fprintf(stderr, "marvolan-idle-bench: the services have no display\n");
        return 1;
    }
    AppModel model(real.services());
    model.start();
    if (!*model.isAccessibilityTrusted) {
        std::fprintf(stderr, "marvolan-idle-bench: the model started untrusted\n");
        return 1;
    }
    // As the shell wires it, on the main thread's connection: a change makes
    // the model read the screens again.
    const auto screenChanges = X11ScreenChangeSource::over(real.mainThreadConnection());
    if (!screenChanges) {
        std::fprintf(stderr, "marvolan-idle-bench: no RandR 1.5 screen changes\n");
        return 1;
    }
    long long screenChangesSeen = 0;
    screenChanges->setHandler([&](const ScreenChange&) {
        ++screenChangesSeen;
        model.refreshDisplayGeometry();
    });

    std::map<int, std::string> connectionOfSocket;
    for (const auto& x : real.xConnections()) {
        connectionOfSocket.emplace(xcb_get_file_descriptor(x.connection->raw()), x.name);
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    FileWatch files({QDir::homePath(), config, ApplicationPaths::configurationFolder(),
                     QFileInfo(SettingsUserDefaults::standardFilePath()).absolutePath(),
                     FolderSyncStore::standardFolder(), config + QStringLiteral("/autostart")});

    QTimer sampler;
    EventCounter events(connectionOfSocket, &sampler);
    long long awakenings = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     [&] { ++awakenings; });

    // Counters of one sample, as differences from the one before.
    std::map<std::string, std::uint64_t> lastRequests;
    std::map<Scheduler::Duration, std::uint64_t> lastFired;
    ProcessCounts lastProcess;
    const auto requests = [&] {
        std::map<std::string, std::uint64_t> counts;
        for (const auto& x : real.xConnections()) {
            counts[x.name] = x.connection->requestsSent();
        }
        return counts;
    };
    const auto startCounting = [&] {
        lastRequests = requests();
        lastFired = scheduler->firedTimers();
        lastProcess = ProcessCounts::now();
        events.take();
        files.take();
        awakenings = 0;
    };

    std::printf("%s, %d s idle after start-up, trusted; %zu monitors%s, the screens %s; "
                "watched folders:",
                desktop.windowManagerName().c_str(), seconds, screenChanges->monitors().size(),
                split ? " (one without an output)" : ", all outputs",
                screenChanges->pollsMonitors() ? "polled every second" : "not polled");
    for (const QString& folder : files.watched()) {
        std::printf(" %s", qPrintable(folder));
    }
    std::printf("\n%-8s %-28s %-34s %-26s %5s %6s %9s\n", "minute", "scheduler timers fired",
                "X requests (per connection)", "main-thread events", "files", "wakes", "syscalls");

    int sample = 0;
    long long totalFired = 0, totalOtherTimers = 0, totalFiles = 0;
    std::map<std::string, long long> totalEvents;
    std::map<std::string, std::uint64_t> totalRequests;
    const int samples = (seconds + 59) / 60;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++sample;
        std::string fired;
        for (const auto& [duration, count] : scheduler->firedTimers()) {
            const auto before = lastFired.count(duration) ? lastFired[duration] : 0;
            if (count > before) {
                const double s = std::chrono::duration<double>(duration).count();
                fired +=
                    std::to_string(count - before) + "x" + std::to_string(s).substr(0, 5) + "s ";
                totalFired += static_cast<long long>(count - before);
                if (duration != std::chrono::seconds(60)) {
                    totalOtherTimers += static_cast<long long>(count - before);
                }
            }
        }
        lastFired = scheduler->firedTimers();
        std::string sent;
        const auto now = requests();
        for (const auto& [name, count] : now) {
            // The previous count's own probe is not counted (requestsSent()).
            const std::uint64_t delta = count - lastRequests[name];
            totalRequests[name] += delta;
            sent += name.substr(0, 5) + " " + std::to_string(delta) + " ";
        }
        lastRequests = now;
        std::string handled;
        for (const auto& [what, count] : events.take()) {
            totalEvents[what] += count;
            handled += std::to_string(count) + " " + what.substr(0, 14) + "; ";
        }
        const long long fileEvents = files.take();
        totalFiles += fileEvents;
        const ProcessCounts process = ProcessCounts::now();
        std::printf("%-8d %-28s %-34s %-26s %5lld %6lld %4lld/%-4lld\n", sample,
                    fired.empty() ? "-" : fired.c_str(), sent.c_str(),
                    handled.empty() ? "-" : handled.c_str(), fileEvents, awakenings,
                    process.readCalls - lastProcess.readCalls,
                    process.writeCalls - lastProcess.writeCalls);
        std::fflush(stdout);
        lastProcess = process;
        awakenings = 0;
        if (sample >= samples) {
            QCoreApplication::quit();
        }
    });

    // Start-up's own work (the first probe, the display reading) settles
    // first; the count starts 10 s in, midway between probes.
    QTimer::singleShot(std::chrono::seconds(10), [&] {
        startCounting();
        application.installEventFilter(&events);
        sampler.start(std::chrono::seconds(60));
    });
    application.exec();
    application.removeEventFilter(&events);

    // Timers outside the scheduler (the screen-change source's poll among
    // them) reach the main thread as timer events of other receivers.
    long long mainThreadTimers = 0;
    for (const auto& [what, count] : totalEvents) {
        if (what.starts_with("timer of ") && what != "timer of QtScheduler") {
            mainThreadTimers += count;
        }
    }
    std::printf("\nover %d s: %lld scheduler timers fired (%lld other than the 60 s probe's), "
                "%lld other main-thread timers, %lld file events, %lld screen changes\n",
                samples * 60, totalFired, totalOtherTimers, mainThreadTimers, totalFiles,
                screenChangesSeen);
    for (const auto& [name, count] : totalRequests) {
        std::printf("  X connection %-14s %8llu requests\n", name.c_str(),
                    static_cast<unsigned long long>(count));
    }
    for (const auto& [what, count] : totalEvents) {
        std::printf("  %-60s %6lld\n", what.c_str(), count);
    }
    const bool quiet = totalOtherTimers == 0 && mainThreadTimers == 0 && totalFiles == 0;
    std::printf("%s\n", quiet ? "only the probe's timer woke the model"
                              : "something besides the probe woke the model");
    return quiet ? 0 : 2;
}
