#pragma once

// The program's D-Bus object, /app/marvolan/Marvolan on the session bus:
// the four commands of scripts and desktop actions through the action
// router, and what a second start hands over. It is exported only once the
// router is set, so that no call is answered before it can act; a caller
// that comes earlier finds no object and tries again. Every method answers
// after its work has returned. Only processes of this user may call it.

#include "shell/ActionRouter.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace marvolan {

// Which user a bus peer runs as.
class PeerCredentials {
public:
    virtual ~PeerCredentials() = default;
    // Nothing when the bus cannot say.
    virtual std::optional<uid_t> uidOf(const QDBusConnection& bus, const QString& sender) = 0;
};

// Asks the bus daemon, once per connection: unique names are never reused.
class BusPeerCredentials final : public PeerCredentials {
public:
    std::optional<uid_t> uidOf(const QDBusConnection& bus, const QString& sender) override;

private:
    static constexpr std::size_t kRememberedPeers = 256;
    std::map<QString, uid_t> known_;
};

class MarvolanService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.marvolan.Marvolan")
public:
    static constexpr const char* kServiceName = "app.marvolan.Marvolan";
    static constexpr const char* kObjectPath = "/app/marvolan/Marvolan";
    static constexpr const char* kLayoutNameRequiredError =
        "app.marvolan.Marvolan.Error.LayoutNameRequired";
    static constexpr const char* kLayoutNameRequiredText = "A saved layout name is required.";
    static constexpr const char* kLayoutNameTooLongText =
        "A layout name longer than 4 KiB is refused.";

    MarvolanService(const MarvolanActionRouter& router, std::unique_ptr<PeerCredentials> peers,
                    QObject* parent = nullptr);

    // Opened URLs and files (absolute paths, URIs), in order.
    std::function<void(const std::vector<std::string>&)> onOpen;
    std::function<void()> onActivate;

    // Exports the object with the adaptors it has been given.
    bool exportOn(QDBusConnection bus);

public Q_SLOTS:
    void Deal();
    void NextGrid();
    void Undo();
    void ApplyLayout(const QString& name);
    void Open(const QStringList& arguments);
    void Activate();

private:
    // False, with the error sent, when a D-Bus caller runs as another user.
    bool permitted();

    const MarvolanActionRouter& router_;
    std::unique_ptr<PeerCredentials> peers_;
};

} // namespace marvolan
