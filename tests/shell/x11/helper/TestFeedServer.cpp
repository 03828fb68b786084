// An HTTPS server on the loopback interface for the update tests: the
// certificate and key come from files made per run, the port is chosen by
// the system. It prints "listening <port>" once ready, then one line per
// event: "request <path>", "closed <path>" when a client went away during
// or after a request, and "closed-before-tls" when a client left before
// the handshake finished (it refused the certificate).
//
//   /feed.xml         an update: build 999999999, version 9.9
//   /redirect-https   a redirect to /feed.xml on this server
//   /redirect-http    a redirect to the same feed over plain http
//   /hop-N            N redirects before /feed.xml (the last one relative)
//   /loop             a redirect to itself
//   /bad-gzip         a body said to be gzip that is not
//   /dtd.xml          the update feed with a document type
//   /markup.xml       an update whose version text is markup
//   /endless          a body that never ends (at most 64 MiB, while the client reads)
//   /stall            headers never come (the connection is held 60 s at most)
//
// It ends by itself after ten minutes.
#include "LineOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>

namespace {

QByteArray feed(int port, const QByteArray& version, const QByteArray& prologue = {}) {
    return prologue +
           "<rss version=\"2.0\" xmlns:marvolan=\"https://marvolan.app/xml/update-feed\">"
           "<channel><title>Marvolan</title><item><title>Marvolan</title>"
           "<marvolan:build>999999999</marvolan:build><marvolan:version>" +
           version +
           "</marvolan:version><description>Test notes.</description>"
           "<link>https://127.0.0.1:" +
           QByteArray::number(port) + "/release</link></item></channel></rss>";
}

QByteArray response(const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void serve(QSslSocket* socket, int port) {
    auto request = std::make_shared<QByteArray>();
    auto path = std::make_shared<QString>();
    QObject::connect(socket, &QSslSocket::disconnected, socket, [socket, path] {
        say(path->isEmpty() ? QStringLiteral("closed-before-tls")
                            : QStringLiteral("closed ") + *path);
        socket->deleteLater();
    });
    QObject::connect(socket, &QSslSocket::readyRead, socket, [socket, request, path, port] {
        if (!path->isEmpty()) {
            socket->readAll();
            return;
        }
        *request += socket->readAll();
        if (!request->contains("\r\n\r\n")) {
            if (request->size() > 64 * 1024) {
                socket->abort();
            }
            return;
        }
        *path = QString::fromLatin1(request->split(' ').value(1));
        say(QStringLiteral("request ") + *path);
        const QByteArray xml = "Content-Type: application/rss+xml\r\n";
        const QByteArray base = "https://127.0.0.1:" + QByteArray::number(port);
        if (*path == QLatin1String("/feed.xml")) {
            socket->write(response("200 OK", xml, feed(port, "9.9")));
        } else if (*path == QLatin1String("/redirect-https")) {
            socket->write(response("302 Found", "Location: " + base + "/feed.xml\r\n", {}));
        } else if (*path == QLatin1String("/redirect-http")) {
            socket->write(response(
                "302 Found",
                "Location: http://127.0.0.1:" + QByteArray::number(port) + "/feed.xml\r\n", {}));
        } else if (path->startsWith(QLatin1String("/hop-"))) {
            const int left = path->mid(5).toInt();
            const QByteArray next =
                left > 1 ? base + "/hop-" + QByteArray::number(left - 1) : QByteArray("/feed.xml");
            socket->write(response("302 Found", "Location: " + next + "\r\n", {}));
        } else if (*path == QLatin1String("/loop")) {
            socket->write(response("301 Moved Permanently", "Location: " + base + "/loop\r\n", {}));
        } else if (*path == QLatin1String("/bad-gzip")) {
            socket->write(response("200 OK", xml + "Content-Encoding: gzip\r\n",
                                   "this is not gzip at all, only text"));
        } else if (*path == QLatin1String("/dtd.xml")) {
            socket->write(
                response("200 OK", xml, feed(port, "9.9", "<!DOCTYPE rss [<!ENTITY v \"9.9\">]>")));
        } else if (*path == QLatin1String("/markup.xml")) {
            socket->write(response("200 OK", xml, feed(port, "&lt;b&gt;9.9&lt;/b&gt;")));
        } else if (*path == QLatin1String("/endless")) {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: "
                          "application/rss+xml\r\n\r\n<rss><channel>");
            // More whenever the client has taken what was sent, bounded.
            auto sent = std::make_shared<qint64>(0);
            QObject::connect(
                socket, &QSslSocket::encryptedBytesWritten, socket, [socket, sent](qint64) {
                    if (socket->encryptedBytesToWrite() == 0 && *sent < 64 * 1024 * 1024) {
                        const QByteArray chunk(64 * 1024, ' ');
                        *sent += chunk.size();
                        socket->write(chunk);
                    }
                });
            socket->write(QByteArray(64 * 1024, ' '));
        } else if (*path == QLatin1String("/stall")) {
            QTimer::singleShot(60000, socket, [socket] { socket->abort(); });
        } else {
            socket->write(response("404 Not Found", {}, {}));
        }
        if (*path != QLatin1String("/endless") && *path != QLatin1String("/stall")) {
            socket->disconnectFromHost();
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int cert = arguments.indexOf(QStringLiteral("--cert"));
    const int key = arguments.indexOf(QStringLiteral("--key"));
    if (cert < 0 || key < 0) {
        std::fputs("usage: test-feed-server --cert FILE --key FILE\n", stderr);
        return 2;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readFile(arguments.value(cert + 1)), QSsl::Pem));
    tls.setPrivateKey(QSslKey(readFile(arguments.value(key + 1)), QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (tls.localCertificate().isNull() || tls.privateKey().isNull()) {
        std::fputs("test-feed-server: unreadable certificate or key\n", stderr);
        return 1;
    }
    QSslServer server;
    server.setSslConfiguration(tls);
    int port = 0;
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server, &port] {
        while (server.hasPendingConnections()) {
            if (auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection())) {
                serve(socket, port);
            }
        }
    });
    // Sockets whose handshake fails never become pending connections.
    QObject::connect(&server, &QSslServer::errorOccurred, &server,
                     [](QSslSocket* socket, QAbstractSocket::SocketError) {
                         if (!socket->isEncrypted()) {
                             say(QStringLiteral("closed-before-tls"));
                         }
                     });
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fputs("test-feed-server: cannot listen\n", stderr);
        return 1;
    }
    port = server.serverPort();
    say(QStringLiteral("listening %1").arg(port));
    QTimer::singleShot(10 * 60 * 1000, &application, &QCoreApplication::quit);
    return application.exec();
}
