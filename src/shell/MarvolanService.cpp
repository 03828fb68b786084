/*
 * Runs the router's actions and the two callbacks directly inside the slots that D-Bus or this
 * process calls. The slots ask permitted() first, which compares the sender's user id with this
 * process's own and has already sent the error when it says no. An action or callback that is not
 * set makes the call do nothing and still return normally. The router is held by reference, so it
 * must outlive the service.
 */
#include "shell/MarvolanService.h"

#include "core/MarvolanLog.h"
#include "shell/MarvolanURL.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

namespace marvolan {

std::optional<uid_t> BusPeerCredentials::uidOf(const QDBusConnection& bus, const QString& sender) {
    // Successful answers alone are remembered; a failed lookup is asked again at the next call.
    if (const auto known = known_.find(sender); known != known_.end()) {
        return known->second;
    }
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon) {
        return std::nullopt;
    }
    const auto reply = daemon->serviceUid(sender);
    if (!reply.isValid()) {
        return std::nullopt;
    }
    if (known_.size() >= kRememberedPeers) {
        known_.clear(); // every command-line start is a new peer
    }
    known_.emplace(sender, reply.value());
    return reply.value();
}

MarvolanService::MarvolanService(const MarvolanActionRouter& router,
                                 std::unique_ptr<PeerCredentials> peers, QObject* parent)
    : QObject(parent)
    , router_(router)
    , peers_(std::move(peers)) {}

bool MarvolanService::exportOn(QDBusConnection bus) {
    // These flags make a slot added to the class callable from the bus, so it needs its own
    // permitted() call.
    return bus.registerObject(QString::fromLatin1(kObjectPath), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors);
}

bool MarvolanService::permitted() {
    // Asked first because connection() and message() mean something only during a D-Bus call.
    if (!calledFromDBus()) {
        return true; // this process's own call
    }
    // Without a credentials object, or when the bus gives no user id, the call is refused.
    const auto uid = peers_ ? peers_->uidOf(connection(), message().service()) : std::nullopt;
    if (uid && *uid == ::getuid()) {
        return true;
    }
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("Marvolan takes commands only from its own user."));
    return false;
}

void MarvolanService::Deal() {
    if (permitted() && router_.dealAction) {
        router_.dealAction();
    }
}

void MarvolanService::NextGrid() {
    if (permitted() && router_.nextGridAction) {
        router_.nextGridAction();
    }
}

void MarvolanService::Undo() {
    if (permitted() && router_.undoAction) {
        router_.undoAction();
    }
}

void MarvolanService::ApplyLayout(const QString& name) {
    if (!permitted()) {
        return;
    }
    if (name.isEmpty()) {
        if (calledFromDBus()) {
            sendErrorReply(QString::fromLatin1(kLayoutNameRequiredError),
                           QString::fromUtf8(kLayoutNameRequiredText));
        } else {
            MarvolanLog::error(kLayoutNameRequiredText, MarvolanLogCategory::layout);
        }
        return;
    }
    // The limit counts UTF-8 bytes, not QString's units: 2000 euro signs take 6000 bytes and are
    // refused.
    const std::string layoutName = name.toStdString();
    if (layoutName.size() > kMaximumArgumentBytes) {
        // No saved set has such a name, and the model would carry it into its
        // message, the menu and the log.
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::InvalidArgs, QString::fromUtf8(kLayoutNameTooLongText));
        } else {
            MarvolanLog::error(kLayoutNameTooLongText, MarvolanLogCategory::layout);
        }
        return;
    }
    if (router_.layoutAction) {
        router_.layoutAction(layoutName);
    }
}

void MarvolanService::Open(const QStringList& arguments) {
    if (!permitted() || !onOpen) {
        return;
    }
    // Passed on unclassified and in order; an empty list still reaches onOpen.
    std::vector<std::string> opened;
    opened.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments) {
        opened.push_back(argument.toStdString());
    }
    onOpen(opened);
}

void MarvolanService::Activate() {
    if (permitted() && onActivate) {
        onActivate();
    }
}

} // namespace marvolan
