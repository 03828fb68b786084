#include "platform/network/HttpsFeedFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace marvolan {

// What one fetch carries while it runs.
struct HttpsFeedFetcher::Transfer {
    Completion done;
    QByteArray body;
    int redirects = 0;
    bool finished = false;
};

HttpsFeedFetcher::HttpsFeedFetcher(QList<QSslCertificate> trustedAuthorities)
    : manager_(new QNetworkAccessManager(this))
    , authorities_(std::move(trustedAuthorities)) {
    manager_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

HttpsFeedFetcher::~HttpsFeedFetcher() {
    // Nobody is told about a fetch that ends with the fetcher.
    for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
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
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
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
    auto state = std::make_shared<Transfer>();
    state->done = std::move(done);

    connect(reply, &QNetworkReply::redirected, this, [this, reply, state](const QUrl& target) {
        if (state->finished) {
            return;
        }
        if (target.scheme() != QLatin1String("https")) {
            finish(reply, *state,
                   {std::nullopt, "The update feed redirected to an address that is not "
                                  "https, and the check stopped."});
            return;
        }
        if (++state->redirects > kMaximumRedirects) {
            finish(reply, *state,
                   {std::nullopt, "The update feed redirected more than three times."});
            return;
        }
        Q_EMIT reply->redirectAllowed();
    });
    const auto tooLarge = [this, reply, state] {
        finish(reply, *state, {std::nullopt, "The update feed is larger than 1 MiB."});
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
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
        if (state->finished) {
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finish(reply, *state,
                   {std::nullopt,
                    "The update feed could not be fetched: " + reply->errorString().toStdString()});
            return;
        }
        state->body += reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (state->body.size() > kMaximumBytes) {
            finish(reply, *state, {std::nullopt, "The update feed is larger than 1 MiB."});
        } else if (status != 200) {
            finish(reply, *state,
                   {std::nullopt,
                    "The update feed answered with HTTP status " + std::to_string(status) + "."});
        } else {
            finish(reply, *state, {std::move(state->body), {}});
        }
    });
    // The whole exchange, not only a silence, is bounded.
    QTimer::singleShot(kTimeLimit, reply, [this, reply, state] {
        finish(reply, *state, {std::nullopt, "The update feed did not arrive within 15 seconds."});
    });
}

void HttpsFeedFetcher::finish(QNetworkReply* reply, Transfer& state, FeedFetchResult result) {
    if (state.finished) {
        return;
    }
    state.finished = true;
    reply->disconnect(this);
    if (reply->isRunning()) {
        reply->abort();
    }
    reply->deleteLater();
    // Told on a later turn: the caller may start another fetch at once.
    QTimer::singleShot(
        0, this, [done = std::move(state.done), result = std::move(result)] { done(result); });
}

} // namespace marvolan
