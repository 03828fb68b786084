#pragma once

// Programs a shell test starts and drives from outside, each stopped by its
// own process id when the test ends.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvolan::testing {

// Polls a condition until it holds; the limit only guards against hangs.
inline bool waitUntil(const std::function<bool()>& condition, int limitMilliseconds = 30000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMilliseconds) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// Runs a program to its end; its standard output.
inline QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The environment of the programs a test starts.
inline QProcessEnvironment programEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's keyboard library reads past a keymap name's end, which the
    // strict string checks take for a fault of the program.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("halt_on_error=1:abort_on_error=1:detect_leaks=0"));
    return environment;
}

// Stops the session's window manager and waits until its check window is gone.
inline bool stopWindowManager() {
    const QByteArray manager = qgetenv("MARVOLAN_TEST_WM_PID");
    const QString check =
        output(QStringLiteral("xprop"),
               {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .section(QStringLiteral("window id # "), 1)
            .trimmed();
    if (manager.isEmpty() || check.isEmpty()) {
        return false;
    }
    ::kill(static_cast<pid_t>(manager.toLongLong()), SIGTERM);
    return waitUntil([&] {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), check}) != 0;
    });
}

// icewm's task bar and fluxbox's tool bar are XEmbed trays of their own:
// under them the icon never goes to a tray a test starts or stops.
inline bool managerBringsATray() {
    const QByteArray manager = qgetenv("MARVOLAN_TEST_WM");
    return manager == "icewm" || manager == "fluxbox";
}
#define MARVOLAN_SKIP_IF_THE_MANAGER_BRINGS_A_TRAY()                                               \
    if (::marvolan::testing::managerBringsATray())                                                 \
    GTEST_SKIP() << "the window manager's own panel is the system tray"

// xdotool's lines. A search walks the whole window tree, anyone's windows,
// and dies of an X error, its findings unprinted, when a window goes between
// the listing and the look at it (seen under fluxbox while a chord is held):
// no answer, so it is asked again.
inline QStringList xdotoolLines(const QStringList& arguments) {
    for (int attempt = 0;; ++attempt) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(30000);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const bool treeChanged =
            arguments.value(0) == QStringLiteral("search") &&
            process.readAllStandardError().contains("X Error of failed request");
        if (!treeChanged || attempt == 20) {
            return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
    }
}

