#pragma once

// Fetches one small document over HTTPS: the update feed. The real one
// refuses everything but verified HTTPS and bounds size and time; a test
// hands in answers of its own.

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

namespace marvolan {

struct FeedFetchResult {
    std::optional<QByteArray> body; // the document, when it arrived whole
    std::string error;              // a sentence for the log and the window, else empty
};

class FeedFetcher {
public:
    using Completion = std::function<void(FeedFetchResult)>;
    virtual ~FeedFetcher() = default;
    // `done` is called once, later, on the calling thread's event loop; never
    // after the fetcher is destroyed.
    virtual void fetch(const QUrl& url, Completion done) = 0;
};

} // namespace marvolan
