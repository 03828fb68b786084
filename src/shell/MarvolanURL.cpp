/*
 * Splits URIs into their raw parts, reads marvolan: URLs from them and sorts arguments into files,
 * URLs and ignored texts. classifyArgument() ties this together: it bounds the length, then sends
 * a marvolan: text through MarvolanURL::parse() and a file: text to splitURI(). The grammar is
 * checked on the text as written and escapes are decoded afterwards, so an escaped delimiter such
 * as %2F does not split anything. No state is kept between calls, and failure comes back as an
 * empty optional, a default value or a reason.
 */
#include "shell/MarvolanURL.h"

#include "core/Text.h"

#include <charconv>
#include <limits>

namespace marvolan {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Needs a character that isHex() accepts. Lowercase letters lie above uppercase ones in ASCII, so
// one comparison tells the two ranges apart.
int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// Every character is allowed by `allowed` or starts a well-formed escape.
template <class Allowed> bool conforms(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "%4" at index 0, i + 2 is 2 and equals the
            // size, so the escape is cut short.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool isPathCharacter(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/';
}
// Serves fragments as well as queries, since both allow the same characters.
bool isQueryCharacter(char c) {
    return isPathCharacter(c) || c == '?';
}

struct Authority {
    std::string_view host;
};

// Splits "user@host:port" and checks every part; just the host is returned, as a view into the
// caller's text. "me@[::1]:80" gives the host "[::1]", brackets kept.
std::optional<Authority> splitAuthority(std::string_view authority) {
    std::string_view rest = authority;
    // The first "@" ends the user information. A second one lands in the host, where it is not
    // allowed, so "a@b@c" fails.
    if (const auto at = rest.find('@'); at != std::string_view::npos) {
        const std::string_view userinfo = rest.substr(0, at);
        if (!conforms(userinfo,
                      [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; })) {
            return std::nullopt;
        }
        rest = rest.substr(at + 1);
    }
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = rest.substr(0, close + 1);
        const std::string_view literal = host.substr(1, host.size() - 2);
        // conforms() lets well-formed escapes through, so "%" inside the brackets has to be ruled
        // out separately.
        if (literal.empty() ||
            !conforms(literal,
                      [](char c) {
                          return isHex(c) || c == ':' || c == '.' || isUnreserved(c) ||
                                 isSubDelim(c);
                      }) ||
            literal.find('%') != std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(close + 1);
        if (!rest.empty()) {
            // Only a port may follow the closing bracket.
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port = rest.substr(1);
        }
    } else {
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
        }
        if (!conforms(host, [](char c) { return isUnreserved(c) || isSubDelim(c); })) {
            return std::nullopt;
        }
    }
    // An empty port passes, so "host:" is accepted. "a:1:2" fails here, because its port reads as
    // "1:2".
    for (const char c : port) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
    }
    return Authority{host};
}

} // namespace

std::optional<std::string> URIParts::host() const {
    if (!authority) {
        return std::nullopt;
    }
    // Splits the stored authority again at each call. splitURI() has already checked it, so this
    // fails only for an authority set by other means.
    const auto split = splitAuthority(*authority);
    return split ? std::optional(std::string(split->host)) : std::nullopt;
}

std::optional<URIParts> splitURI(std::string_view text) {
    const auto colon = text.find(':');
    // A missing colon is tested before front() is read, which also covers empty text.
    if (colon == 0 || colon == std::string_view::npos || !isAlpha(text.front())) {
        return std::nullopt;
    }
    URIParts parts;
    for (const char c : text.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!conforms(fragment, isQueryCharacter)) {
            return std::nullopt;
        }
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!conforms(query, isQueryCharacter)) {
            return std::nullopt;
        }
        parts.query = std::string(query);
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        // Without a slash the whole remainder is the authority and the path stays empty.
        const auto slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        if (!splitAuthority(authority)) {
            return std::nullopt;
        }
        parts.authority = std::string(authority);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (!conforms(rest, isPathCharacter)) {
        return std::nullopt;
    }
    parts.path = std::string(rest);
    return parts;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
            return std::nullopt;
        }
        // "%4A" becomes 4 * 16 + 10 = 74, the letter J.
        decoded.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
        i += 2;
    }
    // Checked on the finished result, since one character may be spread over several escapes, as
    // in "%C3%A9".
    if (!text::isValidUtf8(decoded)) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<MarvolanURL> MarvolanURL::parse(std::string_view text) {
    const auto parts = splitURI(text);
    if (!parts) {
        return std::nullopt;
    }
    MarvolanURL url;
    if (auto host = parts->host(); host && !host->empty()) {
        url.host = std::move(*host);
    }
    // A path whose bytes are not text reads as no path at all.
    url.path = percentDecoded(parts->path).value_or(std::string());
    // One slash at most is dropped, and a path that is just "/" keeps it.
    if (url.path.size() > 1 && url.path.back() == '/') {
        url.path.pop_back();
    }
    url.query = parts->query;
    return url;
}

