// A tray host for tests: owns org.kde.StatusNotifierWatcher on the session
// bus, registers itself as the host, and lets a test drive the items that
// register. Commands on standard input, one per line; answers on standard
// output, one line each (a layout ends with "end"):
//
//   items              the registered items, "item <service>" each
//   layout             the first item's menu: "row <depth> <id> <type> <toggle> <label>"
//   details            for each row of the layout: "detail <id> <icon> <shortcut>", the
//                      icon "name", "data" or "none", the shortcut "yes" or "no"
//   click <id>         sends the menu's "clicked" event to the row
//   activate           calls the item's Activate (a left click)
//   tooltip            the item's tooltip title: "tooltip <title>"
//
// On its own it prints "registered <service>" when an item registers. With
// --serve it reads no commands and runs until it is stopped.
#include "LineOutput.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Plays both the watcher and the host of the tray protocol in one process: Watcher collects the
// bus names of items that register, and Host reads that list to know whom to call. In main the
// watcher is exported and its bus name taken before "ready" is printed; after that the program
// either only serves, or turns lines of input into Host commands. Commands that address an item
// use the first one registered and block until the answer, an error or a time limit. A menu
// arrives as nested structures, which printNode flattens into one line per visible row.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items() const { return items_; }
    // True from the start, without waiting for a call to RegisterStatusNotifierHost, since this
    // process is itself the host.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    // Qt fills the trailing QDBusMessage with the incoming call and leaves it out of the D-Bus
    // signature, so callers pass one string. A call from ":1.42" with "/some/path" is stored as
    // ":1.42"; a call with "org.example.Item" is stored as given.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item may name its bus name or only its object path.
        QString name = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        // A name that registers again keeps its single entry and its place, but is still printed
        // and signalled below.
        if (!items_.contains(name)) {
            items_.append(name);
        }
        say(QStringLiteral("registered ") + name);
        Q_EMIT StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString&) { Q_EMIT StatusNotifierHostRegistered(); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    // In order of registration, which matters because Host takes the first entry as the item to
    // drive.
    QStringList items_;
};

// Walks one (ia{sv}av) node of a dbusmenu layout.
void printNode(const QDBusArgument& argument, int depth, bool details = false) {
    int id = 0;
    QVariantMap properties;
    QVariantList children;
    argument.beginStructure();
    // The argument is a stream, so the reads must follow the signature: id, properties, then the
    // array of children.
    argument >> id >> properties;
    argument.beginArray();
    // The children are collected first so that the row itself is printed before its submenu. Each
    // is a variant holding another structure of the same shape.
    std::vector<QDBusVariant> nodes;
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        nodes.push_back(child);
    }
    argument.endArray();
    argument.endStructure();
    // Depth 0 is the menu's root, a container without a row of its own; the rows of the top level
    // have depth 1.
    if (depth > 0) {
        const QString type = properties.value(QStringLiteral("type")).toString();
        const QString label = properties.value(QStringLiteral("label")).toString();
        // Absent properties get defaults: -1 for the toggle, visible, and "standard" for the type.
        // Row 7 of the top level with only the label "Quit" prints "row 1 7 standard -1 Quit".
        const int toggle = properties.value(QStringLiteral("toggle-state"), -1).toInt();
        const bool visible = properties.value(QStringLiteral("visible"), true).toBool();
        if (visible && details) {
            // An icon name wins when a row carries both a name and data.
            const QString icon =
                properties.contains(QStringLiteral("icon-name"))   ? QStringLiteral("name")
                : properties.contains(QStringLiteral("icon-data")) ? QStringLiteral("data")
                                                                   : QStringLiteral("none");
            const bool shortcut = properties.contains(QStringLiteral("shortcut"));
            say(QStringLiteral("detail %1 %2 %3")
                    .arg(id)
                    .arg(icon, shortcut ? QStringLiteral("yes") : QStringLiteral("no")));
        } else if (visible) {
            // The label is filled in last, so a "%1" inside it is not taken for a placeholder by a
            // later arg().
            say(QStringLiteral("row %1 %2 %3 %4 %5")
                    .arg(depth)
                    .arg(id)
                    .arg(type.isEmpty() ? QStringLiteral("standard") : type)
                    .arg(toggle)
                    .arg(label));
        }
        // A hidden row hides its whole submenu too, so the children are not walked.
        if (!visible) {
            return;
        }
    }
    for (const QDBusVariant& node : nodes) {
        printNode(node.variant().value<QDBusArgument>(), depth + 1, details);
    }
}

