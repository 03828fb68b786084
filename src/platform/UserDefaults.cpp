/*
 * Converts what value() returns for a key into the type a caller wants. The ...Value() readers
 * answer nothing when the key is absent or holds an unsuitable type, so a caller can apply its own
 * default; boolRead() always answers, with false in those cases, and also interprets text. Each
 * call fetches the value once and then chooses by the type it holds.
 */
#include "platform/UserDefaults.h"

#include <cctype>

namespace marvolan {

namespace {

// Joins several lambdas into one visitor. An exact parameter type wins over a `const auto&`
// lambda, which therefore catches just the remaining types.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Skips blanks, one sign and leading zeros, then judges by a single character: " -007" stops at
// '7' and is true, "yes" is true, while "000", "0.5" and "no" are false.
bool lenientStringBool(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace

// Text is not parsed, so a stored "1.5" gives nothing. Integers beyond 2^53 may be rounded.
std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    const auto stored = value(key);
    if (!stored) {
        return std::nullopt;
    }
    return std::visit(
        Overloaded{
            [](bool b) -> std::optional<double> { return b ? 1.0 : 0.0; },
            [](std::int64_t i) -> std::optional<double> { return static_cast<double>(i); },
            [](double d) -> std::optional<double> { return d; },
            [](const auto&) -> std::optional<double> { return std::nullopt; },
        },
        *stored);
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    const auto stored = value(key);
    if (!stored) {
        return std::nullopt;
    }
    return std::visit(Overloaded{
                          [](bool b) -> std::optional<bool> { return b; },
                          [](std::int64_t i) -> std::optional<bool> {
                              // Only 0 and 1 pass as booleans: a stored 2 gives nothing here but
                              // true from boolRead().
                              if (i == 0 || i == 1) {
                                  return i == 1;
                              }
                              return std::nullopt;
                          },
                          [](double d) -> std::optional<bool> {
                              if (d == 0 || d == 1) {
                                  return d == 1;
                              }
                              return std::nullopt;
                          },
                          [](const auto&) -> std::optional<bool> { return std::nullopt; },
                      },
                      *stored);
}

bool UserDefaults::boolRead(const std::string& key) const {
    const auto stored = value(key);
    if (!stored) {
        return false;
    }
    return std::visit(Overloaded{
                          [](bool b) { return b; },
                          [](std::int64_t i) { return i != 0; },
                          [](double d) { return d != 0; },
                          [](const std::string& s) { return lenientStringBool(s); },
                          [](const DefaultsData&) { return false; },
                      },
                      *stored);
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    const auto stored = value(key);
    if (stored) {
        if (const auto* text = std::get_if<std::string>(&*stored)) {
            return *text;
        }
    }
    return std::nullopt;
}

// Text and bytes are separate types in the store: a value saved as a string is not returned here,
// nor bytes by stringValue().
std::optional<std::string> UserDefaults::dataValue(const std::string& key) const {
    const auto stored = value(key);
    if (stored) {
        if (const auto* data = std::get_if<DefaultsData>(&*stored)) {
            return data->bytes;
        }
    }
    return std::nullopt;
}

} // namespace marvolan