// The visible windows of an X class.
inline QStringList windowsOfClass(const QString& windowClass) {
    return xdotoolLines({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--class"), windowClass});
}

// This program's visible windows.
inline QStringList visibleMarvolanWindows() {
    return windowsOfClass(QStringLiteral("marvolan"));
}

// The windows with exactly this title that are mapped now.
inline QStringList visibleWindowIds(const QString& title) {
    return xdotoolLines({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
}

// Visible windows with exactly this title, at least this wide.
inline int visibleWindows(const QString& title, int minimumWidth = 0) {
    const QStringList ids = visibleWindowIds(title);
    int count = 0;
    for (const QString& id : ids) {
        const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto at = info.indexOf(QStringLiteral("Width: "));
        const int width = at < 0 ? 0 : info.mid(at + 7).section(QLatin1Char('\n'), 0, 0).toInt();
        count += width >= minimumWidth;
    }
    return count;
}

// The first visible window with exactly this title, once one is there;
// empty when none comes within the limit.
inline QString visibleWindowTitled(const QString& title) {
    QString window;
    waitUntil([&] {
        window = visibleWindowIds(title).value(0);
        return !window.isEmpty();
    });
    return window;
}

// A started program, killed when dropped unless it has ended.
class Started {
public:
    // `settings`: "NAME=value" entries added to the test's environment.
    Started(const QString& program, const QStringList& arguments = {},
            const QStringList& settings = {}) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment environment = programEnvironment();
        for (const QString& setting : settings) {
            environment.insert(setting.section(QLatin1Char('='), 0, 0),
                               setting.section(QLatin1Char('='), 1));
        }
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        process_.waitForStarted(30000);
    }
    ~Started() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    qint64 pid() const { return process_.processId(); }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // The exit status once it has ended normally, within the limit.
    std::optional<int> exitCode(int limitMilliseconds = 30000) {
        if (!process_.waitForFinished(limitMilliseconds) ||
            process_.exitStatus() != QProcess::NormalExit) {
            return std::nullopt;
        }
        return process_.exitCode();
    }
    void write(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(5000);
    }
    // The next line of standard output, or nothing within the limit.
    std::optional<QString> readLine(int limitMilliseconds = 30000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!process_.canReadLine()) {
            const auto left = limitMilliseconds - elapsed.elapsed();
            if (left <= 0 || !process_.waitForReadyRead(static_cast<int>(left))) {
                if (!process_.canReadLine()) {
                    return std::nullopt;
                }
            }
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QString standardError() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
};

// One row of a tray menu as the test host reads it.
struct TrayRow {
    int depth = 0;
    int id = 0;
    QString type;
    int toggle = -1;
    QString label;
};

// The test's tray host: a StatusNotifierWatcher with a registered host.
class TrayHost {
public:
    TrayHost()
        : process_(QStringLiteral(MARVOLAN_TEST_TRAY_HOST_PROGRAM)) {
        ready_ = process_.readLine() == QStringLiteral("ready");
    }
    bool isReady() const { return ready_; }
    // Waits for an item to register; its service name.
    std::optional<QString> waitForItem() {
        while (auto line = process_.readLine()) {
            if (line->startsWith(QStringLiteral("registered "))) {
                return line->mid(11);
            }
        }
        return std::nullopt;
    }
    std::vector<TrayRow> layout() {
        process_.write(QStringLiteral("layout"));
        std::vector<TrayRow> rows;
        while (auto line = process_.readLine()) {
            if (*line == QStringLiteral("end") || line->startsWith(QStringLiteral("error"))) {
                break;
            }
            if (!line->startsWith(QStringLiteral("row "))) {
                continue;
            }
            const QStringList parts = line->split(QLatin1Char(' '));
            TrayRow row;
            row.depth = parts.value(1).toInt();
            row.id = parts.value(2).toInt();
            row.type = parts.value(3);
            row.toggle = parts.value(4).toInt();
            row.label = line->section(QLatin1Char(' '), 5);
            rows.push_back(row);
        }
        return rows;
    }
    // Per row id: how its icon is exported ("name", "data", "none") and
    // whether a shortcut is.
    std::map<int, std::pair<QString, bool>> details() {
        process_.write(QStringLiteral("details"));
        std::map<int, std::pair<QString, bool>> rows;
        while (auto line = process_.readLine()) {
            if (*line == QStringLiteral("end") || line->startsWith(QStringLiteral("error"))) {
                break;
            }
            const QStringList parts = line->split(QLatin1Char(' '));
            if (parts.size() == 4 && parts[0] == QStringLiteral("detail")) {
                rows[parts[1].toInt()] = {parts[2], parts[3] == QStringLiteral("yes")};
            }
        }
        return rows;
    }
    void click(int id) {
        process_.write(QStringLiteral("click %1").arg(id));
        process_.readLine();
    }
    // The item's tooltip title.
    std::optional<QString> tooltip() {
        process_.write(QStringLiteral("tooltip"));
        while (auto line = process_.readLine()) {
            if (line->startsWith(QStringLiteral("tooltip "))) {
                return line->mid(8);
            }
            if (line->startsWith(QStringLiteral("error"))) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    Started process_;
    bool ready_ = false;
};

inline std::vector<TrayRow> topRows(const std::vector<TrayRow>& rows) {
    std::vector<TrayRow> top;
    for (const auto& row : rows) {
        if (row.depth == 1) {
            top.push_back(row);
        }
    }
    return top;
}

// The rows below the top row with that label.
inline std::vector<TrayRow> childrenOf(const std::vector<TrayRow>& rows, const QString& label) {
    std::vector<TrayRow> children;
    bool inside = false;
    for (const auto& row : rows) {
        if (row.depth == 1) {
            inside = row.label == label;
        } else if (inside && row.depth == 2) {
            children.push_back(row);
        }
    }
    return children;
}

inline std::optional<TrayRow> rowLabelled(const std::vector<TrayRow>& rows, const QString& label) {
    for (const auto& row : rows) {
        if (row.label == label) {
            return row;
        }
    }
    return std::nullopt;
}

// ---- The session's files and other programs' windows ------------------------

// Marvolan's configuration folder in the session's private configuration home.
inline QString configurationFolder() {
    const QString folder =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/app.marvolan.Marvolan");
    QDir().mkpath(folder);
    return folder;
}

inline bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Launched after this, the program opens no welcome window.
inline bool completeOnboarding() {
    return writeFile(configurationFolder() + QStringLiteral("/preferences.json"),
                     R"({"onboarding.completed": {"bool": true}})");
}

// The top-left corner of a window's frame as the user sees it, root pixels:
// its client's corner less the frame the manager reports around it.
inline QPoint visibleCorner(const QString& window) {
    const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto field = [&](const QString& label) {
        const auto at = info.indexOf(label);
        return at < 0 ? -1 : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).toInt();
    };
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList extents =
        output(QStringLiteral("xprop"),
               {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")})
            .section(QLatin1Char('='), 1)
            .split(QLatin1Char(','));
    const int left = extents.size() == 4 ? extents[0].trimmed().toInt() : 0;
    const int top = extents.size() == 4 ? extents[2].trimmed().toInt() : 0;
    return QPoint(field(QStringLiteral("Absolute upper-left X:")) - left,
                  field(QStringLiteral("Absolute upper-left Y:")) - top);
}

// A terminal of its own WM_CLASS, so that it is named by it.
struct Terminal {
    explicit Terminal(const QString& name, const QString& geometry = QStringLiteral("80x24+20+200"))
        : name(name)
        , process(QStringLiteral("xterm"), {QStringLiteral("-name"), name, QStringLiteral("-class"),
                                            name, QStringLiteral("-geometry"), geometry}) {}
    // Its window once mapped; empty until then.
    QString window() {
        if (id.isEmpty()) {
            waitUntil([&] {
                const QStringList ids = xdotoolLines(
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--classname"), QLatin1Char('^') + name + QLatin1Char('$')});
                id = ids.value(0);
                return !id.isEmpty();
            });
        }
        return id;
    }
    // Where the window is now, root pixels.
    QRect frame() {
        const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window()});
        const auto field = [&](const QString& label) {
            const auto at = info.indexOf(label);
            return at < 0 ? -1
                          : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).toInt();
        };
        return QRect(field(QStringLiteral("Absolute upper-left X:")),
                     field(QStringLiteral("Absolute upper-left Y:")),
                     field(QStringLiteral("Width:")), field(QStringLiteral("Height:")));
    }
    void activate() {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window()});
    }

    QString name;
    Started process;
    QString id;
};

inline std::vector<QRect> framesOf(const std::vector<std::unique_ptr<Terminal>>& terminals) {
    std::vector<QRect> frames;
    for (const auto& terminal : terminals) {
        frames.push_back(terminal->frame());
    }
    return frames;
}

inline std::string describe(const std::vector<QRect>& frames) {
    std::string text;
    for (const QRect& f : frames) {
        text += std::to_string(f.x()) + "," + std::to_string(f.y()) + " " +
                std::to_string(f.width()) + "x" + std::to_string(f.height()) + "; ";
    }
    return text;
}

// ---- The program on the session bus ----------------------------------------

inline const QString kService = QStringLiteral("app.marvolan.Marvolan");
inline const QString kPath = QStringLiteral("/app/marvolan/Marvolan");

struct Outcome {
    int status = -1; // -1: did not end normally within the limit
    QString out;
    QString error;
};

// Runs a program to its end, in `folder` when one is given, with these
// changes to the environment ("NAME=value" sets, "NAME" removes); a program
// still running after the limit counts as hung.
inline Outcome runFully(const QString& program, const QStringList& arguments,
                        const QString& folder = {}, const QStringList& environmentChanges = {},
                        int limitMilliseconds = 30000) {
    QProcess process;
    QProcessEnvironment environment = programEnvironment();
    for (const QString& change : environmentChanges) {
        if (change.contains(QLatin1Char('='))) {
            environment.insert(change.section(QLatin1Char('='), 0, 0),
                               change.section(QLatin1Char('='), 1));
        } else {
            environment.remove(change);
        }
    }
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForFinished(limitMilliseconds) ||
        process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(5000);
        return outcome;
    }
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.error = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// A method of the program's object, or of the bus itself (NameHasOwner).
inline Outcome gdbusCall(const QString& method, const QStringList& arguments = {}) {
    const bool ofTheBus = method.startsWith(QStringLiteral("org.freedesktop.DBus.NameHasOwner"));
    QStringList all{QStringLiteral("call"),
                    QStringLiteral("--session"),
                    QStringLiteral("--dest"),
                    ofTheBus ? QStringLiteral("org.freedesktop.DBus") : kService,
                    QStringLiteral("--object-path"),
                    ofTheBus ? QStringLiteral("/org/freedesktop/DBus") : kPath,
                    QStringLiteral("--method"),
                    method};
    all += arguments;
    return runFully(QStringLiteral("gdbus"), all);
}

// A property of the test builds' Testing interface, as gdbus prints it.
inline QString testingProperty(const QString& name) {
    return gdbusCall(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                     {QStringLiteral("app.marvolan.Marvolan.Testing"), name})
        .out.trimmed();
}

// Marvolan started beside a tray host of the test's own; ready once its menu
// is served, by when the launch has run to its end.
struct Running {
    explicit Running(const QStringList& settings = {})
        : marvolan(QStringLiteral(MARVOLAN_PROGRAM), {}, settings) {
        ready = host.isReady() && host.waitForItem().has_value() && waitUntil([&] {
                    return rowLabelled(host.layout(), QStringLiteral("Deal windows")).has_value();
                });
    }
    TrayHost host;
    Started marvolan;
    bool ready = false;
};

// Marvolan's visible windows that the manager does not manage (its panels).
inline QStringList unmanagedMarvolanWindows() {
    QStringList result;
    for (const QString& id : visibleMarvolanWindows()) {
        const QString info =
            output(QStringLiteral("xwininfo"), {QStringLiteral("-all"), QStringLiteral("-id"), id});
        if (info.contains(QStringLiteral("Override Redirect State: yes"))) {
            result.push_back(id);
        }
    }
    return result;
}

inline QString lastActionMessage() {
    return testingProperty(QStringLiteral("LastActionMessage"));
}

// The program, started and answering on the bus.
inline bool answers() {
    return waitUntil(
        [] { return gdbusCall(QStringLiteral("org.freedesktop.DBus.Peer.Ping")).status == 0; });
}

} // namespace marvolan::testing
