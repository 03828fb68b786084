/*
 * Talks to the desktop's file manager over D-Bus: one call asks it to show a file, the other finds
 * out whether such a service is running or could be started. Revealing never blocks on a reply,
 * while the availability check waits for the bus daemon.
 */
#include "platform/freedesktop/FileManagerViewer.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace marvolan {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
// The bus daemon answers at once; a stuck one must not hold the window up.
constexpr int kBusTimeoutMilliseconds = 250;

QDBusMessage busCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

FileManagerViewer::FileManagerViewer(QDBusConnection bus)
    : bus_(std::move(bus)) {}

void FileManagerViewer::reveal(const std::string& absolutePath) {
    if (!bus_.isConnected() || absolutePath.empty()) {
        return;
    }
    // A file URI, so that blanks and other characters of the path reach the
    // file manager as the same path.
    const QString uri =
        QUrl::fromLocalFile(QString::fromStdString(absolutePath)).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup notification id; the id is left empty.
    call << QStringList{uri} << QString();
    bus_.asyncCall(call);
}

} // namespace marvolan

namespace marvolan {

// Asks for a running owner first and for a startable service only if there is none or that call
// failed. Both calls block, so the worst case is about 500 ms, twice the timeout.
bool FileManagerViewer::isAvailable() const {
    if (!bus_.isConnected()) {
        return false;
    }
    QDBusMessage owner = busCall(QStringLiteral("NameHasOwner"));
    owner << kService;
    const QDBusMessage owned = bus_.call(owner, QDBus::Block, kBusTimeoutMilliseconds);
    // A timeout or bus error arrives as a message of another type, so the type is checked before
    // the arguments are read.
    if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
        owned.arguments().constFirst().toBool()) {
        return true;
    }
    const QDBusMessage activatable = bus_.call(busCall(QStringLiteral("ListActivatableNames")),
                                               QDBus::Block, kBusTimeoutMilliseconds);
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
           activatable.arguments().constFirst().toStringList().contains(kService);
}

} // namespace marvolan
