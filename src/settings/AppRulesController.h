#pragma once

// The App rules page without widgets: the form (identifier, width text, two
// switches) with its save and Edit, the one-line summary of a rule, and the
// width grammar both share, so that a rule loaded into the form and saved
// unchanged is stored unchanged.

#include "core/AppRule.h"
#include "core/WindowLimit.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace marvolan {

class AppModel;

namespace AppRuleWidth {

// The largest width in points the form takes.
inline constexpr double kMaximumPoints = 1'000'000;

// The width text read as a limit, independent of the locale: "none" in any
// case; "N%" with 0 < N <= 100; "W:H" with both sides above 0; or a width in
// points above 0 and at most kMaximumPoints. Numbers are digits with an
// optional "." fraction, nothing else (no sign, grouping, exponent, hex,
// inf or nan). Anything else, and a blank text, is no limit.
std::optional<WindowLimit> parse(const std::string& text);
// The text parse() reads back as the same limit: "" for no limit, "none",
// "900.5", "50%", "16:9". Values beyond the grammar (from a synced file)
// are written all the same, in the shortest form that shows them.
std::string text(const std::optional<WindowLimit>& limit);

} // namespace AppRuleWidth

// A whole number of a double toward zero, held to the 64-bit range; 0 for nan.
long long saturatingWholeNumber(double value);

class AppRulesController {
public:
    explicit AppRulesController(AppModel& model);

    // The form.
    std::string bundleID;
    std::string maxWidth;
    bool excludeFromDeal = false;
    bool ignoreEntirely = false;

    // "Save rule" is offered only with an identifier that is not blank.
    bool canSave() const;
    void save();
    // Edit: the rule into the form.
    void load(const AppRule& rule);
    void remove(const std::string& bundleID);

    static QString summary(const AppRule& rule);

    // The model's rules, in its order.
    const std::vector<AppRule>& rules() const;

private:
    AppModel& model_;
};

} // namespace marvolan
