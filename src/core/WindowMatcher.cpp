/*
 * Decides whether a window title fits a saved rule, and converts such rules to and from JSON. The
 * decision is made in evaluate, with three outcomes, and matches reduces it to yes or no.
 */
#include "core/WindowMatcher.h"

#include "core/Text.h"

namespace marvolan {

// A time-out counts as no match here; a caller that must stop retrying a slow pattern needs
// evaluate.
bool WindowMatcher::matches(std::string_view title) const {
    return evaluate(title) == text::RegexOutcome::match;
}

text::RegexOutcome WindowMatcher::evaluate(std::string_view title) const {
    switch (kind) {
    case Kind::titleContains:
        // An empty text matches no title, not even an empty one, because an empty needle is never
        // contained.
        return text::localizedCaseInsensitiveContains(title, text) ? text::RegexOutcome::match
                                                                   : text::RegexOutcome::noMatch;
    case Kind::titlePattern:
        // The pattern goes first and the title second, the reverse of the call above. The default
        // limit of 100 milliseconds applies to each title.
        return text::regexSearch(text, title);
    case Kind::any:
        break;
    }
    return text::RegexOutcome::match;
}

bool operator==(const WindowMatcher& a, const WindowMatcher& b) {
    // The text is ignored for any, so two such matchers are equal whatever text they hold.
    return a.kind == b.kind && (a.kind == WindowMatcher::Kind::any || a.text == b.text);
}

Json toJson(const WindowMatcher& matcher) {
    switch (matcher.kind) {
    case WindowMatcher::Kind::titleContains:
        return enumObject("titleContains", Json{{"_0", matcher.text}});
    case WindowMatcher::Kind::titlePattern:
        return enumObject("titlePattern", Json{{"_0", matcher.text}});
    case WindowMatcher::Kind::any:
        break;
    }
    return enumObject("any");
}

// A pattern is not compiled while decoding, so an invalid one loads without complaint here and
// then matches no title.
WindowMatcher fromJson(const JsonValue& v, JsonTag<WindowMatcher>) {
    const std::string name = v.enumCase({"any", "titleContains", "titlePattern"}).first;
    return v.with(name, [&](const JsonValue& payload) {
        if (name == "titleContains") {
            return WindowMatcher::titleContains(payload.get<std::string>("_0"));
        }
        if (name == "titlePattern") {
            return WindowMatcher::titlePattern(payload.get<std::string>("_0"));
        }
        payload.requireObject();
        return WindowMatcher::any();
    });
}

} // namespace marvolan
