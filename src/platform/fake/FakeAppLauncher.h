#pragma once

#include "platform/AppLauncher.h"

#include <map>

namespace marvolan {

// Installed applications given by a test; launches are recorded, and fail
// with the error a test sets for an identifier.
class FakeAppLauncher final : public AppLauncher {
public:
    void install(LaunchableApplication application, LaunchError failure = std::nullopt) {
        const std::string identifier = application.identifier;
        installed_[identifier] = {std::move(application), std::move(failure)};
    }
    std::optional<LaunchableApplication> application(std::string_view identifier) const override {
        const auto found = installed_.find(std::string(identifier));
        if (found == installed_.end()) {
            return std::nullopt;
        }
        return found->second.application;
    }
    LaunchError launch(const LaunchableApplication& application) override {
        launched_.push_back(application.identifier);
        const auto found = installed_.find(application.identifier);
        return found == installed_.end() ? LaunchError("not installed") : found->second.failure;
    }
    // Identifiers in the order they were launched.
    const std::vector<std::string>& launched() const { return launched_; }

private:
    struct Installed {
        LaunchableApplication application;
        LaunchError failure;
    };
    std::map<std::string, Installed> installed_;
    std::vector<std::string> launched_;
};

} // namespace marvolan
