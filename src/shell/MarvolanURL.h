#pragma once

// URLs of the marvolan: scheme and the other arguments a start or the D-Bus
// object is handed: split by the generic URI grammar of RFC 3986, strictly,
// without the normalisation a general URL class applies (it would lowercase
// the host and resolve dot segments, and "marvolan://Deal" must stay apart
// from "marvolan://deal"). Everything here is outside input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace marvolan {

// The five parts of a URI reference with a scheme, as written (escapes kept).
struct URIParts {
    std::string scheme;
    std::optional<std::string> authority; // after "//", when present
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The authority without user information and port, exactly as written;
    // nothing when there is no authority.
    std::optional<std::string> host() const;
};

// Splits a URI with a scheme. Nothing when the text is not one: no scheme,
// a character outside the grammar, a "%" not followed by two hexadecimal
// digits, a port that is not a number.
std::optional<URIParts> splitURI(std::string_view text);

// Decodes percent escapes once. Nothing when an escape is malformed or the
// result is not valid UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// One marvolan: URL read the way the handler needs it.
struct MarvolanURL {
    std::optional<std::string> host; // nothing: no host (also an empty one)
    std::string path;                // decoded once, trailing slash dropped
    std::optional<std::string> query;

    static std::optional<MarvolanURL> parse(std::string_view text);

    // The saved-set name of a layout URL: leading slashes dropped, decoded
    // a second time; empty when that decoding fails.
    std::string layoutName() const;
    // The 0-based cell of a place URL: the first "cell" query item, 1-based,
    // 1 when absent or not a number, never below 0.
    std::int64_t cellIndex() const;
};

// What an argument of a start or of Open names.
struct OpenedFile {
    std::string path; // absolute or as given
};
struct OpenedURL {
    MarvolanURL url;
};
struct IgnoredArgument {
    std::string reason;
};
using OpenedArgument = std::variant<OpenedFile, OpenedURL, IgnoredArgument>;

// Longer arguments are ignored whatever they hold.
inline constexpr std::size_t kMaximumArgumentBytes = 4096;

// A marvolan: URL, a local file: URI or a path. Other schemes, remote file
// URIs and malformed URLs are ignored, with the reason.
OpenedArgument classifyArgument(std::string_view argument);

// Whether a path names a configuration file: its last component's extension
// is exactly "marvolanconfig" (a name that is only the extension has none).
bool isConfigurationFile(std::string_view path);

// An outside text made fit for one log line: at most `limit` bytes, control
// characters, backslashes and bytes of invalid UTF-8 as \xNN escapes.
std::string escapedForLog(std::string_view text, std::size_t limit = 200);

} // namespace marvolan