class Host : public QObject {
public:
    explicit Host(Watcher& watcher)
        : watcher_(watcher) {}

    // Splits at the first space: "click 12" gives the verb "click" and the rest "12". A rest that
    // is not a number becomes id 0, and an empty line is answered with "unknown".
    void command(const QString& line) {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("items")) {
            for (const QString& item : watcher_.items()) {
                say(QStringLiteral("item ") + item);
            }
            say(QStringLiteral("end"));
        } else if (verb == QLatin1String("layout")) {
            layout(false);
        } else if (verb == QLatin1String("details")) {
            layout(true);
        } else if (verb == QLatin1String("click")) {
            click(rest.toInt());
        } else if (verb == QLatin1String("activate")) {
            activate();
        } else if (verb == QLatin1String("tooltip")) {
            tooltip();
        } else {
            say(QStringLiteral("unknown ") + line);
        }
    }

private:
    // Gives an empty string while nothing has registered, instead of reading past the end of the
    // list.
    QString item() const { return watcher_.items().value(0); }

    // Asks the item for its Menu property, an object path inside a variant. A failed call or a
    // value of another type gives an empty path, which layout() reports as "error no menu".
    QString menuPath() const {
        QDBusInterface properties(item(), QStringLiteral("/StatusNotifierItem"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"));
        QDBusReply<QDBusVariant> reply =
            properties.call(QStringLiteral("Get"), QStringLiteral("org.kde.StatusNotifierItem"),
                            QStringLiteral("Menu"));
        return reply.isValid() ? reply.value().variant().value<QDBusObjectPath>().path()
                               : QString();
    }

    void layout(bool details) {
        const QString path = menuPath();
        if (path.isEmpty()) {
            say(QStringLiteral("error no menu"));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            item(), path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        // Parent 0 is the root, -1 asks for all levels, and the empty list asks for all
        // properties.
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        // The answer is a revision followed by the root node, hence the two arguments and at(1)
        // below. On failure the error line is the whole answer: "end" follows only a layout that
        // was printed.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
            say(QStringLiteral("error ") + reply.errorMessage());
            return;
        }
        printNode(reply.arguments().at(1).value<QDBusArgument>(), 0, details);
        say(QStringLiteral("end"));
    }

    void click(int id) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            item(), menuPath(), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        // The event's data is an unused 0, but the signature wants a variant there. The cast
        // matters as well: the time must travel as an unsigned 32-bit number, while Qt returns 64
        // bits.
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
             << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
        QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        // Printed once the call is over, whether it ended in a reply, an error or the limit of
        // five seconds.
        say(QStringLiteral("clicked"));
    }

    // ToolTip is (s a(iiay) s s): icon name, pixmaps, title, text.
    void tooltip() {
        QDBusInterface properties(item(), QStringLiteral("/StatusNotifierItem"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"));
        QDBusReply<QDBusVariant> reply =
            properties.call(QStringLiteral("Get"), QStringLiteral("org.kde.StatusNotifierItem"),
                            QStringLiteral("ToolTip"));
        if (!reply.isValid()) {
            say(QStringLiteral("error ") + reply.error().message());
            return;
        }
        const QDBusArgument argument = reply.value().variant().value<QDBusArgument>();
        QString icon;
        QString title;
        argument.beginStructure();
        argument >> icon;
        argument.beginArray();
        // The pixmaps are read only to move the stream past them; the title comes after the array.
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            argument.beginStructure();
            argument >> width >> height >> bytes;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title;
        argument.endStructure();
        say(QStringLiteral("tooltip ") + title);
    }

    void activate() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            item(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        // Activate takes a screen position, x then y; a fixed point serves here.
        call << 10 << 10;
        QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        say(QStringLiteral("activated"));
    }

    // Not owned. The watcher must outlive the host, so main declares it first.
    Watcher& watcher_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    // The object goes on the bus before the name, so a client that sees the name appear finds the
    // object already there. If the export fails the name is not requested, and both failures give
    // the same line.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        say(QStringLiteral("error the watcher's name is taken"));
        return 1;
    }
    say(QStringLiteral("ready"));
    // In this mode standard input is never touched, so it may be closed or empty.
    if (application.arguments().contains(QStringLiteral("--serve"))) {
        return application.exec();
    }
    Host host(watcher);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        std::string line;
        // End of input ends the program, so a test can stop it by closing the pipe.
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        host.command(QString::fromStdString(line).trimmed());
    });
    return application.exec();
}

#include "TestTrayHost.moc"
