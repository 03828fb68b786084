/*
 * Fetches a feed with one or more GET requests and gives the caller either its bytes or a sentence
 * about the failure. fetch() makes a shared Transfer, request() sends one hop, and answered()
 * either sends the next hop through request() or ends the fetch. The size checks, the time limit
 * and answered() meet in finish(), where the first to come decides the result and later ones find
 * the finished flag set. The result is handed over from the event loop, never inside fetch().
 */
#include "platform/network/HttpsFeedFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace marvolan {

// What one fetch carries while it runs, across its redirects.
struct HttpsFeedFetcher::Transfer {
    Completion done;
    QPointer<QNetworkReply> reply; // the hop under way
    QByteArray body;
    int redirects = 0;
    bool finished = false;
};

namespace {

constexpr const char* kTooLarge = "The update feed is larger than 1 MiB.";

// Other 3xx codes, such as 304, are not followed: answered() reports them by number, as it does a
// redirect without a Location.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Qt leaves the reason out of some of its decompression errors.
std::string fetchError(QNetworkReply* reply) {
    QString text = reply->errorString().trimmed();
    if (text.startsWith(QLatin1String("Decompression failed"))) {
        // Takes all that follows the first colon: “Decompression failed: bad data” gives “bad
        // data”, and a text without a colon gives no reason.
        const QString reason = text.section(QLatin1Char(':'), 1).trimmed();
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed();
        text = QStringLiteral("its content, sent compressed as “%1”, could not be decompressed")
                   .arg(encoding.isEmpty() ? QStringLiteral("unknown")
                                           : QString::fromLatin1(encoding.left(40)));
        if (!reason.isEmpty()) {
            text += QStringLiteral(" (%1)").arg(reason);
        }
    }
    return "The update feed could not be fetched: " + text.toStdString();
}

} // namespace

HttpsFeedFetcher::HttpsFeedFetcher(QList<QSslCertificate> trustedAuthorities)
    : manager_(new QNetworkAccessManager(this))
    , authorities_(std::move(trustedAuthorities)) {
    // Redirects are followed here, not by Qt: Qt 6.4 fails on them with these
    // request settings, and each hop is checked before it is taken.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpsFeedFetcher::~HttpsFeedFetcher() {
    // Nobody is told about a fetch that ends with the fetcher.
    for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
        // abort() emits finished, so the connections go first, or answered() would run on an
        // object being destroyed. Results already queued with this object as their context are
        // dropped with it.
        reply->disconnect(this);
        reply->abort();
    }
}

QList<QSslCertificate> HttpsFeedFetcher::authoritiesFromFile(const QString& path) {
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

void HttpsFeedFetcher::fetch(const QUrl& url, Completion done) {
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done({std::nullopt, "The update feed's address is not an https address."});
        });
        return;
    }
    auto state = std::make_shared<Transfer>();
    state->done = std::move(done);
    request(url, state);
    // The whole exchange, redirects included, not only a silence, is bounded.
    QTimer::singleShot(kTimeLimit, this, [this, state] {
        // The timer is not stopped when a fetch ends sooner; it keeps the Transfer alive until it
        // fires, and finish() then returns at once.
        finish(*state, {std::nullopt, "The update feed did not arrive within 15 seconds."});
    });
}

void HttpsFeedFetcher::request(const QUrl& url, const std::shared_ptr<Transfer>& state) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(kTimeLimit.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/rss+xml, application/xml;q=0.9, */*;q=0.1");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!authorities_.isEmpty()) {
        tls.setCaCertificates(authorities_);
    }
    request.setSslConfiguration(tls);

    QNetworkReply* reply = manager_->get(request);
    reply->setReadBufferSize(64 * 1024);
    state->reply = reply;
    // The body of a redirect must not stand before the feed that the next hop brings.
    state->body.clear();

    const auto tooLarge = [this, state] { finish(*state, {std::nullopt, kTooLarge}); };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses by the announced length without waiting for the body: 1,048,576 bytes pass,
        // 1,048,577 do not. Without the header, the count of received bytes decides.
        if (length.isValid() && length.toLongLong() > kMaximumBytes) {
            tooLarge();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, state, tooLarge] {
        if (state->finished) {
            return;
        }
        state->body += reply->readAll();
        if (state->body.size() > kMaximumBytes) {
            tooLarge();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, state] {
        if (!state->finished) {
            answered(reply, state);
        }
    });
}

void HttpsFeedFetcher::answered(QNetworkReply* reply, const std::shared_ptr<Transfer>& state) {
    if (reply->error() != QNetworkReply::NoError) {
        finish(*state, {std::nullopt, fetchError(reply)});
        return;
    }
    state->body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location").trimmed();
    if (isRedirect(status) && !location.isEmpty()) {
        // A relative Location such as “/b.xml” takes the scheme and host of this hop, while one
        // that names http is refused below.
        const QUrl target =
            reply->url().resolved(QUrl(QString::fromUtf8(location), QUrl::StrictMode));
        if (!target.isValid() || target.scheme() != QLatin1String("https") ||
            target.host().isEmpty()) {
            finish(*state, {std::nullopt, "The update feed redirected to an address that is not "
                                          "https, and the check stopped."});
            return;
        }
        // The count is raised before the test: three redirects bring it to 3 and are taken, the
        // fourth makes it 4 and ends the fetch.
        if (++state->redirects > kMaximumRedirects) {
            finish(*state, {std::nullopt, "The update feed redirected more than three times."});
            return;
        }
        // The old reply is cut off before the next hop uses the same Transfer. It is deleted later
        // because its finished signal is still being handled.
        reply->disconnect(this);
        reply->deleteLater();
        request(target, state);
        return;
    }
    if (state->body.size() > kMaximumBytes) {
        finish(*state, {std::nullopt, kTooLarge});
    } else if (status != 200) {
        finish(*state, {std::nullopt, "The update feed answered with HTTP status " +
                                          std::to_string(status) + "."});
    } else {
        finish(*state, {std::move(state->body), {}});
    }
}

void HttpsFeedFetcher::finish(Transfer& state, FeedFetchResult result) {
    if (state.finished) {
        return;
    }
    state.finished = true;
    // Disconnected before abort(), which emits finished and would lead back into answered(). When
    // answered() is the caller, the reply has ended and needs no abort.
    if (QNetworkReply* reply = state.reply) {
        reply->disconnect(this);
        if (reply->isRunning()) {
            reply->abort();
        }
        reply->deleteLater();
    }
    // Told on a later turn: the caller may start another fetch at once.
    QTimer::singleShot(
        0, this, [done = std::move(state.done), result = std::move(result)] { done(result); });
}

} // namespace marvolan
