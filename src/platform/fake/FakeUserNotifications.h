#pragma once

#include "platform/UserNotifications.h"

#include <vector>

namespace marvolan {

// Records what was posted and removed; the list as a desktop would show it.
class FakeUserNotifications final : public UserNotifications {
public:
    struct Posted {
        std::string identifier;
        std::string title;
        std::string body;
    };
    std::vector<Posted> posted;  // every post, in order
    std::vector<Posted> showing; // what the list holds now
    std::vector<std::string> removed;

    void post(const std::string& identifier, const std::string& title,
              const std::string& body) override {
        posted.push_back({identifier, title, body});
        std::erase_if(showing, [&](const Posted& p) { return p.identifier == identifier; });
        showing.push_back({identifier, title, body});
    }
    void remove(const std::string& identifier) override {
        removed.push_back(identifier);
        std::erase_if(showing, [&](const Posted& p) { return p.identifier == identifier; });
    }
};

} // namespace marvolan
