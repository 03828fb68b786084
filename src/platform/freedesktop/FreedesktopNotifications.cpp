#include "platform/freedesktop/FreedesktopNotifications.h"

#include "core/MarvolanLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <utility>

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
    auto* watcher =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                serverChanged(newOwner);
            });
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::post(const std::string& identifier, const std::string& title,
                                    const std::string& body) {
    if (!bus_.isConnected()) {
        return;
    }
    Entry& entry = entries_[identifier];
    const std::uint64_t generation = ++entry.generation;
    const QString summary = QString::fromStdString(title);
    // Whether the body is read as markup decides how it is written.
    if (readsMarkup_) {
        notify(identifier, generation, summary, body, *readsMarkup_);
        return;
    }
    // An earlier post of the same notification that still waits is replaced.
    std::erase_if(waiting_, [&](const Waiting& post) { return post.identifier == identifier; });
    waiting_.push_back({identifier, generation, summary, body});
    askCapabilities();
}

void FreedesktopNotifications::serverChanged(const QString& newOwner) {
    // A new server knows none of the old one's ids, and may read bodies
    // otherwise: it is asked at once, so that the next post need not wait.
    // Posts that wait go to it: a server started on demand takes the name
    // while the first post's question is on its way.
    for (auto& [identifier, entry] : entries_) {
        entry.id = 0;
    }
    ++owner_;
    readsMarkup_.reset();
    if (!newOwner.isEmpty() || !waiting_.empty()) {
        askCapabilities();
    }
}

void FreedesktopNotifications::askCapabilities() {
    if (askedOwner_ == owner_) {
        return; // the answer is on its way
    }
    askedOwner_ = owner_;
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(serverCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asked = owner_](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (asked != owner_) {
                    return; // the new owner is asked on its own
                }
                askedOwner_.reset();
                QDBusPendingReply<QStringList> reply = *call;
                std::vector<Waiting> posts = std::exchange(waiting_, {});
                if (reply.isError()) {
                    MarvolanLog::info("No notification server answered: " +
                                          reply.error().message().toStdString(),
                                      MarvolanLogCategory::update);
                    return;
                }
                readsMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
                for (const Waiting& post : posts) {
                    notify(post.identifier, post.generation, post.title, post.body, *readsMarkup_);
                }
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
            [this, identifier, generation, owner = owner_](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                if (owner != owner_) {
                    return; // the id is a server's that has given up the name since
                }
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
