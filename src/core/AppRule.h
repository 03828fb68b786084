#pragma once

// Per-application behaviour: the user's rules and the built-in compatibility
// list that applies without any configuration.

#include "core/GridNode.h"
#include "core/Json.h"
#include "core/WindowLimit.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolan {

// The user's rule for one application, matched by exact bundle identifier.
struct AppRule {
    std::string bundleID;
    std::optional<CellPath> defaultCell; // stored, not used by any operation
    std::optional<WindowLimit> maxWidth; // nothing: the built-in or class default applies
    bool excludeFromDeal = false;
    bool ignoreEntirely = false;
    std::optional<std::string> preferredDisplayName; // stored, not used by any operation

    friend bool operator==(const AppRule&, const AppRule&) = default;
};

Json toJson(const AppRule& rule);
AppRule fromJson(const JsonValue& v, JsonTag<AppRule>);

namespace BuiltInAppRules {

// Identifier prefixes of applications that refuse safe resizing and are left
// alone: the desktop's own identifiers first, then their Linux forms (Java
// applications on X11 take their WM_CLASS from the main class, dots as dashes).
const std::vector<std::string>& ignoredBundlePrefixes();

// True when the identifier starts with any ignored prefix (case-sensitive).
bool shouldIgnore(std::string_view bundleIdentifier);

// The built-in width cap of well-known browsers, terminals, file managers and
// word processors; nothing for any other application.
std::optional<WindowLimit> defaultMaxWidth(std::string_view bundleIdentifier);

} // namespace BuiltInAppRules

} // namespace marvolan