std::string MarvolanURL::layoutName() const {
    std::string_view name = path;
    while (!name.empty() && name.front() == '/') {
        name.remove_prefix(1);
    }
    // The path was already decoded by parse(), so a percent sign in a name must be escaped twice:
    // "/50%2525" is stored as "/50%25" and gives "50%", while "/50%25" is stored as "/50%" and
    // gives an empty name.
    return percentDecoded(name).value_or(std::string());
}

std::int64_t MarvolanURL::cellIndex() const {
    std::optional<std::string> value;
    if (query) {
        std::string_view items = *query;
        while (true) {
            const auto amp = items.find('&');
            // Names are compared after decoding, so "c%65ll=4" counts as "cell" too.
            const std::string_view item = items.substr(0, amp);
            const auto equals = item.find('=');
            // An item whose name is not text cannot be "cell".
            const auto name = percentDecoded(item.substr(0, equals));
            if (name && *name == "cell") {
                if (equals != std::string_view::npos) {
                    value = percentDecoded(item.substr(equals + 1));
                }
                // The first "cell" item decides even when it has no value: "cell&cell=5" yields
                // cell 0, not 4.
                break;
            }
            if (amp == std::string_view::npos) {
                break;
            }
            items = items.substr(amp + 1);
        }
    }
    // An optional sign and at least one digit, nothing else, within 64 bits.
    std::string_view number = value ? std::string_view(*value) : std::string_view("1");
    std::string_view digits = number;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Checked here because from_chars() stops at the first foreign character without an error and
    // would take "3x" as 3.
    bool wellFormed = !digits.empty();
    for (const char c : digits) {
        wellFormed = wellFormed && isDigit(c);
    }
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1); // the parser below takes no plus sign
    }
    std::int64_t parsed = 1;
    const char* end = number.data() + number.size();
    // A number beyond 64 bits fails in from_chars() and counts as 1. So "+3" gives 2, while "3x",
    // an empty value and twenty nines all give 0.
    if (!wellFormed || std::from_chars(number.data(), end, parsed).ec != std::errc()) {
        parsed = 1;
    }
    if (parsed <= 0) {
        return 0; // also the least number, which has no predecessor
    }
    return parsed - 1;
}

bool isConfigurationFile(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // "a.marvolanconfig" qualifies; ".marvolanconfig" has its dot at index 0 and does not. The
    // comparison is case-sensitive, and a path ending in a slash has an empty last component.
    return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "marvolanconfig";
}

OpenedArgument classifyArgument(std::string_view argument) {
    // Tested first, so that no later step works on a text of unbounded length.
    if (argument.size() > kMaximumArgumentBytes) {
        return IgnoredArgument{"it is longer than 4 KiB"};
    }
    if (argument.substr(0, 9) == "marvolan:") {
        if (auto url = MarvolanURL::parse(argument)) {
            return OpenedURL{std::move(*url)};
        }
        return IgnoredArgument{"it is not a valid URL"};
    }
    if (argument.substr(0, 5) == "file:") {
        const auto parts = splitURI(argument);
        if (!parts) {
            return IgnoredArgument{"it is not a valid URL"};
        }
        const auto host = parts->host();
        if (host && !host->empty() && *host != "localhost") {
            return IgnoredArgument{"it names a file on another computer"};
        }
        const auto path = percentDecoded(parts->path);
        // "%00" decodes to valid UTF-8, so a NUL has to be refused here; it would end the path
        // early in a C interface. Query and fragment play no part in the result.
        if (!path || path->empty() || path->front() != '/' ||
            path->find('\0') != std::string::npos) {
            return IgnoredArgument{"it is not a valid URL"};
        }
        return OpenedFile{*path};
    }
    if (argument.empty() || argument.find('\0') != std::string_view::npos ||
        !text::isValidUtf8(argument)) {
        return IgnoredArgument{"it is not a valid path"};
    }
    return OpenedFile{std::string(argument)};
}

std::string escapedForLog(std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // The limit counts input bytes. An escaped byte takes four in the output, so the result can be
    // longer than the limit.
    const std::string_view shown = text.substr(0, limit);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        bool plain = byte >= 0x20 && byte != 0x7f && byte != '\\';
        if (byte >= 0x80) {
            // Whole well-formed characters pass; anything else is escaped.
            std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
            // A character cut in two by the limit fails the length test, and its bytes are escaped
            // one by one.
            if (length > 1 && i + length <= shown.size() &&
                text::isValidUtf8(shown.substr(i, length))) {
                out.append(shown.substr(i, length));
                i += length - 1;
                continue;
            }
            plain = false;
        }
        if (plain) {
            out.push_back(static_cast<char>(byte));
        } else {
            // A line feed, byte 0x0a, becomes the four characters \x0a, which keeps the text on
            // one line.
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    if (text.size() > limit) {
        out += "…";
    }
    return out;
}

} // namespace marvolan
