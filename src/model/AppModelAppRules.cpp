// The user's per-application rules: saving one (added, or replacing the rule
// of the same application in place) and removing one.

#include "core/Text.h"
#include "model/AppModel.h"

#include <algorithm>

namespace marvolan {

// Edits the published rule list first and then calls persistConfiguration, which copies that list
// into the configuration document, so a change made after that call would miss the save. A rule is
// found by exact comparison of its bundle ID, and saving trims the ID beforehand; a blank one only
// sets a message.
void AppModel::saveAppRule(const std::string& bundleID, std::optional<WindowLimit> maxWidth,
                           bool excludeFromDeal, bool ignoreEntirely) {
    const std::string trimmed = text::trimmedWhitespaceAndNewlines(bundleID);
    if (trimmed.empty()) {
        lastActionMessage = "Enter an app bundle identifier";
        return;
    }
    AppRule rule;
    rule.bundleID = trimmed;
    rule.maxWidth = std::move(maxWidth);
    rule.excludeFromDeal = excludeFromDeal;
    rule.ignoreEntirely = ignoreEntirely;

    const auto& rules = *appRules;
    const auto existing = std::find_if(rules.begin(), rules.end(), [&](const AppRule& candidate) {
        return candidate.bundleID == trimmed;
    });
    if (existing != rules.end()) {
        // An index carries the position over to the mutable list that modify hands out, since the
        // const iterator cannot be assigned through.
        const auto index = static_cast<std::size_t>(existing - rules.begin());
        appRules.modify([&](std::vector<AppRule>& list) { list[index] = std::move(rule); });
    } else {
        appRules.modify([&](std::vector<AppRule>& list) { list.push_back(std::move(rule)); });
        // Only an addition needs sorting: a replacement has the same ID and so keeps its place.
        appRules.modify([](std::vector<AppRule>& list) {
            std::stable_sort(list.begin(), list.end(), [](const AppRule& a, const AppRule& b) {
                return text::localizedStandardCompare(a.bundleID, b.bundleID) < 0;
            });
        });
    }
    persistConfiguration();
    lastActionMessage = "Saved rule for " + trimmed;
}

void AppModel::removeAppRule(const std::string& bundleID) {
    appRules.modify([&](std::vector<AppRule>& list) {
        std::erase_if(list, [&](const AppRule& rule) { return rule.bundleID == bundleID; });
    });
    // This runs even when no rule matched, so the document is stamped and saved either way.
    persistConfiguration();
    lastActionMessage = "Removed rule for " + bundleID;
}

} // namespace marvolan
