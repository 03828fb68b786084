#pragma once

// Notifications shown to the user in the desktop's notification list, each
// under an identifier of the program's own: posting again under the same
// identifier replaces the earlier one, removing withdraws it. Neither
// reports failure: without a notification service nothing is shown.

#include <string>

namespace marvolan {

class UserNotifications {
public:
    virtual ~UserNotifications() = default;
    // Title and body are plain text.
    virtual void post(const std::string& identifier, const std::string& title,
                      const std::string& body) = 0;
    virtual void remove(const std::string& identifier) = 0;
};

} // namespace marvolan
