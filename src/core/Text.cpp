/*
 * Does the Unicode work of the core through ICU: searching and ordering without regard to case,
 * reducing display names to letters, running regular expressions under a time limit, and checking,
 * cutting and trimming UTF-8. Searching, ordering and matching convert the text to ICU's UTF-16
 * first, while the checking, cutting and trimming functions walk the bytes themselves. ICU reports
 * failure through a status code and not by exceptions, and the functions answer it with a
 * fallback, such as a comparison of folded text or a result of no match.
 */
#include "core/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace marvolan::text {

namespace {

// Malformed bytes do not fail here: ICU puts U+FFFD in their place. Callers that must refuse such
// text check it with isValidUtf8 beforehand.
icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Folding can change the length: "Straße" becomes "strasse", which is why a search for "STRASSE"
// finds it.
icu::UnicodeString folded(std::string_view text) {
    icu::UnicodeString value = toUnicode(text);
    value.foldCase();
    return value;
}

} // namespace

bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle) {
    return FoldedText(haystack).contains(FoldedText(needle));
}

// Full case folding then a plain search: locale-aware for every locale but
// the Turkic dotted i, which the default folding leaves as most users expect.
// Folding never empties a text, so only an empty needle folds to nothing.
FoldedText::FoldedText(std::string_view text) {
    const icu::UnicodeString value = folded(text);
    // The length is passed along because ICU's buffer need not end in a null character.
    folded_.assign(value.getBuffer(), static_cast<std::size_t>(value.length()));
}

bool FoldedText::contains(const FoldedText& needle) const {
    // A plain find would report an empty needle at position 0, so it is ruled out first and an
    // empty search matches nothing.
    return !needle.folded_.empty() && folded_.find(needle.folded_) != std::u16string::npos;
}

namespace {

// The user's locale, except that a C/POSIX environment (common in services and
// containers) gets the root locale's natural ordering instead of code points.
icu::Locale userLocale() {
    const icu::Locale locale = icu::Locale::getDefault();
    const std::string_view name = locale.getName();
    if (name.empty() || name == "c" || name.starts_with("en_US_POSIX")) {
        return icu::Locale::getRoot();
    }
    return locale;
}

} // namespace

namespace {

// Compares under the user's locale with a collator set up by `configure`;
// folded code points when the collator is not available.
template <class Configure>
int collatorCompare(std::string_view a, std::string_view b, Configure&& configure) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(userLocale(), status));
    if (U_FAILURE(status) || !collator) {
        return folded(a).compare(folded(b));
    }
    // The status is not tested right after this call. ICU functions do nothing when handed a
    // failed status, so an error from here is still there after the comparison and leads to the
    // fallback.
    configure(*collator, status);
    const auto result = collator->compare(toUnicode(a), toUnicode(b), status);
    if (U_FAILURE(status)) {
        return folded(a).compare(folded(b));
    }
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

} // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    return collatorCompare(a, b, [](icu::Collator& collator, UErrorCode&) {
        // Secondary strength ignores case but still tells accents apart: "Resume" equals "resume"
        // and differs from "résumé".
        collator.setStrength(icu::Collator::SECONDARY);
    });
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    return collatorCompare(a, b, [](icu::Collator& collator, UErrorCode& status) {
        // Runs of digits compare as numbers, so "file 2" sorts before "file 10". The strength
        // stays at the collator's default.
        collator.setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    });
}

// Reduces a name to its letters in lower case, so "DP-1" and "DP-2" both become "dp". A name
// without letters gives an empty string, and two such names compare as equal.
std::string normalizedDisplayName(std::string_view name) {
    // Plain ASCII, as X11 output names are: each character is a cluster of
    // its own (CR LF, the one pair, holds no letter), so the letters lowered
    // are the result, without setting up a break iterator for every call.
    if (std::all_of(name.begin(), name.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
        std::string letters;
        for (const char ch : name) {
            if (ch >= 'A' && ch <= 'Z') {
                letters.push_back(static_cast<char>(ch - 'A' + 'a'));
            } else if (ch >= 'a' && ch <= 'z') {
                letters.push_back(ch);
            }
        }
        return letters;
    }
    icu::UnicodeString lower = toUnicode(name);
    lower.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString kept;
    if (U_FAILURE(status) || !clusters) {
        // Without a break iterator the whole lowered name is returned, digits and punctuation
        // included.
        return toUtf8(lower);
    }
    clusters->setText(lower);
    int32_t start = clusters->first();
    for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        // A cluster is a letter when its base character is one.
        if (u_isalpha(lower.char32At(start))) {
            // The cluster is kept whole, so an e followed by a combining accent keeps its accent.
            kept.append(lower, start, end - start);
        }
    }
    return toUtf8(kept);
}

