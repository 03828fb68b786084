/*
 * Queues each fetch with its completion and runs none until a test calls answer, which completes
 * them oldest first; requested keeps the URLs even after they are answered.
 */
#pragma once

#include "platform/FeedFetcher.h"

#include <deque>
#include <utility>
#include <vector>

namespace marvolan {

// Holds each request until the test answers it.
class FakeFeedFetcher final : public FeedFetcher {
public:
    struct Request {
        QUrl url;
        Completion done;
    };
    std::deque<Request> pending;
    std::vector<QUrl> requested;

    void fetch(const QUrl& url, Completion done) override {
        requested.push_back(url);
        pending.push_back({url, std::move(done)});
    }
    // Answers the oldest request; false when none waits.
    bool answer(FeedFetchResult result) {
        if (pending.empty()) {
            return false;
        }
        // Taken off the queue before its completion runs, so a completion that calls fetch again
        // only appends behind the requests still waiting.
        Request request = std::move(pending.front());
        pending.pop_front();
        request.done(std::move(result));
        return true;
    }
    bool answerBody(const QByteArray& body) { return answer({body, {}}); }
    bool answerError(const std::string& error) { return answer({std::nullopt, error}); }
};

} // namespace marvolan
