/*
 * Passes logind's wake announcements on to one handler. The constructor connects a receiver
 * object's slot to the bus signal, the slot calls whichever handler is set at that moment, and the
 * destructor drops the connection again if there was one.
 */
#include "platform/freedesktop/LogindSleepSource.h"

#include "core/MarvolanLog.h"

#include <QObject>

namespace marvolan {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

} // namespace

// A QObject of its own, so that the source itself need not be one to have a slot. Declared in a
// .cpp file, it needs the .moc include at the end.
class LogindSleepReceiver final : public QObject {
    Q_OBJECT
public:
    SleepSource::Handler handler;

public slots:
    // The argument is true before sleep and false after it. A wake that comes while no handler is
    // set is dropped, not kept for later.
    void prepareForSleep(bool starting) {
        if (!starting && handler) {
            handler();
        }
    }
};

LogindSleepSource::LogindSleepSource(QDBusConnection bus)
    : bus_(std::move(bus))
    , receiver_(std::make_unique<LogindSleepReceiver>()) {
    // Naming the service makes the bus library accept the signal only from
    // the name's current owner.
    listening_ = bus_.isConnected() && bus_.connect(kService, kPath, kInterface, kSignal,
                                                    receiver_.get(), SLOT(prepareForSleep(bool)));
    if (!listening_) {
        MarvolanLog::info("No system bus with logind: waking from sleep will not be noticed",
                          MarvolanLogCategory::layout);
    }
}

LogindSleepSource::~LogindSleepSource() {
    if (listening_) {
        bus_.disconnect(kService, kPath, kInterface, kSignal, receiver_.get(),
                        SLOT(prepareForSleep(bool)));
    }
}

void LogindSleepSource::setWakeHandler(Handler handler) {
    receiver_->handler = std::move(handler);
}

} // namespace marvolan

#include "LogindSleepSource.moc"
