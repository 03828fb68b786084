/*
 * Starts a private run of the menu test program and holds it ready for accessibility tests. The
 * constructor works in steps, temporary folder, bus, process, menu bar, and the first step that
 * fails leaves its reason in problem_, which the suite checks before each test. Pressed items come
 * back through a file in the temporary folder, which the child process writes and pressedItems
 * reads. The destructor undoes the steps in reverse order.
 */
#include "atspi/MenuAppSession.h"

#include "platform/atspi/AtspiClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace marvolan::testing {

namespace {

// Asks politely first and kills only after five seconds without an exit, so the worst case blocks
// for about ten seconds. A null or finished process is left alone.
void stop(QProcess* process) {
    if (process == nullptr || process->state() == QProcess::NotRunning) {
        return;
    }
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once even with a zero limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

MenuAppSession::MenuAppSession() {
    if (!directory_.isValid()) {
        problem_ = "no temporary folder";
    } else if (bus_ = std::make_unique<AccessibilityBus>(); !bus_->isReady()) {
        problem_ = "no accessibility bus launcher in the session";
    } else if (!startApplication()) {
        problem_ = "the menu application did not start";
    } else {
        // The result can be dropped because a failed wait has already filled problem_.
        waitForMenuBar();
    }
}

bool MenuAppSession::waitForMenuBar() {
    const AtspiClient client;
    // Keeps this value when the client has no connection, since the && then skips the polling
    // altogether.
    AtspiError last = AtspiError::noBus;
    const bool found = client.isConnected() && waitUntil([&] {
                           const auto application = client.application(processIdentifier());
                           last = application.error;
                           if (!application.ok()) {
                               return false;
                           }
                           const auto bar = client.menuBar(application.value);
                           last = bar.error;
                           return bar.ok() && bar.value;
                       });
    if (!found) {
        problem_ = "the menu bar never appeared on the accessibility bus (connected " +
                   std::to_string(client.isConnected()) + ", last error " +
                   std::to_string(static_cast<int>(last)) + ", application " +
                   (application_->state() == QProcess::Running ? "running" : "gone") + ")";
    }
    return found;
}

MenuAppSession::~MenuAppSession() {
    // The application goes first, while the bus it is registered on still exists.
    stop(application_.get());
    bus_.reset();
}

bool MenuAppSession::startApplication() {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    application_ = std::make_unique<QProcess>();
    application_->setProcessEnvironment(environment);
    application_->setProgram(QStringLiteral(MARVOLAN_MENU_APP));
    application_->setArguments({QStringLiteral("--marker"), directory_.filePath("pressed")});
    application_->setProcessChannelMode(QProcess::ForwardedChannels);
    application_->start();
    return application_->waitForStarted(5000);
}

std::int64_t MenuAppSession::processIdentifier() const {
    return application_ ? application_->processId() : 0;
}

QStringList MenuAppSession::pressedItems() const {
    QFile file(directory_.filePath("pressed"));
    // Until the first item is pressed there is no file, which counts as an empty list.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace marvolan::testing
