#include "platform/freedesktop/FreedesktopNotifications.h"

#include "core/MarvolanLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

namespace marvolan {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage serverCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

std::string notificationBodyText(const std::string& plainText, bool serverReadsMarkup) {
    if (!serverReadsMarkup) {
        return plainText;
    }
    std::string escaped;
    escaped.reserve(plainText.size());
    for (const char c : plainText) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString applicationName,
                                                   QString desktopEntry)
    : bus_(std::move(bus))
    , applicationName_(std::move(applicationName))
    , desktopEntry_(std::move(desktopEntry)) {
    if (!bus_.isConnected()) {
        return;
    }
    // Naming the service makes the bus library deliver only signals sent by
    // the name's current owner.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
    // A new server knows none of the old one's ids.
    auto* watcher =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { entries_.clear(); });
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::post(const std::string& identifier, const std::string& title,
                                    const std::string& body) {
    if (!bus_.isConnected()) {
        return;
    }
    Entry& entry = entries_[identifier];
    const std::uint64_t generation = ++entry.generation;
    // Whether the body is read as markup decides how it is written.
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(serverCall(QStringLiteral("GetCapabilities"))), this);
    const QString summary = QString::fromStdString(title);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier, generation, summary, body](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                QDBusPendingReply<QStringList> reply = *call;
                if (reply.isError()) {
                    MarvolanLog::info("No notification server answered: " +
                                          reply.error().message().toStdString(),
                                      MarvolanLogCategory::update);
                    return;
                }
                const bool markup = reply.value().contains(QStringLiteral("body-markup"));
                notify(identifier, generation, summary, body, markup);
            });
}

void FreedesktopNotifications::notify(const std::string& identifier, std::uint64_t generation,
                                      const QString& title, const std::string& body, bool markup) {
    const auto found = entries_.find(identifier);
    if (found == entries_.end() || found->second.generation != generation) {
        return; // removed or posted again meanwhile
    }
    QDBusMessage call = serverCall(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    call << applicationName_ << found->second.id << QString() << title
         << QString::fromStdString(notificationBodyText(body, markup)) << QStringList() << hints
         << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier, generation](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                QDBusPendingReply<uint> reply = *answer;
                if (reply.isError()) {
                    MarvolanLog::info("The notification was not shown: " +
                                          reply.error().message().toStdString(),
                                      MarvolanLogCategory::update);
                    return;
                }
                const auto entry = entries_.find(identifier);
                if (entry == entries_.end() || entry->second.generation != generation) {
                    close(reply.value()); // withdrawn while it was being shown
                    return;
                }
                entry->second.id = reply.value();
            });
}

void FreedesktopNotifications::remove(const std::string& identifier) {
    const auto found = entries_.find(identifier);
    if (found == entries_.end()) {
        return;
    }
    const uint id = found->second.id;
    // A post still on its way is closed as soon as its id arrives.
    found->second = Entry{0, found->second.generation + 1};
    if (id != 0) {
        close(id);
    }
}

void FreedesktopNotifications::close(uint id) {
    QDBusMessage call = serverCall(QStringLiteral("CloseNotification"));
    call << id;
    bus_.asyncCall(call);
}

void FreedesktopNotifications::notificationClosed(uint id, uint) {
    for (auto& [identifier, entry] : entries_) {
        if (entry.id == id) {
            entry.id = 0;
        }
    }
}

} // namespace marvolan
