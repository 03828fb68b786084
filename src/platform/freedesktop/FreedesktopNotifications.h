#pragma once

#include "platform/UserNotifications.h"

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marvolan {

// Text for a notification body: with the server's body-markup capability the
// body is read as markup, so '&', '<' and '>' become entities; without it the
// text goes as it is.
std::string notificationBodyText(const std::string& plainText, bool serverReadsMarkup);

// The desktop's notification list over org.freedesktop.Notifications on the
// session bus. The server's id for each identifier is kept so that a new post
// replaces the old notification and a removal closes it. Every call is
// asynchronous; without a server nothing is shown and nothing waits. What the
// server can do is asked once for each owner of its name.
// Closing reports are taken only from the current owner of the server's
// name, so another client cannot make the program forget its notification.
class FreedesktopNotifications final : public QObject, public UserNotifications {
    Q_OBJECT
public:
    FreedesktopNotifications(QDBusConnection bus, QString applicationName, QString desktopEntry);
    ~FreedesktopNotifications() override;

    void post(const std::string& identifier, const std::string& title,
              const std::string& body) override;
    void remove(const std::string& identifier) override;

private Q_SLOTS:
    void notificationClosed(uint id, uint reason);

private:
    void serverChanged(const QString& newOwner);
    void askCapabilities();
    void notify(const std::string& identifier, std::uint64_t generation, const QString& title,
                const std::string& body, bool markup);
    void close(uint id);

    struct Entry {
        uint id = 0;                  // 0 while the server has not answered
        std::uint64_t generation = 0; // each post and removal moves it on
    };
    QDBusConnection bus_;
    QString applicationName_;
    QString desktopEntry_;
    std::map<std::string, Entry> entries_;

    // Moves on each time the server's name changes hands: an answer to a
    // question asked before then may be the old server's.
    std::uint64_t owner_ = 0;
    // Whether the current owner reads bodies as markup, once it has said.
    std::optional<bool> readsMarkup_;
    // The owner that a question still on its way was put to.
    std::optional<std::uint64_t> askedOwner_;
    struct Waiting {
        std::string identifier;
        std::uint64_t generation = 0;
        QString title;
        std::string body;
    };
    std::vector<Waiting> waiting_; // posts held until the owner has said
};

} // namespace marvolan
