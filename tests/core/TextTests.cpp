/*
 * Pins the text helpers that match, order and clean up strings, mostly with tables of inputs and
 * expected results. Comparisons ignore case and weigh digit runs as numbers, while normalisation
 * reduces a name to its lowered letters. Regular expression searches report a broken or runaway
 * pattern as a result the caller can read, and malformed UTF-8 has a fixed outcome wherever a row
 * feeds it in.
 */
#include "core/Text.h"

#include <gtest/gtest.h>

#include <chrono>

namespace marvolan {
namespace {

// Needs full case folding, not a lowering of single characters: ß folds to ss, which is how
// STRASSE contains straße. An empty needle counts as not contained, unlike the empty pattern in
// RegularExpressions, which matches.
TEST(Text, CaseInsensitiveContainment) {
    struct {
        const char* haystack;
        const char* needle;
        bool contained;
    } cases[] = {
        {"Project Plan — Draft", "plan", true},
        {"RÉSUMÉ.docx", "résumé", true},
        {"STRASSE", "straße", true},
        {"Terminal", "", false},
        {"Terminal", "terminals", false},
        {"Mail", "mail ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::localizedCaseInsensitiveContains(c.haystack, c.needle), c.contained)
            << c.haystack << " / " << c.needle;
    }
    EXPECT_EQ(text::localizedCaseInsensitiveCompare("Alpha", "alpha"), 0);
    // Plain byte order would put "Beta" first, since 'B' is 0x42 and 'a' is 0x61.
    EXPECT_LT(text::localizedCaseInsensitiveCompare("alpha", "Beta"), 0);
}

// App9 comes before App10 because 9 < 10; a comparison by character would reverse them, as '1' is
// less than '9'.
TEST(Text, StandardOrderComparesRunsOfDigitsByValue) {
    struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"org.example.App9", "org.example.App10", -1},
        {"org.example.App10", "org.example.App9", 1},
        {"app2.tool", "app10.tool", -1},
        {"com.b", "com.a", 1},
        {"same", "same", 0},
    };
    for (const auto& c : cases) {
        const int result = text::localizedStandardCompare(c.a, c.b);
        // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1
        // first: a result of 7 gives 1 - 0 = 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// Digits, spaces and punctuation all go, so names that differ only in those become equal: "LG HDR
// 4K (1)" and the same name with (2) both give "lghdrk". A name without letters gives an empty
// string.
TEST(Text, DisplayNameNormalisation) {
    struct {
        const char* name;
        const char* normalized;
    } cases[] = {
        {"DELL U2723QE", "delluqe"},
        {"LG HDR 4K (1)", "lghdrk"},
        {"Écran Intégré", "écranintégré"},
        {"E\u0301cran", "e\u0301cran"}, // a combining accent stays with its letter
        {"Монитор 27", "монитор"},
        {"液晶 モニター", "液晶モニター"},
        {"", ""},
        {"123 - _", ""},
        {"LEFT", "left"},
        {"Dell\r\nU2723\tQE~x", "delluqex"},
        {"ASCII then \u00c9", "asciithen\u00e9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::normalizedDisplayName(c.name), c.normalized) << c.name;
    }
    // Every ASCII character: only the letters stay, lowered.
    std::string ascii;
    for (int ch = 1; ch < 128; ++ch) {
        ascii.push_back(static_cast<char>(ch));
    }
    // Capitals come before small letters in ASCII, so the 127 characters leave the alphabet twice.
    EXPECT_EQ(text::normalizedDisplayName(ascii),
              "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
}

TEST(Text, RegularExpressions) {
    struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"Plan", "Project Plan", true}, // anywhere, not anchored
        {"^Plan", "Project Plan", false},
        {"(?i)plan$", "Project PLAN", true},
        {"\\d{4}-\\d{2}", "Report 2026-12", true},
        {"[unclosed", "[unclosed", false}, // does not compile: no match
        {"", "anything", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::regexMatches(c.pattern, c.text), c.matches) << c.pattern;
    }
    // regexMatches gives false both for a broken pattern and for a plain miss, so telling them
    // apart takes this separate check.
    EXPECT_FALSE(text::isValidRegex("(a"));
    EXPECT_TRUE(text::isValidRegex("a+"));
    // The literal is split in two because a hex escape takes in every hex digit that follows, and
    // 'a' is one.
    EXPECT_FALSE(text::regexMatches("a", "\xFF"
                                         "a"))
        << "invalid UTF-8 is no match";
}

TEST(Text, PathologicalPatternGivesUpAsNoMatch) {
    const std::string title(40, 'a');
    // Catastrophic backtracking: without a limit this runs for ages.
    const auto start = std::chrono::steady_clock::now();
    // The final ! defeats each attempt, and 40 letters can be divided between the inner and the
    // outer + in 2^39 ways.
    EXPECT_FALSE(text::regexMatches("^(a+)+$", title + "!", std::chrono::milliseconds(50)));
    // Loose bound against a hang only; the limit itself is ICU's.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The search says why it found nothing.
    EXPECT_EQ(text::regexSearch("^(a+)+$", title + "!", std::chrono::milliseconds(50)),
              text::RegexOutcome::timedOut);
    EXPECT_EQ(text::regexSearch("b", title), text::RegexOutcome::noMatch);
    // A pattern that does not compile is reported as noMatch too, not as an outcome of its own.
    EXPECT_EQ(text::regexSearch("(", title), text::RegexOutcome::noMatch);
    EXPECT_EQ(text::regexSearch("a{3}", title), text::RegexOutcome::match);
}

TEST(Text, SanitizedUtf8) {
    EXPECT_EQ(text::sanitizedUtf8("ok"), "ok");
    // The invalid byte is replaced by U+FFFD, which is EF BF BD in UTF-8, and the text around it
    // stays.
    EXPECT_EQ(text::sanitizedUtf8("a\xFF"
                                  "b"),
              "a\xEF\xBF\xBD"
              "b");
    // The limit counts bytes: two é take 4, a limit of 3 falls inside the second, and the result
    // stops after 2.
    EXPECT_EQ(text::sanitizedUtf8("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9") << "never splits a character";
}

TEST(Text, TrimmingWhiteSpaceAndLineBreaks) {
    struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  Open  ", "Open"},
        {"Save\n", "Save"},
        {"\t\r\n\v\f Find \u0085", "Find"},
        {"\u00A0\u2003Wide\u2028\u2029\u3000",
         "Wide"},                     // no-break, em, line, paragraph, ideographic
        {"Save  As", "Save  As"},     // inner white space stays
        {"\u200BZero", "\u200BZero"}, // a zero-width space is not a separator
        {" \n ", ""},
        {"", ""},
        {" a\xFF ", "a\xFF"}, // invalid bytes are kept, never cut through
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trimmedWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
    }
}

} // namespace
} // namespace marvolan
