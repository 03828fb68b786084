#pragma once

// Which of an application's windows a saved window-set entry is for.

#include "core/Json.h"
#include "core/Text.h"

#include <string>
#include <string_view>

namespace marvolan {

struct WindowMatcher {
    enum class Kind { any, titleContains, titlePattern };

    Kind kind = Kind::any;
    // titleContains: the text; titlePattern: the regular expression.
    std::string text;

    static WindowMatcher any() { return {}; }
    static WindowMatcher titleContains(std::string t) {
        return {Kind::titleContains, std::move(t)};
    }
    static WindowMatcher titlePattern(std::string p) { return {Kind::titlePattern, std::move(p)}; }

    // `any` always; `titleContains` by the locale's case-insensitive
    // containment; `titlePattern` when the expression finds a match anywhere
    // (case-sensitive, time-limited; one that does not compile matches nothing).
    bool matches(std::string_view title) const;
    // The same, telling a pattern that ran past its time limit apart.
    text::RegexOutcome evaluate(std::string_view title) const;

    friend bool operator==(const WindowMatcher& a, const WindowMatcher& b);
};

Json toJson(const WindowMatcher& matcher);
WindowMatcher fromJson(const JsonValue& v, JsonTag<WindowMatcher>);

} // namespace marvolan
