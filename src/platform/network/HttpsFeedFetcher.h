#pragma once

#include "platform/FeedFetcher.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>

#include <chrono>
#include <cstdint>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace marvolan {

// The feed over HTTPS alone: the server's certificate verified (against the
// system's authorities, or only those of a given file), at most three
// redirects and each to https, at most 1 MiB, and 15 s for the whole
// exchange. Anything else ends the fetch with a sentence that says why.
class HttpsFeedFetcher final : public QObject, public FeedFetcher {
public:
    static constexpr qint64 kMaximumBytes = 1024 * 1024;
    static constexpr int kMaximumRedirects = 3;
    static constexpr std::chrono::milliseconds kTimeLimit{15000};

    // An empty list trusts the system's authorities.
    explicit HttpsFeedFetcher(QList<QSslCertificate> trustedAuthorities = {});
    ~HttpsFeedFetcher() override;

    void fetch(const QUrl& url, Completion done) override;

    // The certificates of a PEM file; empty when it holds none.
    static QList<QSslCertificate> authoritiesFromFile(const QString& path);

private:
    struct Transfer;
    // One hop of the fetch: the address given or one redirected to.
    void request(const QUrl& url, const std::shared_ptr<Transfer>& state);
    void answered(QNetworkReply* reply, const std::shared_ptr<Transfer>& state);
    void finish(Transfer& state, FeedFetchResult result);

    QNetworkAccessManager* manager_;
    QList<QSslCertificate> authorities_;
};

} // namespace marvolan
