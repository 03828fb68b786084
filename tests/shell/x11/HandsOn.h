/*
 * Drives the running program from outside: xdotool moves the pointer and presses keys, while
 * ProgramUi walks the program's accessibility tree to learn which objects show and where. A click
 * by name runs through the whole chain: the tree is searched until the name shows, the object's
 * rectangle is asked for over D-Bus, and xdotool clicks its middle. Names, states, roles and
 * children come through AtspiClient; rectangles use a second connection that ProgramUi opens and
 * closes itself.
 */
#pragma once

// The running program driven as a person drives it: the pointer moved and
// clicked with xdotool at the places assistive technology reports for the
// program's widgets, keys pressed, held and released, the wheel turned.

#include "SettingsWindowSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QRect>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marvolan::testing {

// Success is a result of 0 from the run, so callers can chain steps with && and stop at the first
// that fails.
inline bool xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments) == 0;
}

inline bool pointAt(QPoint at) {
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

inline bool clickAt(QPoint at) {
    return pointAt(at) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The string goes to xdotool as one argument: a single key such as Escape, or one chord such as
// ctrl+z.
inline bool typeKeys(const QString& keys) {
    return xdotool({QStringLiteral("key"), keys});
}

// Notches of the wheel where the pointer is: down (towards the page's end)
// or up.
inline bool turnWheel(int notches) {
    // X11 reports the wheel as buttons, 5 for down and 4 for up: turnWheel(3) clicks button 5
    // three times, 30 ms apart, and turnWheel(-1) clicks button 4 once.
    return xdotool({QStringLiteral("click"), QStringLiteral("--repeat"),
                    QString::number(std::abs(notches)), QStringLiteral("--delay"),
                    QStringLiteral("30"), notches > 0 ? QStringLiteral("5") : QStringLiteral("4")});
}

// The objects of a program as assistive technology finds them: only those
// showing now, so a hidden page or a closed dialog never answers.
class ProgramUi {
public:
    static constexpr AtspiClient::Timeout kCallTimeout = SettingsWindowSession::kCallTimeout;

    explicit ProgramUi(qint64 pid)
        : pid_(pid) {
        connectForExtents();
    }
    ~ProgramUi() {
        // Qt closes a connection only when no handle refers to it any more, so the member lets go
        // of it before the name is disconnected.
        bus_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name_);
    }
    // A copy would carry the same connection name, and its destructor would disconnect the
    // original.
    ProgramUi(const ProgramUi&) = delete;
    ProgramUi& operator=(const ProgramUi&) = delete;

    std::vector<AtspiObject> showing(const std::function<bool(const std::string&)>& match,
                                     std::optional<AtspiRole> role = std::nullopt) const {
        const auto root = client_.application(pid_, kCallTimeout);
        return root.ok() ? showingBelow(root.value, match, role) : std::vector<AtspiObject>{};
    }
    // The same below one object.
    std::vector<AtspiObject> showingBelow(const AtspiObject& below,
                                          const std::function<bool(const std::string&)>& match,
                                          std::optional<AtspiRole> role = std::nullopt) const {
        // Breadth first, so matches nearer the start come earlier. The starting object itself is
        // neither tested nor returned. After 6000 objects, hidden ones included, the walk ends
        // with what it has found.
        std::vector<AtspiObject> found;
        std::deque<std::pair<AtspiObject, int>> queue{{below, 0}};
        std::size_t visited = 0;
        while (!queue.empty() && visited++ < 6000) {
            auto [object, depth] = queue.front();
            queue.pop_front();
            if (depth > 0) {
                const auto shown = client_.hasState(object, AtspiState::showing, kCallTimeout);
                // Skipping here also leaves out the children: nothing below a hidden object, or
                // one whose state can't be read, is visited.
                if (!shown.ok() || !shown.value) {
                    continue;
                }
                const auto name = client_.name(object, kCallTimeout);
                // The role costs another call, so it is asked only of objects whose name already
                // matches.
                if (name.ok() && match(name.value) &&
                    (!role || client_.role(object, kCallTimeout).value ==
                                  static_cast<std::uint32_t>(*role))) {
                    found.push_back(object);
                }
            }
            // Objects 24 levels down are still tested but not opened, which bounds the walk even
            // if the tree loops.
            if (depth < 24) {
                for (const AtspiObject& child : client_.children(object, kCallTimeout).value) {
                    queue.emplace_back(child, depth + 1);
                }
            }
        }
        return found;
    }
    // The object's own children of that name, showing or not (the parts a
    // widget draws itself report no state).
    std::vector<AtspiObject>
    partsNamed(const AtspiObject& parent,
               const std::function<bool(const std::string&)>& match) const {
        std::vector<AtspiObject> found;
        for (const AtspiObject& child : client_.children(parent, kCallTimeout).value) {
            if (match(client_.name(child, kCallTimeout).value)) {
                found.push_back(child);
            }
        }
        return found;
    }
    std::optional<AtspiObject> find(const std::string& name,
                                    std::optional<AtspiRole> role = std::nullopt) const {
        // The whole name must match, case included; of several matches the shallowest wins.
        const auto all = showing([&](const std::string& n) { return n == name; }, role);
        return all.empty() ? std::nullopt : std::optional(all.front());
    }
    // Once it shows.
    std::optional<AtspiObject> await(const std::string& name,
                                     std::optional<AtspiRole> role = std::nullopt) const {
        std::optional<AtspiObject> found;
        // The result of the wait is not needed: if the name never shows, the last search has left
        // found empty.
        waitUntil([&] {
            found = find(name, role);
            return found.has_value();
        });
        return found;
    }
    // Looks once, without waiting.
    bool shows(const std::string& name) const { return find(name).has_value(); }

    // Where the object is on the screen, in root pixels.
    QRect extents(const AtspiObject& object) const {
        // Failures give a null rectangle, whose center() is still a point, so check isEmpty()
        // before pointing at it.
        if (!bus_.isConnected()) {
            return {};
        }
        auto call = QDBusMessage::createMethodCall(object.service, object.path,
                                                   QStringLiteral("org.a11y.atspi.Component"),
                                                   QStringLiteral("GetExtents"));
        // Unsigned because GetExtents takes a uint32; a plain 0 would be sent as an int32.
        call << 0u; // screen coordinates
        const QDBusMessage reply = bus_.call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        // QRect's right edge is inclusive: x 100 and width 50 give right() 149 and a centre at
        // 124.
        return QRect(x, y, width, height);
    }
    std::optional<QPoint> centreOf(const std::string& name,
                                   std::optional<AtspiRole> role = std::nullopt) const {
        const auto object = await(name, role);
        if (!object) {
            return std::nullopt;
        }
        const QRect box = extents(*object);
        return box.isEmpty() ? std::nullopt : std::optional(box.center());
    }
    // A click at the middle of the showing object of that name.
    bool click(const std::string& name, std::optional<AtspiRole> role = std::nullopt) const {
        const auto centre = centreOf(name, role);
        return centre && clickAt(*centre);
    }
    bool enabled(const AtspiObject& object) const {
        return client_.enabled(object, kCallTimeout).value;
    }
    std::string text(const AtspiObject& object) const {
        return client_.text(object, kCallTimeout).value;
    }
    const AtspiClient& client() const { return client_; }

private:
    void connectForExtents() {
        // Accessibility has a bus of its own. The environment's address goes first; otherwise the
        // session bus is asked for it. With no address bus_ stays unconnected and extents()
        // returns null rectangles.
        QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
        if (address.isEmpty()) {
            const auto request = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusMessage reply = QDBusConnection::sessionBus().call(request);
            address = reply.arguments().value(0).toString();
        }
        if (!address.isEmpty()) {
            bus_ = QDBusConnection::connectToBus(address, name_);
        }
    }

    qint64 pid_;
    AtspiClient client_;
    // Qt keeps connections by name across the process; the object's address in hex keeps two
    // living ProgramUi apart. Declared before bus_ and set before the constructor's body connects
    // under it.
    QString name_ = QStringLiteral("hands-on-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    QDBusConnection bus_{QString()};
};

} // namespace marvolan::testing
