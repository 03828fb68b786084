#pragma once

// Starting the application when the user logs in. Its Linux form is an XDG
// autostart entry.

#include <stdexcept>
#include <string>

namespace marvolan {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginItemStatus status() const = 0;
    // Each throws LoginItemError, whose what() is the sentence shown to the user.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

} // namespace marvolan
