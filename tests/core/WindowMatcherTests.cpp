/*
 * Checks a rule that accepts or rejects a window by its title: any title, a text contained in it,
 * or a regular expression found in it. A pattern that is broken or takes too long counts as no
 * match. The rule is stored as a JSON object whose one known key names its kind.
 */
#include "core/WindowMatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace marvolan {
namespace {

// The kinds differ on case: the text "inbox" finds "Inbox – Mail", but the pattern ^inbox does
// not. An empty text matches nothing, so it cannot stand in for any().
TEST(WindowMatcher, MatchTable) {
    const struct {
        WindowMatcher matcher;
        const char* title;
        bool matches;
    } cases[] = {
        {WindowMatcher::any(), "", true},
        {WindowMatcher::titleContains("inbox"), "Inbox – Mail", true},
        {WindowMatcher::titleContains("MAIL"), "Inbox – Mail", true},
        {WindowMatcher::titleContains("straße"), "STRASSE 12", true},
        {WindowMatcher::titleContains("Outbox"), "Inbox – Mail", false},
        {WindowMatcher::titleContains(""), "Inbox – Mail", false},
        {WindowMatcher::titlePattern("^Inbox"), "Inbox – Mail", true},
        {WindowMatcher::titlePattern("^inbox"), "Inbox – Mail", false},
        {WindowMatcher::titlePattern("Mail$"), "Inbox – Mail", true},
        {WindowMatcher::titlePattern("["), "[", false}, // does not compile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matcher.text + " / " + c.title);
        EXPECT_EQ(c.matcher.matches(c.title), c.matches);
    }
}

TEST(WindowMatcher, PathologicalPatternGivesUpInsteadOfHanging) {
    // Exponential backtracking: without the search's time limit this would
    // run for far longer than the test's time-out.
    const auto matcher = WindowMatcher::titlePattern("^(a+)+$");
    // No time limit is passed here, so matches must bring its own; 64 letters can be split in 2^63
    // ways before the ! defeats them all.
    EXPECT_FALSE(matcher.matches(std::string(64, 'a') + "!"));
}

TEST(WindowMatcher, Equality) {
    EXPECT_EQ(WindowMatcher::any(), WindowMatcher::any());
    EXPECT_EQ(WindowMatcher::titleContains("a"), WindowMatcher::titleContains("a"));
    EXPECT_NE(WindowMatcher::titleContains("a"), WindowMatcher::titlePattern("a"));
    // Equality is exact although matching ignores case: these two accept the same titles and still
    // count as different rules.
    EXPECT_NE(WindowMatcher::titleContains("a"), WindowMatcher::titleContains("A"));
}

// The unknown key "note" is skipped, but two known keys are refused. The payload must be an object
// even for "any", so an empty array fails.
TEST(WindowMatcher, JsonForms) {
    const struct {
        const char* json;
        std::optional<WindowMatcher> expected;
    } cases[] = {
        {R"({"any":{}})", WindowMatcher::any()},
        {R"({"titleContains":{"_0":"Inbox"}})", WindowMatcher::titleContains("Inbox")},
        {R"({"titlePattern":{"_0":"^a"},"note":1})", WindowMatcher::titlePattern("^a")},
        {R"({"titleContains":{"_0":"x"},"any":{}})", std::nullopt},
        {R"({"titleContains":{}})", std::nullopt},
        {R"({"any":[]})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (!c.expected) {
            EXPECT_THROW(decodeJson<WindowMatcher>(c.json), DecodingError);
            continue;
        }
        const auto decoded = decodeJson<WindowMatcher>(c.json);
        EXPECT_EQ(decoded, *c.expected);
        // Compared as values and not as text, since the input may hold keys such as "note" that
        // are no part of the rule.
        EXPECT_EQ(decodeJson<WindowMatcher>(writeCompact(toJson(decoded))), decoded);
    }
    // The table already fails if this input decodes, so only the reason is left to check here.
    try {
        decodeJson<WindowMatcher>(R"({"titleContains":{"_0":"x"},"any":{}})");
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.reason(), kInvalidEnumKeyCount);
    }
}

} // namespace
} // namespace marvolan