namespace {

std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(toUnicode(pattern), 0, parseError, status));
    // A null result stands for a pattern that ICU rejects, and both callers below test for it.
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return compiled;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 c;
        // Moves i past one sequence and sets c negative if it is malformed, so the loop advances
        // on bad input too. Overlong forms and encoded surrogates count as malformed.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

bool isValidRegex(std::string_view pattern) {
    // Validity comes first because toUnicode would replace bad bytes, and the altered pattern
    // might well compile.
    return isValidUtf8(pattern) && compile(pattern) != nullptr;
}

RegexOutcome regexSearch(std::string_view pattern, std::string_view text,
                         std::chrono::milliseconds timeLimit) {
    if (!isValidUtf8(pattern) || !isValidUtf8(text)) {
        return RegexOutcome::noMatch;
    }
    const auto compiled = compile(pattern);
    if (!compiled) {
        return RegexOutcome::noMatch;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string and to the compiled pattern without copying them. Both are
    // declared before it and so outlive it; passing a temporary would leave it dangling.
    const icu::UnicodeString subject = toUnicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) {
        return RegexOutcome::noMatch;
    }
    // ICU counts its limit in steps of roughly one millisecond each.
    matcher->setTimeLimit(static_cast<int32_t>(std::max<long long>(1, timeLimit.count())), status);
    // The limit set above is at least 1 because ICU takes 0 to mean no limit. If setting it
    // failed, the status makes this call return false.
    const bool found = matcher->find(status);
    // Tested before U_SUCCESS because a time-out is a failure code as well and would otherwise
    // come out as noMatch.
    if (status == U_REGEX_TIME_OUT) {
        return RegexOutcome::timedOut;
    }
    return U_SUCCESS(status) && found ? RegexOutcome::match : RegexOutcome::noMatch;
}

bool regexMatches(std::string_view pattern, std::string_view text,
                  std::chrono::milliseconds timeLimit) {
    // A search that ran out of time counts as false here. Callers that must tell the two apart use
    // regexSearch.
    return regexSearch(pattern, text, timeLimit) == RegexOutcome::match;
}

// Copies whole characters until the next one would pass maxBytes, so the cut never splits a
// sequence. With a limit of 4, "aé€" gives "aé": 1 and 2 bytes fit, and the 3 of the euro sign
// would make 6.
std::string sanitizedUtf8(std::string_view bytes, std::size_t maxBytes) {
    std::string out;
    out.reserve(std::min(bytes.size(), maxBytes));
    int32_t i = 0;
    // ICU's macros index with int32_t, so input beyond INT32_MAX bytes is left out.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(data, i, length, c);
        // The replacement character takes three bytes, often more than the bad bytes it stands
        // for, so the limit is checked against the piece and not the input.
        const std::string_view piece = c < 0 ? std::string_view("\xEF\xBF\xBD")
                                             : bytes.substr(static_cast<std::size_t>(start),
                                                            static_cast<std::size_t>(i - start));
        if (out.size() + piece.size() > maxBytes) {
            break;
        }
        out.append(piece);
    }
    return out;
}

namespace {

bool isWhitespaceOrNewline(UChar32 c) {
    // Tab, line feed, carriage return and their like are control characters in Unicode, so the
    // category test below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto category = static_cast<UCharCategory>(u_charType(c));
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR ||
           category == U_PARAGRAPH_SEPARATOR;
}

} // namespace

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(data, next, length, c);
        // A malformed sequence ends the trimming and stays in the result, at this end and at the
        // other.
        if (c < 0 || !isWhitespaceOrNewline(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    // Going backwards stops at start. For text that is all whitespace, start has already reached
    // length, so the loop is skipped and the result is empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(data, start, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) {
            break;
        }
        end = previous;
    }
    return std::string(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

} // namespace marvolan::text
