#include "platform/freedesktop/FileManagerViewer.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace marvolan {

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
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    bus_.asyncCall(call);
}

} // namespace marvolan
