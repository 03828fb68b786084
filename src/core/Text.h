#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace marvolan::text {

// Case-insensitive containment under the user's locale (full case folding,
// so "STRASSE" contains "straße"). An empty needle is never contained.
bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle);

// A text folded once, for many such searches among the same texts.
class FoldedText {
public:
    explicit FoldedText(std::string_view text);
    // localizedCaseInsensitiveContains(this text, the needle's text).
    bool contains(const FoldedText& needle) const;

private:
    std::u16string folded_;
};

// Case-insensitive ordering under the user's locale: <0, 0 or >0.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// The order in which a file manager lists names, under the user's locale:
// runs of digits compare by their value ("item9" before "item10"); <0, 0 or >0.
int localizedStandardCompare(std::string_view a, std::string_view b);

// Lower-cased, keeping only letters. Letters are kept as whole grapheme
// clusters, so combining accents stay with their letter.
std::string normalizedDisplayName(std::string_view name);

// The outcome of a time-limited search, with a time-out told apart from no
// match, so that a caller can stop trying a pattern that runs away.
enum class RegexOutcome { match, noMatch, timedOut };

// Searches text for the pattern anywhere (ICU syntax). A pattern that does not
// compile and invalid UTF-8 are "no match".
RegexOutcome regexSearch(std::string_view pattern, std::string_view text,
                         std::chrono::milliseconds timeLimit = std::chrono::milliseconds(100));

// regexSearch, a time-out counting as no match.
bool regexMatches(std::string_view pattern, std::string_view text,
                  std::chrono::milliseconds timeLimit = std::chrono::milliseconds(100));

// Whether the pattern compiles.
bool isValidRegex(std::string_view pattern);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);

// Repairs invalid UTF-8 (each bad sequence becomes U+FFFD) and caps the
// result at maxBytes without splitting a character.
std::string sanitizedUtf8(std::string_view bytes, std::size_t maxBytes = 4096);

// The text without white space and line breaks at either end: every Unicode
// separator (spaces, line and paragraph separators), tab, line feed, vertical
// tab, form feed, carriage return and next line (U+0085).
std::string trimmedWhitespaceAndNewlines(std::string_view text);

} // namespace marvolan::text
